/*
 * Checks the geometry that turns a polygon outline into a drawable box: dropping vertices that
 * nearly coincide, signed area, fitting a box, and measuring a mapped outline in one pass. The
 * first three are held against hand-worked tables. The last is held against the others, with
 * random slices going through mapping, cleaning, fitting and area separately, so a fault in those
 * steps would also shift its reference. The tests share only small helpers and no state, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/box_fit.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Reads the flat list as x, y pairs. The count must be even: with an odd one the iterator steps
// over end() and the loop does not stop there.
std::vector<Vec2> pts(std::initializer_list<float> xy) {
  std::vector<Vec2> v;
  for (auto it = xy.begin(); it != xy.end(); it += 2) v.push_back({it[0], it[1]});
  return v;
}

TEST(CleanOutline, DropsNearDuplicatesAndARepeatedStart) {
  struct Case {
    const char* what;
    std::vector<Vec2> in, out;
  };
  // The "several tails" row needs repeated trimming at the end: (0.02, 0.01) goes as too close to
  // (0.04, 0), then both (0.04, 0) and (0, 0.049) lie within 0.05 of the start and must go too.
  const Case cases[] = {
      {"nothing to drop", pts({0, 0, 10, 0, 10, 10}), pts({0, 0, 10, 0, 10, 10})},
      {"close to the previous", pts({0, 0, 10, 0, 10.03f, 0, 10, 10}), pts({0, 0, 10, 0, 10, 10})},
      // Each of these is within 0.05 of the last kept vertex only through the chain.
      {"measured from the last kept", pts({0, 0, 0.04f, 0, 0.08f, 0, 5, 5}), pts({0, 0, 0.08f, 0, 5, 5})},
      {"repeat of the first", pts({0, 0, 10, 0, 10, 10, 0.01f, 0.02f}), pts({0, 0, 10, 0, 10, 10})},
      {"several tails", pts({0, 0, 10, 0, 10, 10, 0, 0.049f, 0.04f, 0, 0.02f, 0.01f}), pts({0, 0, 10, 0, 10, 10})},
      {"just far enough", pts({0, 0, 0.06f, 0, 0.06f, 0.06f}), pts({0, 0, 0.06f, 0, 0.06f, 0.06f})},
      {"all in one spot", pts({1, 1, 1.01f, 1, 1, 1.01f, 1.02f, 1.02f}), pts({1, 1})},
      {"single vertex", pts({3, 4}), pts({3, 4})},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<Vec2> v = c.in;
    cleanOutline(v);
    // Stops here on a size mismatch, since the loop below indexes both vectors by the same i.
    ASSERT_EQ(v.size(), c.out.size()) << c.what;
    for (size_t i = 0; i < v.size(); ++i) {
      // Exact comparison, because cleaning may only remove vertices, not move or average them.
      EXPECT_EQ(v[i].x, c.out[i].x) << c.what << " vertex " << i;
      EXPECT_EQ(v[i].y, c.out[i].y) << c.what << " vertex " << i;
    }
  }
}

TEST(SignedArea, SignFollowsTheWindingInYUp) {
  EXPECT_FLOAT_EQ(signedArea(pts({0, 0, 4, 0, 4, 3, 0, 3})), 12.0f);
  EXPECT_FLOAT_EQ(signedArea(pts({0, 3, 4, 3, 4, 0, 0, 0})), -12.0f);
  EXPECT_FLOAT_EQ(signedArea(pts({0, 0, 4, 0, 0, 3})), 6.0f);
  EXPECT_EQ(signedArea(pts({0, 0, 4, 0, 8, 0})), 0.0f);
}

TEST(SignedArea, FarFromTheOriginStaysExact) {
  // Each product is about 1e10; in float the unit area would vanish in their rounding.
  const float o = 100000.0f;
  EXPECT_EQ(signedArea(pts({o, o, o + 1, o, o + 1, o + 1, o, o + 1})), 1.0f);
  // Floats near 999000 are 0.0625 apart, so p + 0.5 is stored exactly and the expected 0.25
  // carries no input error.
  const float p = 999000.0f;
  EXPECT_EQ(signedArea(pts({p, p, p + 0.5f, p, p + 0.5f, p + 0.5f, p, p + 0.5f})), 0.25f);
}

void expectBox(const BoxInstance& b, float cx, float cy, float ax, float ay, float hw, float hh, const char* what) {
  EXPECT_NEAR(b.centerX, cx, 1e-3) << what;
  EXPECT_NEAR(b.centerY, cy, 1e-3) << what;
  EXPECT_NEAR(b.axisX, ax, 1e-5) << what;
  EXPECT_NEAR(b.axisY, ay, 1e-5) << what;
  EXPECT_NEAR(b.halfWidth, hw, 1e-3) << what;
  EXPECT_NEAR(b.halfHeight, hh, 1e-3) << what;
}

TEST(FitBox, RectanglesKeepTheirFirstSideOthersGetTheirBounds) {
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  // A 40 by 20 rectangle turned by 30 degrees about (100, 50), corners in order.
  auto corner = [&](double lx, double ly) {
    return Vec2{static_cast<float>(100 + lx * c - ly * s), static_cast<float>(50 + lx * s + ly * c)};
  };
  const std::vector<Vec2> turned = {corner(-20, 10), corner(20, 10), corner(20, -10), corner(-20, -10)};
  struct Case {
    const char* what;
    SlicePolygon polygon;
    float cx, cy, ax, ay, hw, hh;
  };
  // A flagged quad takes its axis from the first side and its half sizes from side lengths. The
  // parallelogram's first side (6, 8) has length 10, giving axis (0.6, 0.8) and half width 5; its
  // next side has length 3, giving 1.5, not the perpendicular extent. Unflagged shapes, and
  // flagged ones without four corners, get upright bounds: the turned rectangle then measures 20c
  // + 10s, about 22.32, by 18.66.
  const Case cases[] = {
      {"upright rect", {pts({0, 10, 8, 10, 8, 0, 0, 0}), true}, 4, 5, 1, 0, 4, 5},
      {"turned rect", {turned, true}, 100, 50, float(c), float(s), 20, 10},
      {"turned, not flagged", {turned, false}, 100, 50, 1, 0,
       float(20 * c + 10 * s), float(20 * s + 10 * c)},
      {"parallelogram", {pts({0, 0, 6, 8, 9, 8, 3, 0}), true}, 4.5f, 4, 0.6f, 0.8f, 5, 1.5f},
      {"five points", {pts({0, 0, 10, 0, 12, 5, 5, 9, -2, 4}), false}, 5, 4.5f, 1, 0, 7, 4.5f},
      {"triangle flagged", {pts({0, 0, 10, 0, 0, 6}), true}, 5, 3, 1, 0, 5, 3},
  };
  for (const Case& k : cases) {
    expectBox(fitBox(k.polygon), k.cx, k.cy, k.ax, k.ay, k.hw, k.hh, k.what);
  }
}

TEST(FitBox, ZeroLengthFirstSideGivesAFiniteAxis) {
  // The first two corners coincide, so normalising that side by its length would divide zero by
  // zero. The other side still has to count: from (5, 5) to (5, 0) is 5, half of it 2.5.
  const BoxInstance b = fitBox(pts({5, 5, 5, 5, 5, 0, 5, 0}).data(), 4, true);
  EXPECT_EQ(b.halfWidth, 0.0f);
  EXPECT_TRUE(std::isfinite(b.axisX) && std::isfinite(b.axisY));
  EXPECT_EQ(b.halfHeight, 2.5f);
}

// The one-pass measure must agree with mapping, cleaning and measuring step by step: it answers
// only for outlines that cleaning leaves whole, with their exact bounds and area.
TEST(MeasureMappedOutline, AgreesWithTheStepByStepPath) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const fx::SliceSet sets[] = {
      [] { fx::SliceSet s; s.compWidth = 1920; s.compHeight = 1080; return s; }(),
      [] { fx::SliceSet s; s.compWidth = 640; s.compHeight = 480; return s; }(),
      fx::SliceSet{},
  };
  const int32_t viewports[][2] = {{1920, 1080}, {1280, 720}, {37, 23}};
  int whole = 0, cut = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    // The set changes each trial and the viewport every third, so nine trials in a row cover all
    // nine pairings.
    const fx::SliceSet& set = sets[trial % 3];
    const int32_t w = viewports[trial / 3 % 3][0], h = viewports[trial / 3 % 3][1];
    fx::Slice slice;
    // Starts at one vertex so that outlines too short to enclose an area occur as well.
    const int n = 1 + static_cast<int>(unit(rng) * 40);
    const float cx = unit(rng) * 1900, cy = unit(rng) * 1000, r = unit(rng) * 60;
    const float wobble = trial % 4 == 0 ? 0.2f : 0.0f;  // wobbly outlines put vertices close
    for (int k = 0; k < n; ++k) {
      const double t = 2 * kPi * k / n;
      slice.points.push_back(cx + r * static_cast<float>(std::cos(t)) + wobble * unit(rng));
      // The tripled angle makes the outline cross itself, so its lobes largely cancel and the
      // signed area can be close to zero.
      slice.points.push_back(cy + r * static_cast<float>(std::sin(3 * t)) * 0.5f + wobble * unit(rng));
    }
    if (trial % 7 == 0) {  // a closing point near the first
      slice.points.push_back(slice.points[0] + 0.02f);
      slice.points.push_back(slice.points[1]);
    }
    std::vector<Vec2> mapped = mapToOutput(slice, set, w, h);
    std::vector<Vec2> cleaned = mapped;
    cleanOutline(cleaned);
    OutlineMeasure m{};
    const bool answered = measureMappedOutline(slice.points.data(), mapped.size(), outputMapping(set, w, h), m);
    // Refusal is required both below three vertices and when cleaning dropped at least one.
    if (mapped.size() < 3 || cleaned.size() != mapped.size()) {
      EXPECT_FALSE(answered) << "trial " << trial;
      ++cut;
      continue;
    }
    ASSERT_TRUE(answered) << "trial " << trial;
    ++whole;
    const BoxInstance ref = fitBox(mapped.data(), mapped.size(), false);
    const BoxInstance got = boundsBox(m.minX, m.minY, m.maxX, m.maxY);
    EXPECT_EQ(got.centerX, ref.centerX) << "trial " << trial;
    EXPECT_EQ(got.centerY, ref.centerY) << "trial " << trial;
    EXPECT_EQ(got.halfWidth, ref.halfWidth) << "trial " << trial;
    EXPECT_EQ(got.halfHeight, ref.halfHeight) << "trial " << trial;
    const float area = signedArea(mapped);
    // The relative part scales with the outline, about 0.001 for an area of 1000; the absolute
    // part keeps the tolerance above zero when the lobes cancel.
    EXPECT_NEAR(m.area, area, 1e-6 * std::fabs(area) + 1e-6) << "trial " << trial;
  }
  // Without these counts the test could pass while the random outlines hardly reached one of the
  // two branches.
  EXPECT_GT(whole, 500);
  EXPECT_GT(cut, 500);
}

}  // namespace
