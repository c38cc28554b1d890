/*
 * Converts packed colours to hue, saturation and brightness and back, and rounds floats to int32
 * by two different rules for halves that share one saturating cast.
 */
#include "shell/param_desc.h"

#include <cmath>
#include <limits>

namespace fx {

Hsv rgbToHsv(uint32_t rgb) {
  const float r = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
  const float g = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
  const float b = static_cast<float>(rgb & 0xFF) / 255.0f;
  const float mx = std::fmax(r, std::fmax(g, b));
  const float mn = std::fmin(r, std::fmin(g, b));
  const float d = mx - mn;
  Hsv out{0.0f, 0.0f, mx};
  out.s = mx > 1e-6f ? d / mx : 0.0f;
  if (d > 1e-6f) {
    float h;
    // Here h counts sixths of the hue circle. 0xFF0080 gives (0 - 0.502) / 1, so -0.084 after the
    // division by 6, which then wraps to 0.916.
    if (mx == r) {
      h = std::fmod((g - b) / d, 6.0f);
    } else if (mx == g) {
      h = (b - r) / d + 2.0f;
    } else {
      h = (r - g) / d + 4.0f;
    }
    h /= 6.0f;
    if (h < 0.0f) h += 1.0f;
    out.h = h;
  }
  return out;
}

Rgba hsvToRgb(float h, float s, float v, float a) {
  // Wraps, then scales to six sectors: -0.25 becomes 0.75, then 4.5, so k is 4 and f is 0.5.
  h = (h - std::floor(h)) * 6.0f;
  const float k = std::floor(h);
  const float f = h - k;
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * f);
  const float t = v * (1.0f - s * (1.0f - f));
  // NaN fails both comparisons, so it never reaches the cast, which would be undefined.
  const int sector = k >= 0.0f && k < 6.0f ? static_cast<int>(k) : -1;
  switch (sector) {
    case 0: return {v, t, p, a};
    case 1: return {q, v, p, a};
    case 2: return {p, v, t, a};
    case 3: return {p, q, v, a};
    case 4: return {t, p, v, a};
    default: return {v, p, q, a};
  }
}

namespace {

int32_t saturateToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

}  // namespace

int32_t roundToInt(float x) {
  const double d = x;
  return saturateToInt(d >= 0.0 ? std::trunc(d + 0.5) : std::trunc(d - 0.5));
}

// Differs from roundToInt on negative halves: -2.5 gives -2 here and -3 there.
int32_t floorHalfUpToInt(float x) { return saturateToInt(std::floor(static_cast<double>(x) + 0.5)); }

}  // namespace fx
