/*
 * Runs the clock functions over tables of inputs and expected results, each row labelled with text
 * that a failure prints. The phase functions take the last phase, a speed, a frame time and, for
 * those that can lock, a beat, and return the next phase; the state between frames is therefore
 * whatever the caller passes back in. The chase takes no earlier state: its step, the step before
 * and the fade between them come from the beat alone. Window results are turned into lists of lit
 * places before they are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "effect/clocks.h"

namespace {

TEST(Clocks, OscillatorRunsFreeOrLocksToTheBeat) {
  struct Case {
    const char* what;
    float phase;
    int sync;
    float speed, dt;
    double beat;
    float expected;
  };
  // Items 1 to 5 lock to 4, 2, 1, 1/2 and 1/4 beats, and the phase is the beat divided by that
  // length: 10.25 / 0.25 = 41. Whole cycles are kept up to 1024, so 1030.5 becomes 6.5. Zero and
  // negative items add speed * dt and ignore the beat.
  const Case cases[] = {
      {"free, one second at 0.5", 0.5f, 0, 0.5f, 1.0f, 0, 1.0f},
      {"free wraps at 1024", 1023.5f, 0, 1.0f, 1.0f, 0, 0.5f},
      {"negative item is free", 0.0f, -3, 2.0f, 0.25f, 99, 0.5f},
      {"1 beat: the sine sees a quarter cycle", 0.0f, 3, 8.0f, 1.0f, 10.25, 10.25f},
      {"4 beats", 0.0f, 1, 8.0f, 1.0f, 10.25, 10.25f / 4},
      {"2 beats", 0.0f, 2, 0.0f, 0.0f, 10.25, 10.25f / 2},
      {"1/2 beat", 0.0f, 4, 0.0f, 0.0f, 10.25, 20.5f},
      {"1/4 beat", 0.0f, 5, 0.0f, 0.0f, 10.25, 41.0f},
      {"past the list locks to 1/4 beat", 0.0f, 9, 0.0f, 0.0f, 10.25, 41.0f},
      {"beat-locked wraps at 1024 cycles", 0.0f, 3, 0.0f, 0.0f, 1030.5, 6.5f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(advanceLfoPhase(c.phase, c.sync, c.speed, c.dt, c.beat), c.expected, 1e-4) << c.what;
  }
  // Two one-second frames at 0.5 cycles per second.
  EXPECT_FLOAT_EQ(advanceLfoPhase(advanceLfoPhase(0.0f, 0, 0.5f, 1.0f, 0), 0, 0.5f, 1.0f, 0), 1.0f);
  // Whatever the host sends, the phase stays finite.
  const double huge = std::numeric_limits<double>::infinity();
  // Wrapping infinity by a remainder gives NaN, which a later free frame would carry on by adding
  // to it. No particular value is required here, just a finite one.
  EXPECT_TRUE(std::isfinite(advanceLfoPhase(0.0f, 3, 0.0f, 0.0f, huge)));
}

TEST(Clocks, StripesAndSpokesWrapIntoOnePeriod) {
  struct Case {
    const char* what;
    // Both functions share this signature, so one table serves them.
    float (*advance)(float, float, float);
    float phase, speed, dt, expected;
  };
  // Stripes subtract speed * dt and spokes add it. 0.01 - 0.3 * 0.1 = -0.02 wraps to 0.98 for
  // stripes; 0.2 - 4 * 0.1 = -0.2 wraps to 0.8 for spokes.
  const Case cases[] = {
      {"stripes move backwards in phase", advanceStripePhase, 0.01f, 0.3f, 0.1f, 0.98f},
      {"stripes at rest", advanceStripePhase, 0.4f, 0.0f, 0.1f, 0.4f},
      {"stripes forward the other way", advanceStripePhase, 0.9f, -2.0f, 0.1f, 0.1f},
      {"spokes turn back", advanceSpokePhase, 0.2f, -4.0f, 0.1f, 0.8f},
      {"spokes at rest", advanceSpokePhase, 0.3f, 0.0f, 0.1f, 0.3f},
      {"spokes wrap forward", advanceSpokePhase, 0.9f, 4.0f, 0.05f, 0.1f},
  };
  for (const Case& c : cases) {
    const float got = c.advance(c.phase, c.speed, c.dt);
    EXPECT_NEAR(got, c.expected, 1e-5) << c.what;
    EXPECT_GE(got, 0.0f) << c.what;
    // Checked apart from the value, since adding 1 to a tiny negative phase can round to exactly
    // 1.0f, which the tolerance above could let through.
    EXPECT_LT(got, 1.0f) << c.what;
  }
}

TEST(Clocks, MarqueeRunsFreeOrLocksToTheBeatInTheSpeedsDirection) {
  struct Case {
    const char* what;
    float phase;
    int sync;
    float speed, dt;
    double beat;
    float expected;
  };
  // When locked, the speed gives just the direction: beat 10.25 at one beat per cycle yields 0.25
  // forwards and 1 - 0.25 = 0.75 backwards, whatever the speed's size. A speed of zero holds the
  // phase even when locked.
  const Case cases[] = {
      {"free, forward", 0.25f, 0, 0.5f, 0.1f, 99, 0.3f},
      {"free wraps forward", 0.9f, 0, 4.0f, 0.05f, 0, 0.1f},
      {"free runs backwards", 0.1f, 0, -2.0f, 0.1f, 0, 0.9f},
      {"free at rest", 0.4f, 0, 0.0f, 0.1f, 0, 0.4f},
      {"1 beat", 0.7f, 3, 0.5f, 0.1f, 10.25, 0.25f},
      {"4 beats", 0.0f, 1, 0.5f, 0.0f, 10.5, 0.625f},
      {"1/4 beat", 0.0f, 5, 3.0f, 0.0f, 10.1, 0.4f},
      {"1 beat backwards", 0.0f, 3, -0.5f, 0.0f, 10.25, 0.75f},
      {"before the first beat", 0.0f, 3, 1.0f, 0.0f, -0.25, 0.75f},
      {"past the list locks to 1/4 beat", 0.0f, 9, 1.0f, 0.0f, 10.1, 0.4f},
      {"synced but at rest", 0.3f, 2, 0.0f, 0.1f, 10.25, 0.3f},
      {"a beat of infinity keeps the phase", 0.3f, 2, 1.0f, 0.1f, std::numeric_limits<double>::infinity(), 0.3f},
  };
  for (const Case& c : cases) {
    const float got = advanceMarqueePhase(c.phase, c.sync, c.speed, c.dt, c.beat);
    EXPECT_NEAR(got, c.expected, 1e-5) << c.what;
    EXPECT_GE(got, 0.0f) << c.what;
    EXPECT_LT(got, 1.0f) << c.what;
  }
  // A change of speed while running continues from the phase reached: no jump.
  float phase = 0.0f;
  // Each result is the next call's input: 0 + 0.05 + 0.2 - 0.1 = 0.15.
  for (float speed : {0.5f, 2.0f, -1.0f}) phase = advanceMarqueePhase(phase, 0, speed, 0.1f, 0);
  EXPECT_NEAR(phase, 0.15f, 1e-5);
  // A phase a hair under 1 stays in [0, 1).
  EXPECT_LT(advanceMarqueePhase(std::nextafter(1.0f, 0.0f), 0, 0.0f, 0.0f, 0), 1.0f);
}

}  // namespace

namespace {

// The places a window lights among n, by its own definition.
std::vector<int> litPlaces(const ChaseWindow& w, int n) {
  std::vector<int> out;
  // Places are tried in rising order, so a window that wraps from 3 to 0 is listed as {0, 3}, and
  // the expected lists must be sorted too.
  for (int k = 0; k < n; ++k) {
    // The remainder of a negative number is negative in C++, hence the second wrap. With start 3
    // and n 4, place 0 gives -3, then 1: one place after the start.
    const int d = ((k - w.start) % n + n) % n;
    // The length is tested first, so an empty window never reaches the division by stride.
    if (d < w.length && d % w.stride == 0) out.push_back(k);
  }
  return out;
}

}  // namespace

// The draw's cycle: beat-locked items count whole cycles since beat 0, so every instance on the
// same beat is at the same point of its cycle; "Free" runs on from where it was.
TEST(Clocks, DrawCycleLocksToTheBeatOrRunsFree) {
  struct Case {
    const char* what;
    float phase;
    int cycle;
    float speed, dt;
    double beat;
    float expected;
  };
  // Items 0 to 4 are 8, 4, 2, 1 and 1/2 beats: 10 / 8 = 1.25 leaves 0.25. Unlike the oscillator
  // and marquee items, 0 is locked here, 5 is free, and a number past the list runs free.
  const Case cases[] = {
      {"8 beats", 0.9f, 0, 1.0f, 0.1f, 10.0, 0.25f},
      {"4 beats", 0.0f, 1, 1.0f, 0.1f, 10.0, 0.5f},
      {"2 beats", 0.0f, 2, 1.0f, 0.1f, 10.5, 0.25f},
      {"1 beat", 0.0f, 3, 1.0f, 0.1f, 10.25, 0.25f},
      {"1/2 beat", 0.0f, 4, 1.0f, 0.1f, 10.2, 0.4f},
      {"before the first beat", 0.0f, 1, 1.0f, 0.1f, -1.0, 0.75f},
      {"locked, the speed plays no part", 0.0f, 1, 0.0f, 0.1f, 2.0, 0.5f},
      {"a beat of infinity keeps the phase", 0.3f, 1, 1.0f, 0.1f, std::numeric_limits<double>::infinity(), 0.3f},
      {"free", 0.25f, 5, 0.5f, 0.1f, 99, 0.3f},
      {"free wraps", 0.9f, 5, 4.0f, 0.05f, 99, 0.1f},
      {"free and still", 0.4f, 5, 0.0f, 0.1f, 99, 0.4f},
      {"past the list runs free", 0.25f, 9, 0.5f, 0.1f, 99, 0.3f},
      {"below the list runs free", 0.25f, -1, 0.5f, 0.1f, 99, 0.3f},
  };
  for (const Case& c : cases) {
    const float got = advanceDrawPhase(c.phase, c.cycle, c.speed, c.dt, c.beat);
    EXPECT_NEAR(got, c.expected, 1e-5) << c.what;
    EXPECT_GE(got, 0.0f) << c.what;
    EXPECT_LT(got, 1.0f) << c.what;
  }
  EXPECT_LT(advanceDrawPhase(std::nextafter(1.0f, 0.0f), 5, 0.0f, 0.0f, 0), 1.0f);
  // The fraction of this beat is just under 1 as a double but rounds to 1.0f when narrowed, so the
  // bound has to hold after the conversion.
  EXPECT_LT(advanceDrawPhase(0.0f, 3, 0.0f, 0.0f, -1e-12), 1.0f);
}

TEST(Clocks, ChaseStepsThroughThePlacesOnTheBeat) {
  struct Case {
    const char* what;
    int chase, stepItem;
    float fade;
    double beat;
    int n;
    // Places lit in the current step and in the one before it, in rising order.
    std::vector<int> now, before;
    float fading;
  };
  const std::vector<int> all4{0, 1, 2, 3};
  // Step items 0 to 4 last 1/4, 1/2, 1, 2 and 4 beats. The fade is a share of the step, not of a
  // beat: 8.2 / 4 = 2.05 is step 2, 0.05 in, so a fade of 0.2 leaves 1 - 0.05 / 0.2 = 0.75. Bounce
  // repeats after 2 * (n - 1) steps, so on four places step 4 is back at place 2; build repeats
  // after n + 1, the extra step being dark.
  const Case cases[] = {
      {"off lights everything", 0, 2, 0.2f, 5.3, 4, all4, all4, 0.0f},
      {"past the list lights everything", 8, 2, 0.2f, 5.3, 4, all4, all4, 0.0f},
      {"one box lit by any chase", 3, 2, 0.2f, 5.3, 1, {0}, {0}, 0.0f},
      {"one: step 5 of 4 boxes", 1, 2, 0.2f, 5.3, 4, {1}, {0}, 0.0f},
      {"one: halfway through the fade", 1, 2, 0.2f, 5.1, 4, {1}, {0}, 0.5f},
      {"one: no fade cuts at once", 1, 2, 0.0f, 5.0, 4, {1}, {0}, 0.0f},
      {"one: full fade", 1, 2, 1.0f, 5.25, 4, {1}, {0}, 0.75f},
      {"one: 1/4 beat steps", 1, 0, 0.2f, 1.3, 4, {1}, {0}, 0.0f},
      {"one: 1/2 beat steps", 1, 1, 0.2f, 1.3, 4, {2}, {1}, 0.0f},
      {"one: 2 beat steps", 1, 3, 0.2f, 9.0, 4, {0}, {3}, 0.0f},
      {"one: 4 beat steps", 1, 4, 0.2f, 8.2, 4, {2}, {1}, 0.75f},
      {"one: a step item past the list is 4 beats", 1, 7, 0.2f, 9.0, 4, {2}, {1}, 0.0f},
      {"one: before the first beat", 1, 2, 0.2f, -0.5, 3, {2}, {1}, 0.0f},
      {"one: a clock gone wrong starts over", 1, 2, 0.2f, std::numeric_limits<double>::quiet_NaN(), 3, {0}, {2},
       1.0f},
      {"two neighbours wrap round", 2, 2, 0.2f, 3.5, 4, {0, 3}, {2, 3}, 0.0f},
      {"two of two", 2, 2, 0.2f, 3.5, 2, {0, 1}, {0, 1}, 0.0f},
      {"every other on an odd step", 3, 2, 0.2f, 1.5, 5, {1, 3}, {0, 2, 4}, 0.0f},
      {"every other on an even step", 3, 2, 0.2f, 2.5, 5, {0, 2, 4}, {1, 3}, 0.0f},
      {"half of five is three", 4, 2, 0.2f, 4.5, 5, {0, 1, 4}, {0, 3, 4}, 0.0f},
      {"half of three is two", 4, 2, 0.2f, 4.5, 3, {1, 2}, {0, 1}, 0.0f},
      {"half of two is one", 4, 2, 0.2f, 3.5, 2, {1}, {0}, 0.0f},
      {"bounce turns at the last place", 6, 2, 0.2f, 3.5, 4, {3}, {2}, 0.0f},
      {"bounce runs back", 6, 2, 0.2f, 4.5, 4, {2}, {3}, 0.0f},
      {"bounce leaves the first place at once", 6, 2, 0.2f, 7.5, 4, {1}, {0}, 0.0f},
      {"bounce on two places alternates", 6, 2, 0.2f, 3.5, 2, {1}, {0}, 0.0f},
      {"bounce before the first beat", 6, 2, 0.2f, -1.5, 4, {2}, {3}, 0.0f},
      {"build adds a place a step", 7, 2, 0.2f, 1.1, 3, {0, 1}, {0}, 0.5f},
      {"build lights all", 7, 2, 0.2f, 2.5, 3, {0, 1, 2}, {0, 1}, 0.0f},
      {"build goes dark after all", 7, 2, 0.2f, 3.5, 3, {}, {0, 1, 2}, 0.0f},
      {"build starts again", 7, 2, 0.2f, 4.5, 3, {0}, {}, 0.0f},
  };
  for (const Case& c : cases) {
    const ChaseFrame f = chaseFrame(c.chase, c.stepItem, c.fade, c.beat, c.n);
    // Comparing places rather than fields accepts any start, length and stride that light the same
    // ones.
    EXPECT_EQ(litPlaces(f.now, c.n), c.now) << c.what;
    EXPECT_EQ(litPlaces(f.before, c.n), c.before) << c.what;
    EXPECT_NEAR(f.fading, c.fading, 1e-5) << c.what;
  }
}

TEST(Clocks, RandomChaseNeverLightsTheSameBoxTwiceInARow) {
  for (int n : {2, 3, 4, 7, 40}) {
    std::vector<int> seen(static_cast<size_t>(n), 0);
    // The box of the step before the loop, so that its first step is checked for a repeat too.
    int previous = randomChaseBox(-101, n);
    for (int64_t step = -100; step < 2000; ++step) {
      const int box = randomChaseBox(step, n);
      // These must be ASSERTs: the box indexes the counts below, and a bad one has to end the test
      // first.
      ASSERT_GE(box, 0) << n;
      ASSERT_LT(box, n) << n;
      ASSERT_NE(box, previous) << "n " << n << " step " << step;
      ++seen[static_cast<size_t>(box)];
      previous = box;
      // The chase frame lights the same box.
      const ChaseFrame f = chaseFrame(5, 2, 0.2f, static_cast<double>(step) + 0.5, n);
      // Step item 2 is one beat long, and the added half puts the beat mid-step, so rounding down
      // gives this step for negative beats too: -99.5 is step -100.
      ASSERT_EQ(f.now.start, box);
      ASSERT_EQ(f.now.length, 1);
    }
    // Asks that no box is left out over the 2100 steps, not that they come up equally often.
    for (int k = 0; k < n; ++k) EXPECT_GT(seen[static_cast<size_t>(k)], 0) << "box " << k << " of " << n;
  }
  // With a single box a repeat cannot be avoided, so n = 1 is kept out of the loop above.
  EXPECT_EQ(randomChaseBox(17, 1), 0);
}
