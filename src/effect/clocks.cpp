#include "effect/clocks.h"

#include <cmath>

namespace {

// Beats per oscillator cycle for "4 Beats", "2 Beats", "1 Beat", "1/2 Beat", "1/4 Beat".
constexpr double kBeatPeriods[5] = {4.0, 2.0, 1.0, 0.5, 0.25};

// Item numbers past the list (the host may store any whole number) lock to the shortest period.
double beatPeriod(int32_t sync) { return kBeatPeriods[sync > 5 ? 4 : sync - 1]; }

}  // namespace

float advanceLfoPhase(float phase, int32_t bpmSync, float speed, float deltaTime, double beat) {
  if (bpmSync < 1) return std::fmod(deltaTime * speed + phase, 1024.0f);
  const double period = beatPeriod(bpmSync);
  const double locked = std::fmod(beat / period, 1024.0);
  return std::isfinite(locked) ? static_cast<float>(locked) : 0.0f;
}

float advanceStripePhase(float phase, float speed, float deltaTime) {
  // Adding 64 keeps the dividend positive for either direction.
  return std::fmod(phase - deltaTime * speed + 64.0f, 1.0f);
}

float advanceSpokePhase(float phase, float rotation, float deltaTime) {
  return std::fmod(deltaTime * rotation + phase + 64.0f, 1.0f);
}

float advanceMarqueePhase(float phase, int32_t sync, float speed, float deltaTime, double beat) {
  if (sync < 1) {
    const float next = std::fmod(phase + deltaTime * speed + 64.0f, 1.0f);
    // fmod may round up to exactly 1 for a phase just below it.
    return next >= 0.0f && next < 1.0f ? next : 0.0f;
  }
  if (speed == 0.0f) return phase;
  const double periods = std::fmod(beat / beatPeriod(sync), 1.0);
  if (!std::isfinite(periods)) return phase;
  const double forward = periods < 0.0 ? periods + 1.0 : periods;
  const float locked = static_cast<float>(speed > 0.0f ? forward : 1.0 - forward);
  return locked < 1.0f ? locked : 0.0f;
}
