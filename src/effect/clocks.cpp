#include "effect/clocks.h"

#include <cmath>

namespace {

// Beats per oscillator cycle for "4 Beats", "2 Beats", "1 Beat", "1/2 Beat", "1/4 Beat".
constexpr double kBeatPeriods[5] = {4.0, 2.0, 1.0, 0.5, 0.25};

}  // namespace

float advanceLfoPhase(float phase, int32_t bpmSync, float speed, float deltaTime, double beat) {
  if (bpmSync < 1) return std::fmod(deltaTime * speed + phase, 1024.0f);
  // Item numbers past the list (the host may store any whole number) lock to the shortest period.
  const double period = kBeatPeriods[bpmSync > 5 ? 4 : bpmSync - 1];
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
