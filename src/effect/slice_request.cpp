/*
 * Gathers the slice parameters and the viewport size into a request, and hands the cleaned preset
 * path to the store. The overloads all end in the one that takes a store, which reads the plug-in
 * afresh on each call and overwrites the caller's request and text buffer. For polygon shapes it
 * also works out how far drawing can reach from an outline.
 */
#include "effect/slice_request.h"

#include <algorithm>
#include <cmath>

#include "effect/cut_values.h"
#include "effect/param_table.h"
#include "shell/param_desc.h"
#include "slices/slice_store.h"

// The casts to unsigned char matter: where char is signed, UTF-8 bytes from 0x80 up would be
// negative and would be trimmed as blanks.
void trimBlankAndControl(std::string& text) {
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  size_t begin = 0;
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  // The tail goes first, while `end` is still a valid position; erasing the front would shift it.
  // A text of blanks alone gives 0 for both and ends up empty.
  text.erase(end);
  text.erase(0, begin);
}

float polygonReach(const fx::FxPlugin& plugin) {
  const auto v = [&plugin](int32_t i) { return plugin.paramValue(i); };
  // The cut pass's own reach, with the glow's gain at its largest (colours and opacity at most 1),
  // so that colour and opacity changes never sort the edges again.
  const float glow = glowReach(glowSigma(glowSize(plugin)), v(param::kGlow), 1.0f, 1.0f);
  const float t = v(param::kThickness);
  const float echoes = static_cast<float>(fx::roundToInt(v(param::kEchoLines)));
  // With the defaults, thickness 4, no echoes and gap 6, this is 4 + 0.5 * 10 = 9. The factor
  // stops at 4, so four echoes count as 4 and not 4.5.
  const float lines = t > 0.01f ? t + std::min(echoes + 0.5f, 4.0f) * (t + v(param::kEchoGap)) : 0.0f;
  const float innerLine = v(param::kInnerLine) > 0.5f ? v(param::kInnerInset) + v(param::kInnerThickness) : 0.0f;
  // Outline and inner line are both measured from the same edge, so the larger one decides; the
  // inset counts by its size whatever its sign.
  const float reach = glow + std::fabs(v(param::kInset)) + std::max(lines, innerLine) + 2.0f;
  // Rounded up to whole steps, with a pixel to spare, so that a slider moving a little does not
  // sort again every frame.
  constexpr float kStep = 8.0f;
  if (!std::isfinite(reach)) return 0.0f;
  // A reach of 19 becomes 20 / 8 = 2.5, rounded up to 3 steps, so 24; 23 also gives 24.
  return std::ceil((reach + 1.0f) / kStep) * kStep;
}

void buildSliceRequest(fx::FxPlugin& plugin, const fx::FrameInfo& frame, SliceRequest& request,
                       std::string& presetText, SliceStore& store) {
  store.ensureStarted();
  request.mode = fx::roundToInt(plugin.paramValue(param::kSlices));
  request.screenFilter = fx::roundToInt(plugin.paramValue(param::kScreen));
  request.sliceFrom = fx::roundToInt(plugin.paramValue(param::kSliceFrom));
  request.sliceTo = fx::roundToInt(plugin.paramValue(param::kSliceTo));
  plugin.copyParamText(param::kNameFilter, request.nameFilter);
  request.gridColumns = fx::roundToInt(plugin.paramValue(param::kGridColumns));
  request.gridRows = fx::roundToInt(plugin.paramValue(param::kGridRows));
  request.gridGap = plugin.paramValue(param::kGridGap);
  request.viewportWidth = frame.viewport[2];
  request.viewportHeight = frame.viewport[3];
  request.polygonShapes = fx::roundToInt(plugin.paramValue(param::kPolygonSlices)) >= 1 ? 1 : 0;
  request.sliceOrder = fx::roundToInt(plugin.paramValue(param::kSliceOrder));
  // Stays 0 for boxes, so that line and glow changes do not alter their request.
  request.polygonReach = request.polygonShapes == 1 ? polygonReach(plugin) : 0.0f;

  plugin.copyParamText(param::kPresetFile, presetText);
  trimBlankAndControl(presetText);
  store.setPresetPath(presetText);
  // Comes after setPresetPath, and uses the same trimmed text, so the reload concerns the path
  // just set.
  if (plugin.consumeEvent(param::kReloadSlices)) store.requestReload(presetText);
}

void buildSliceRequest(fx::FxPlugin& plugin, const fx::FrameInfo& frame, SliceRequest& request,
                       std::string& presetText) {
  buildSliceRequest(plugin, frame, request, presetText, SliceStore::instance());
}

SliceRequest buildSliceRequest(fx::FxPlugin& plugin, const fx::FrameInfo& frame) {
  SliceRequest request;
  std::string presetText;
  buildSliceRequest(plugin, frame, request, presetText);
  return request;
}
