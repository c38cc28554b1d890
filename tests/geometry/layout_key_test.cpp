/*
 * Checks the text key that tells whether a slice layout has changed. One test compares the
 * two-decimal number writer with snprintf over chosen, random and halfway values. The other builds
 * the key of a base request, edits a copy case by case and expects a different key just where the
 * table says so. Both hand over strings that already hold text, because one function appends to
 * its string and the other replaces its contents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "geometry/layout_key.h"

namespace {

// The reference result. The largest float has 39 digits before the point, so 64 bytes are enough
// for the values tried here.
std::string printf2(float x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(x));
  return buf;
}

// The leading letter proves that appendFixed2 adds to the text already there; it is cut off again
// before the comparison.
std::string fixed2(float x) {
  std::string s = "x";
  appendFixed2(s, x);
  return s.substr(1);
}

TEST(AppendFixed2, WritesWhatPrintfWrites) {
  const float inf = std::numeric_limits<float>::infinity();
  // Covers the awkward spots: 0.125 and 0.375 are exact ties, -0.001 rounds to zero but keeps its
  // sign, and 1e18 times 100 no longer fits a 64 bit integer.
  const float values[] = {0.0f, -0.0f, 10.001f, 10.004f, 10.005f, 0.125f, 0.375f, 2.675f, -0.001f,
                          -0.005f, -2.5f, 0.995f, 99.995f, 199.999f, 200.0f, 1e15f, 3e16f, 1e18f,
                          -1e30f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                          inf, -inf};
  for (float v : values) EXPECT_EQ(fixed2(v), printf2(v)) << "value " << v;

  // A fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> gap(-1.0f, 201.0f);
  for (int i = 0; i < 20000; ++i) {
    const float v = gap(rng);
    ASSERT_EQ(fixed2(v), printf2(v)) << "value " << v;
  }
  // Runs from -10 to 200. An eighth is exact in binary, so 0.125 really lies midway between 0.12
  // and 0.13 and tests the tie rule, which random values seldom hit.
  for (int eighths = -80; eighths <= 1600; ++eighths) {  // odd eighths are exact ties
    const float v = static_cast<float>(eighths) / 8.0f;
    ASSERT_EQ(fixed2(v), printf2(v)) << "value " << v;
  }
}

// The key tells apart every two requests that shape the boxes differently, and only those: a
// gap that rounds to the same hundredth is the same layout.
TEST(BuildLayoutKey, ChangesExactlyWhenTheBoxesWould) {
  SliceRequest base;
  base.mode = 1;
  base.screenFilter = 2;
  base.sliceFrom = 3;
  base.sliceTo = 4;
  base.gridColumns = 64;
  // The smallest int32, written as a difference because 2147483648 does not fit an int before the
  // minus sign applies.
  base.gridRows = -2147483647 - 1;
  base.gridGap = 10.004f;
  base.viewportWidth = 1920;
  base.viewportHeight = 1080;
  base.polygonShapes = 1;
  base.sliceOrder = 6;
  base.polygonReach = 48.0f;
  base.nameFilter = "Left;|top ";
  const uint32_t generation = 4294967295u;

  // Some cases aim at the borders between fields: a filter that begins with "1|" must not pass for
  // a polygonShapes of 1 followed by the plain filter. The lambdas capture nothing, so they
  // convert to the plain function pointer.
  const struct {
    const char* change;
    uint32_t generation;
    void (*apply)(SliceRequest&);
    bool differs;
  } cases[] = {
      {"nothing", generation, [](SliceRequest&) {}, false},
      {"another layout", 7, [](SliceRequest&) {}, true},
      {"mode", generation, [](SliceRequest& r) { r.mode = 2; }, true},
      {"screen", generation, [](SliceRequest& r) { r.screenFilter = 0; }, true},
      {"screen and from swap their digits", generation, [](SliceRequest& r) { r.screenFilter = 23; r.sliceFrom = 0; }, true},
      {"from", generation, [](SliceRequest& r) { r.sliceFrom = 1; }, true},
      {"to", generation, [](SliceRequest& r) { r.sliceTo = -4; }, true},
      {"columns", generation, [](SliceRequest& r) { r.gridColumns = 63; }, true},
      {"rows", generation, [](SliceRequest& r) { r.gridRows = 2147483647; }, true},
      {"gap in the same hundredth", generation, [](SliceRequest& r) { r.gridGap = 10.001f; }, false},
      {"gap in the next hundredth", generation, [](SliceRequest& r) { r.gridGap = 10.006f; }, true},
      {"width", generation, [](SliceRequest& r) { r.viewportWidth = 1921; }, true},
      {"height", generation, [](SliceRequest& r) { r.viewportHeight = 1079; }, true},
      {"width and height swapped", generation, [](SliceRequest& r) { r.viewportWidth = 1080; r.viewportHeight = 1920; }, true},
      {"polygon mode", generation, [](SliceRequest& r) { r.polygonShapes = 0; }, true},
      {"slice order", generation, [](SliceRequest& r) { r.sliceOrder = 1; }, true},
      {"outline reach", generation, [](SliceRequest& r) { r.polygonReach = 56.0f; }, true},
      {"filter", generation, [](SliceRequest& r) { r.nameFilter = "Left;|top"; }, true},
      {"empty filter", generation, [](SliceRequest& r) { r.nameFilter.clear(); }, true},
      {"filter that spells the fields", generation, [](SliceRequest& r) { r.polygonShapes = 0; r.nameFilter = "1|Left;|top "; }, true},
  };
  std::string baseKey;
  buildLayoutKey(generation, base, baseKey);
  for (const auto& c : cases) {
    SliceRequest r = base;
    c.apply(r);
    std::string key = "stale contents of an earlier, longer key that must not survive";
    buildLayoutKey(c.generation, r, key);
    EXPECT_EQ(key != baseKey, c.differs) << c.change << ": " << key << " vs " << baseKey;
  }
}

}  // namespace
