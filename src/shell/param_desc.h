// The static description of one effect parameter. The effect declares a table of these; the
// registry of fx::FxPlugin turns it into host parameters.
#pragma once

#include <cstdint>

namespace fx {

enum class ParamKind : int32_t {
  Float = 0,
  Integer = 1,
  Bool = 2,
  Option = 3,
  Event = 4,
  Text = 5,
  Color = 6,
  File = 7,
};

struct ParamDesc {
  const char* name;       // host name; for Color also the stem of the three companion names
  int32_t kind;           // a ParamKind code
  float defaultValue;     // Float, Integer: real units; Bool: on above 0.5; Option: item index
  float minValue;
  float maxValue;
  const char* group;      // null or empty: no group
  const char* text;       // Option: items separated by '|'; Text: default text; File: extension
  uint32_t color;         // Color: default 0xRRGGBB
};

struct Rgba {
  float r, g, b, a;
};

struct Hsv {
  float h, s, v;
};

// 0xRRGGBB to hue, saturation, brightness, each in 0..1.
Hsv rgbToHsv(uint32_t rgb);
// Hue (any real; its fractional part is used), saturation and brightness to red, green, blue.
Rgba hsvToRgb(float h, float s, float v, float a);

// Rounds to the nearest whole number with halves away from zero. Values beyond the int32 range
// saturate and NaN gives 0: a host can store any float in an option, and converting an
// out-of-range float to an integer is undefined.
int32_t roundToInt(float x);
// floor(x + 0.5) as an int32, saturating the same way.
int32_t floorHalfUpToInt(float x);

}  // namespace fx
