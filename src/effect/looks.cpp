/*
 * Holds ten ready-made sets of parameter values and writes one of them into an effect. applyLook
 * turns an item number into a table row, sends the numbers through setParamValue, with the integer
 * fields converted to float first, and sends the colours through setParamColor. It keeps no state
 * of its own, and parameters it does not name keep their values.
 */
#include "effect/looks.h"

#include "effect/param_table.h"

// The rows are positional, so a field added to LookRecord needs its value at the same place in
// each row. Profiles are item positions in the shape list: 2 in "Hex Chain" is "Chamfer".
const LookRecord kLooks[10] = {
    // profile, all, cols, rows, cellGap, thick, echoes, echoGap, inner, innerProfile, innerCorners,
    // innerInset, innerThick, spokes, spokeLen, color 1, color 2
    {0, 0.6f, 1, 1, 0, 4, 0, 6, 1, 2, 0.8f, 14, 3, 9, 0.6f, 0xFFFFFF, 0x39FF14},   // Curve Classic
    {2, 1.0f, 1, 3, 0, 4, 0, 6, 1, 2, 1.0f, 14, 3, 0, 0.6f, 0xFFFFFF, 0x39FF14},   // Hex Chain
    {0, 1.0f, 1, 3, 0, 4, 0, 6, 1, 2, 0.9f, 16, 3, 11, 0.8f, 0xFFFFFF, 0x39FF14},  // Star Fans
    {1, 1.0f, 1, 1, 0, 5, 2, 7, 0, 1, 1.0f, 14, 3, 0, 0.6f, 0x00E5FF, 0xFF2BD6},   // Soft Pills
    {3, 0.35f, 1, 1, 0, 3, 0, 6, 1, 3, 0.35f, 12, 2, 0, 0.6f, 0x39FF14, 0xFFFFFF}, // Notch Tech
    {4, 0.5f, 1, 1, 0, 4, 1, 6, 0, 4, 0.5f, 14, 3, 0, 0.6f, 0xFFD400, 0xFF2BD6},   // Stairs
    {0, 0.5f, 4, 3, 6, 3, 0, 6, 0, 2, 0.8f, 10, 2, 5, 0.6f, 0x00E5FF, 0x0030FF},   // Tile Grid
    {2, 0.5f, 1, 1, 0, 4, 1, 8, 1, 0, 0.7f, 26, 3, 0, 0.6f, 0xFFC107, 0xFFFFFF},   // Deco Double
    {0, 0.45f, 1, 1, 0, 4, 0, 6, 1, 0, 0.45f, 10, 2, 7, 0.5f, 0xFF2BD6, 0x00E5FF}, // Ticket
    {2, 1.0f, 1, 1, 0, 3, 3, 5, 0, 2, 1.0f, 14, 3, 0, 0.6f, 0x00E5FF, 0x0030FF},   // Blade
};

void applyLook(fx::FxPlugin& effect, int32_t look) {
  // This also guards the index below: item 1 reads row 0 and item 10 reads row 9.
  if (look < 1 || look > 10) return;
  const LookRecord& r = kLooks[look - 1];
  const auto f = [](int32_t v) { return static_cast<float>(v); };
  effect.setParamValue(param::kCornerShape, f(r.outerProfile));
  effect.setParamValue(param::kCornersAll, r.cornersAll);
  effect.setParamValue(param::kColumns, f(r.columns));
  effect.setParamValue(param::kRows, f(r.rows));
  effect.setParamValue(param::kCellGap, r.cellGap);
  effect.setParamValue(param::kThickness, r.thickness);
  effect.setParamValue(param::kEchoLines, f(r.echoLines));
  effect.setParamValue(param::kEchoGap, r.echoGap);
  effect.setParamValue(param::kInnerLine, f(r.innerLine));
  effect.setParamValue(param::kInnerShape, f(r.innerProfile));
  effect.setParamValue(param::kInnerCorners, r.innerCorners);
  effect.setParamValue(param::kInnerInset, r.innerInset);
  effect.setParamValue(param::kInnerThickness, r.innerThickness);
  effect.setParamValue(param::kSpokes, f(r.spokes));
  effect.setParamValue(param::kSpokeLength, r.spokeLength);
  // The record has no fields for the single corners. They go back to 1, their table default, so
  // that an earlier setting does not bend the look.
  for (int32_t corner : {param::kTopLeft, param::kTopRight, param::kBottomLeft, param::kBottomRight}) {
    effect.setParamValue(corner, 1.0f);
  }
  effect.setParamColor(param::kColor1, r.color1);
  effect.setParamColor(param::kColor2, r.color2);
}
