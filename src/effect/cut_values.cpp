/*
 * Turns the plug-in's parameters and one frame's sizes, phases and beat into the flat block of
 * floats the cut programs read. cutValues does the filling and keeps nothing between calls: the
 * phases arrive already advanced in CutFrame, while the chase is worked out here from the beat.
 * The glow runs as a chain, from glowSize through glowSigma to glowReach, so size, spread and
 * reach agree within a block.
 */
#include "effect/cut_values.h"

#include <algorithm>
#include <cmath>

#include "effect/clocks.h"
#include "effect/param_table.h"
#include "shell/fx_plugin.h"

namespace {

// Whole-number parameters stay floats, because every member of the block is a float.
float rounded(float x) { return static_cast<float>(fx::roundToInt(x)); }

// Which way a clock runs: a box behind the first is moved back along it; a still one has no behind.
float direction(float speed) { return speed > 0.0f ? 1.0f : (speed < 0.0f ? -1.0f : 0.0f); }

void copy4(float* to, const fx::Rgba& c) {
  to[0] = c.r;
  to[1] = c.g;
  to[2] = c.b;
  to[3] = c.a;
}

}  // namespace

// A glow of 0.001 or less counts as off, and the size is then 0 whatever the size parameter holds.
float glowSize(const fx::FxPlugin& plugin) {
  return plugin.paramValue(param::kGlow) > 0.001f ? plugin.paramValue(param::kGlowSize) : 0.0f;
}

// Floored at 0.5 so the spread is never zero: size 10 gives 7, size 0 gives 0.5.
float glowSigma(float size) { return 0.7f * size > 0.5f ? 0.7f * size : 0.5f; }

float glowReach(float sigma, float glow, float brightestColour, float opacity) {
  const float gain = std::fabs(glow) * std::max(0.55f * brightestColour, 0.45f) * std::fabs(opacity) * (255.0f * 64.0f);
  return gain > 1.0f ? std::sqrt(std::max(2.0f * sigma * sigma, 1e-4f) * std::log(gain)) : 0.0f;
}

CutValues cutValues(const fx::FxPlugin& plugin, const CutFrame& frame) {
  const auto v = [&plugin](int32_t i) { return plugin.paramValue(i); };
  const fx::Rgba c1 = plugin.paramColor(param::kColor1);
  const fx::Rgba c2 = plugin.paramColor(param::kColor2);
  const float all = v(param::kCornersAll);
  const float angle = v(param::kStripeDirection) * 0.01745329f;
  const float sigma = glowSigma(glowSize(plugin));

  // Value-initialised, so the spare float at the end is zero.
  CutValues out{};
  out.corners[0] = v(param::kTopLeft) * all;
  out.corners[1] = v(param::kTopRight) * all;
  out.corners[2] = v(param::kBottomLeft) * all;
  out.corners[3] = v(param::kBottomRight) * all;
  copy4(out.lineColour1, c1);
  copy4(out.lineColour2, c2);
  copy4(out.fillColour, plugin.paramColor(param::kFillColor));
  out.viewSize[0] = frame.viewWidth;
  out.viewSize[1] = frame.viewHeight;
  out.sourceScale[0] = frame.maxU;
  out.sourceScale[1] = frame.maxV;
  out.cellCounts[0] = rounded(v(param::kColumns));
  out.cellCounts[1] = rounded(v(param::kRows));
  out.stripeAxis[0] = std::cos(angle);
  out.stripeAxis[1] = std::sin(angle);
  out.cellGap = v(param::kCellGap);
  out.inset = v(param::kInset);
  out.cornerShape = rounded(v(param::kCornerShape));
  out.innerShape = rounded(v(param::kInnerShape));
  out.innerCorners = v(param::kInnerCorners);
  out.innerInset = v(param::kInnerInset);
  out.thickness = v(param::kThickness);
  out.echoCount = rounded(v(param::kEchoLines));
  out.echoGap = v(param::kEchoGap);
  // A line switched off travels as zero thickness; the block has no flag for it.
  out.innerThickness = v(param::kInnerLine) > 0.5f ? v(param::kInnerThickness) : 0.0f;
  out.spokeCount = rounded(v(param::kSpokes));
  out.spokeLength = v(param::kSpokeLength);
  out.spokeWidth = v(param::kSpokeWidth);
  out.spokePhase = frame.spokePhase;
  out.stripeDensity = v(param::kStripeDensity);
  out.stripePhase = frame.stripePhase;
  out.stripeWidth = v(param::kStripeWidth);
  out.stripeSoftness = v(param::kStripeSoftness);
  out.stripeAmount = v(param::kStripeAmount);
  out.swing = v(param::kCornerAnimation);
  out.swingPhase = frame.lfoPhase;
  out.swingSpread = v(param::kAnimationSpread);
  out.fillMode = rounded(v(param::kFill));
  out.fillOpacity = v(param::kFillOpacity);
  out.glow = v(param::kGlow);
  out.glowSigma = sigma;
  out.brightness = v(param::kBrightness);
  out.opacity = v(param::kFxOpacity);
  out.maskSource = frame.mask ? 1.0f : 0.0f;
  out.shapes = frame.shapes ? 1.0f : 0.0f;
  out.cornersAll = all;
  // With the glow off a margin of 1 remains; size 10 gives 23.
  out.grow = 2.2f * glowSize(plugin) + 1.0f;

  const int32_t placeCount = frame.placeCount;
  // chaseFrame treats fewer than two places as one, and placeCount is raised to 1 below in the
  // same way, so the windows and the count agree.
  const ChaseFrame chase = chaseFrame(fx::roundToInt(v(param::kChase)), fx::roundToInt(v(param::kChaseStep)),
                                      v(param::kChaseFade), frame.beat, placeCount);
  out.chaseStart = static_cast<float>(chase.now.start);
  out.chaseLength = static_cast<float>(chase.now.length);
  out.chaseStride = static_cast<float>(chase.now.stride);
  out.placeCount = static_cast<float>(placeCount > 1 ? placeCount : 1);
  out.chaseBeforeStart = static_cast<float>(chase.before.start);
  out.chaseBeforeLength = static_cast<float>(chase.before.length);
  out.chaseBeforeStride = static_cast<float>(chase.before.stride);
  out.chaseFading = chase.fading;
  out.stagger = v(param::kStagger);
  out.stripeTurn = direction(v(param::kStripeSpeed));
  out.spokeTurn = direction(v(param::kSpokeRotation));
  out.chaseDarkening = 1.0f - std::clamp(v(param::kChaseDim), 0.0f, 1.0f);
  out.marqueeMode = rounded(v(param::kMarquee));
  out.dashCount = std::fmax(rounded(v(param::kDashCount)), 1.0f);
  out.dashLength = v(param::kDashLength);
  out.marqueePhase = frame.marqueePhase;
  out.marqueeLines = rounded(v(param::kMarqueeLines));
  out.dashSoftness = v(param::kDashSoftness);
  // A speed of 0 still gets a travel of +1, while marqueeTurn becomes 0: resting dashes keep a
  // heading, but have no clock to lag behind.
  out.marqueeTravel = v(param::kMarqueeSpeed) < 0.0f ? -1.0f : 1.0f;
  out.marqueeTurn = direction(v(param::kMarqueeSpeed));
  out.dashOffset = v(param::kDashOffset);
  // An item past the list (a host may store any whole number) draws by amount, the last item.
  out.drawMode = static_cast<float>(std::clamp(fx::roundToInt(v(param::kDraw)), 0, 3));
  out.drawPhase = frame.drawPhase;
  out.drawAmount = v(param::kDrawAmount);
  out.drawHold = v(param::kDrawHold);
  out.drawBoth = fx::roundToInt(v(param::kDrawFrom)) >= 1 ? 1.0f : 0.0f;
  // Alpha is left out; opacity enters glowReach on its own.
  const float brightest = std::max({c1.r, c1.g, c1.b, c2.r, c2.g, c2.b});
  out.glowReach = glowReach(sigma, out.glow, brightest, out.opacity);
  return out;
}
