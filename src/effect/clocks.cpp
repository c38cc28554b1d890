#include "effect/clocks.h"

#include <cmath>
#include <cstdint>

namespace {

// Beats per oscillator cycle for "4 Beats", "2 Beats", "1 Beat", "1/2 Beat", "1/4 Beat".
constexpr double kBeatPeriods[5] = {4.0, 2.0, 1.0, 0.5, 0.25};

// Item numbers past the list (the host may store any whole number) lock to the shortest period.
double beatPeriod(int32_t sync) { return kBeatPeriods[sync > 5 ? 4 : sync - 1]; }

// A phase in [0, 1) moved on by `speed` periods a second.
float runFree(float phase, float speed, float deltaTime) {
  const float next = std::fmod(phase + deltaTime * speed + 64.0f, 1.0f);
  // fmod may round up to exactly 1 for a phase just below it.
  return next >= 0.0f && next < 1.0f ? next : 0.0f;
}

// How far into its period of `beats` beats the beat is, in [0, 1); NaN for a beat past counting.
double beatShare(double beat, double beats) {
  const double periods = std::fmod(beat / beats, 1.0);
  return periods < 0.0 ? periods + 1.0 : periods;
}

// A share in [0, 1) as a phase: a double a hair under 1 rounds up to 1 as a float.
float asPhase(double share) {
  const float phase = static_cast<float>(share);
  return phase < 1.0f ? phase : 0.0f;
}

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
  if (sync < 1) return runFree(phase, speed, deltaTime);
  if (speed == 0.0f) return phase;
  const double forward = beatShare(beat, beatPeriod(sync));
  if (!std::isfinite(forward)) return phase;
  return asPhase(speed > 0.0f ? forward : 1.0 - forward);
}

namespace {

// Beats per draw cycle for "8 Beats", "4 Beats", "2 Beats", "1 Beat", "1/2 Beat".
constexpr double kCycleBeats[5] = {8.0, 4.0, 2.0, 1.0, 0.5};

}  // namespace

float advanceDrawPhase(float phase, int32_t cycle, float speed, float deltaTime, double beat) {
  if (cycle < 0 || cycle > 4) return runFree(phase, speed, deltaTime);
  const double cycles = beatShare(beat, kCycleBeats[cycle]);
  return std::isfinite(cycles) ? asPhase(cycles) : phase;
}

namespace {

// Beats per chase step for "1/4 Beat", "1/2 Beat", "1 Beat", "2 Beats", "4 Beats".
constexpr double kStepBeats[5] = {0.25, 0.5, 1.0, 2.0, 4.0};

uint64_t stepHash(int64_t step) {
  uint64_t z = static_cast<uint64_t>(step) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int32_t wrap(int64_t v, int32_t n) {
  const int64_t m = v % n;
  return static_cast<int32_t>(m < 0 ? m + n : m);
}

ChaseWindow windowAt(int32_t chase, int64_t step, int32_t n) {
  switch (chase) {
    case 1:
      return {wrap(step, n), 1, 1};
    case 2:
      return {wrap(step, n), n < 2 ? n : 2, 1};
    case 3: {
      // Alternate places, starting from the first on even steps and the second on odd ones.
      const int32_t start = static_cast<int32_t>(step & 1);
      return {start, n - start, 2};
    }
    case 4:
      // The larger half of an odd count: "Half" of three is two, never the same as "One".
      return {wrap(step, n), (n + 1) / 2, 1};
    case 6: {
      // There and back without lighting either end twice in a row: 0 1 2 1 0 1 2 ...
      const int32_t at = wrap(step, 2 * n - 2);
      return {at < n ? at : 2 * n - 2 - at, 1, 1};
    }
    case 7: {
      // One more place each step until all are lit, then one step dark before it starts again.
      const int32_t at = wrap(step, n + 1);
      return {0, at < n ? at + 1 : 0, 1};
    }
    default:
      return {randomChaseBox(step, n), 1, 1};
  }
}

}  // namespace

int32_t randomChaseBox(int64_t step, int32_t boxCount) {
  if (boxCount <= 1) return 0;
  if (boxCount == 2) return static_cast<int32_t>(step & 1);
  const auto drawn = [boxCount](int64_t s) { return static_cast<int32_t>(stepHash(s) % static_cast<uint64_t>(boxCount)); };
  // Even steps draw freely; an odd step draws among the boxes its two even neighbours left, so
  // no box repeats and no step depends on any but its neighbours.
  if ((step & 1) == 0) return drawn(step);
  const int32_t a = drawn(step - 1);
  const int32_t b = drawn(step + 1);
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  const int32_t choices = boxCount - (lo == hi ? 1 : 2);
  int32_t v = static_cast<int32_t>(stepHash(step) % static_cast<uint64_t>(choices));
  if (v >= lo) ++v;
  if (hi != lo && v >= hi) ++v;
  return v;
}

ChaseFrame chaseFrame(int32_t chase, int32_t stepItem, float fade, double beat, int32_t boxCount) {
  const int32_t n = boxCount > 1 ? boxCount : 1;
  const ChaseWindow all{0, n, 1};
  if (chase < 1 || chase > 7 || n == 1) return {all, all, 0.0f};
  const double beats = kStepBeats[stepItem < 0 ? 0 : (stepItem > 4 ? 4 : stepItem)];
  double steps = beat / beats;
  // Far past any show's length the step count stops being exact; such a clock starts over.
  if (!std::isfinite(steps) || std::fabs(steps) > 4.0e15) steps = 0.0;
  const double whole = std::floor(steps);
  const int64_t step = static_cast<int64_t>(whole);
  const float into = static_cast<float>(steps - whole);
  float fading = 0.0f;
  if (fade > 0.0f) fading = into < fade ? 1.0f - into / fade : 0.0f;
  return {windowAt(chase, step, n), windowAt(chase, step - 1, n), fading};
}
