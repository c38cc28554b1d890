// The ten named looks of "Look": each writes the corner, cell, line, inner-line and fan
// parameters and the two stripe colours at once, through the effect-side setters so that the
// host reads the new values back.
#pragma once

#include <cstdint>

#include "shell/fx_plugin.h"

struct LookRecord {
  int32_t outerProfile;
  float cornersAll;
  int32_t columns;
  int32_t rows;
  float cellGap;
  float thickness;
  int32_t echoLines;
  float echoGap;
  int32_t innerLine;
  int32_t innerProfile;
  float innerCorners;
  float innerInset;
  float innerThickness;
  int32_t spokes;
  float spokeLength;
  uint32_t color1;
  uint32_t color2;
};

extern const LookRecord kLooks[10];  // items 1 to 10 of "Look"

// Applies look `look` (an item number); anything outside 1..10, "Custom" included, writes nothing.
void applyLook(fx::FxPlugin& effect, int32_t look);
