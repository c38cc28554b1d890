// Where the marquee's dashes stand, read from the drawn frames: still dashes under breathing
// corners, dashes spread along lines whose corner cuts meet, and dashes placed by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cut_reference.h"
#include "pixel_fixture.h"

namespace rig {
namespace {

// A dash end: where the light crosses half along a row or a walk, and whether it enters a dash.
struct DashEnd {
  double at;
  bool rising;
};

// The dash ends along row y, at the sub-pixel point where alpha crosses half between two pixel
// centres (a hard dash end ramps over one pixel).
std::vector<DashEnd> rowEnds(const Picture& p, int32_t y) {
  std::vector<DashEnd> ends;
  for (int32_t x = 0; x + 1 < p.width; ++x) {
    const double a0 = p.at(x, y)[3];
    const double a1 = p.at(x + 1, y)[3];
    if ((a0 < 127.5) == (a1 < 127.5)) continue;
    ends.push_back({x + 0.5 + (a0 - 127.5) / (a0 - a1), a1 > a0});
  }
  return ends;
}

// Alpha at output position (x, y), between the four nearest pixel centres.
double alphaAt(const Picture& p, double x, double y) {
  const double fx = std::clamp(x - 0.5, 0.0, p.width - 1.001);
  const double fy = std::clamp(y - 0.5, 0.0, p.height - 1.001);
  const int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
  const double tx = fx - x0, ty = fy - y0;
  const auto a = [&](int32_t dx, int32_t dy) { return static_cast<double>(p.at(x0 + dx, y0 + dy)[3]); };
  return (a(0, 0) * (1 - tx) + a(1, 0) * tx) * (1 - ty) + (a(0, 1) * (1 - tx) + a(1, 1) * tx) * ty;
}

// A full-frame box whose outline the marquee dashes with hard ends, nothing else drawn.
Scene dashedFrame(float shape, float corners, float dashes) {
  Scene s;
  s.cornerShape = shape;
  s.cornersAll = corners;
  s.thickness = 4;
  s.marquee = 1;
  s.dashCount = dashes;
  s.dashLength = 0.5f;
  s.dashSoftness = 0;
  return s;
}

using MarqueeTest = EffectTest;

// Held still, the dashes on the top side stand symmetric about its middle whatever the breathing
// corners do, and a dash end nearer the middle moves less than one farther out.
TEST_F(MarqueeTest, StillDashesBreatheSymmetricallyAboutTheTopMiddle) {
  constexpr int32_t kW = 320, kH = 120;
  constexpr double kMiddle = kW / 2.0;
  // The outline's top band covers rows 116 to 119; row 117 lies wholly inside it. Within 100 px of
  // the middle the top side stays straight at every phase (the cut reaches at most 58 px in).
  constexpr int32_t kRow = kH - 3;
  constexpr double kWindow = 100.0;
  struct Phase {
    float barPhase;  // the oscillator at 4 cycles a bar ("BPM Sync" 1 Beat)
    const char* what;
  };
  const Phase phases[] = {{0.0f, "at rest"},      {1.0f / 32, "rising"},  {1.0f / 16, "at its height"},
                          {3.0f / 32, "falling"}, {3.0f / 16, "at its trough"}, {7.0f / 32, "coming back"}};
  std::vector<std::vector<double>> offsets;  // per phase, the ends' distances from the middle
  for (const Phase& phase : phases) {
    Scene s = dashedFrame(0, 0.5f, 8);
    s.cornerAnimation = 0.5f;
    s.bpmSync = 3;
    s.barPhase = phase.barPhase;
    const Picture p = draw(s, kW, kH);
    std::vector<DashEnd> ends;
    for (const DashEnd& e : rowEnds(p, kRow)) {
      if (std::fabs(e.at - kMiddle) < kWindow) ends.push_back(e);
    }
    ASSERT_EQ(ends.size(), 4u) << phase.what;
    std::vector<double> from;
    for (size_t i = 0; i < ends.size(); ++i) {
      const DashEnd& left = ends[i];
      const DashEnd& right = ends[ends.size() - 1 - i];
      // Mirrored, an end entering a dash is one leaving it.
      EXPECT_NE(left.rising, right.rising) << phase.what << " end " << i;
      EXPECT_NEAR(left.at - kMiddle, kMiddle - right.at, 0.5) << phase.what << " end " << i;
      if (i < ends.size() / 2) from.push_back(kMiddle - left.at);
    }
    std::sort(from.begin(), from.end());
    offsets.push_back(from);
  }
  // How far each end moves over the breath: the nearest end to the middle least.
  std::vector<double> travel(offsets.front().size(), 0.0);
  for (size_t k = 0; k < travel.size(); ++k) {
    double low = 1e9, high = -1e9;
    for (const auto& o : offsets) {
      low = std::min(low, o[k]);
      high = std::max(high, o[k]);
    }
    travel[k] = high - low;
  }
  EXPECT_GT(travel.back(), 2.0) << "the breath should move the outer end";
  EXPECT_LT(travel.front(), travel.back());
}

// A dash glows as a shape: its glow goes on past its ends, falling off as it does beside the line,
// with no step where the dash ends.
TEST_F(MarqueeTest, DashGlowFallsOffRoundItsEnds) {
  constexpr int32_t kW = 320, kH = 120;
  constexpr double kMiddle = kW / 2.0;
  Scene s = dashedFrame(0, 0.6f, 8);
  s.glow = 0.6f;
  s.glowSize = 10;
  const Picture p = draw(s, kW, kH);
  // The top band covers rows 116 to 119; row 112 lies beside it, 3.5 px in. The top side is
  // straight within 100 px of its middle.
  const std::vector<DashEnd> ends = rowEnds(p, kH - 3);
  int endsSeen = 0;
  for (const DashEnd& e : ends) {
    if (std::fabs(e.at - kMiddle) > 80.0) continue;
    ++endsSeen;
    // On the line past the end, into the gap: glow, less the farther from the dash.
    const double away = e.rising ? -1.0 : 1.0;
    int last = 256;
    for (const double past : {2.0, 4.0, 8.0}) {
      const int alpha = p.at(static_cast<int32_t>(std::floor(e.at + away * past)), kH - 3)[3];
      EXPECT_GT(alpha, 0) << "no glow " << past << " px past the dash end at " << e.at;
      EXPECT_LT(alpha, last) << past << " px past the dash end at " << e.at;
      last = alpha;
    }
  }
  EXPECT_GE(endsSeen, 2);
  for (int32_t x = static_cast<int32_t>(kMiddle) - 100; x < static_cast<int32_t>(kMiddle) + 100; ++x) {
    const int step = std::abs(p.at(x + 1, kH - 8)[3] - p.at(x, kH - 8)[3]);
    EXPECT_LE(step, 10) << "a step in the glow 4 px beside the line at x " << x;
  }
}

// Where two corner cuts meet past a side's middle, the dashes are spread over the line as drawn:
// every dash of "Dash Count" shows, and they follow one another at equal spacing all round.
TEST_F(MarqueeTest, DashesSpaceEvenlyWhereCornerCutsMeet) {
  constexpr int32_t kW = 200, kH = 120;
  struct Case {
    const char* what;
    float shape, corners;
    float echoes;  // the line measured: the deepest echo, dashed with the outline
  };
  const Case cases[] = {
      {"Curve In cuts meeting in cusps at the short sides", 0, 1.0f, 0},
      {"Curve In nearly whole", 0, 0.99f, 0},
      {"whole notches leaving a bar", 3, 1.0f, 0},
      {"whole steps", 4, 1.0f, 0},
      {"deep echo lines past the cuts of Curve In", 0, 0.9f, 2},
  };
  for (const Case& c : cases) {
    Scene s = dashedFrame(c.shape, c.corners, 10);
    s.thickness = 3;
    s.echoLines = c.echoes;
    s.echoGap = 6;
    s.marqueeLines = c.echoes > 0 ? 1.0f : 0.0f;
    const Picture p = draw(s, kW, kH);
    // The middle of the measured line's band, found the way the reference finds it; echoes are
    // dashed at 0.75 of the outline's light.
    const double depth = c.echoes * (s.thickness + s.echoGap) + s.thickness / 2.0;
    const double half = c.echoes > 0 ? 0.75 * 127.5 : 127.5;
    const double hx = kW / 2.0, hy = kH / 2.0, cut = c.corners * hy;
    const int profile = static_cast<int>(c.shape);
    const cutref::Outline line = cutref::levelLine(
        [&](double x, double y) { return cutref::cornerDistance(std::fabs(x), std::fabs(y), hx, hy, cut, profile); },
        depth, 2.0 * (hx + hy));
    ASSERT_GT(line.size(), 100u) << c.what;
    // Walk the line in quarter-pixel steps; a dash starts where the light rises through half.
    std::vector<double> starts;
    double walked = 0.0;
    double before = -1.0;
    double first = -1.0;
    const auto sample = [&](double x, double y) { return alphaAt(p, hx + x, hy + y); };
    for (size_t i = 0; i < line.size(); ++i) {
      const auto& a = line[i];
      const auto& b = line[(i + 1) % line.size()];
      const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
      const int steps = std::max(1, static_cast<int>(std::ceil(length / 0.25)));
      for (int k = 0; k < steps; ++k) {
        const double t = static_cast<double>(k) / steps;
        const double now = sample(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t);
        const double at = walked + length * t;
        if (before < 0.0) first = now;
        if (before >= 0.0 && before < half && now >= half) {
          starts.push_back(at - length / steps * (now - half) / (now - before));
        }
        before = now;
      }
      walked += length;
    }
    if (before < half && first >= half) starts.push_back(walked);
    ASSERT_EQ(starts.size(), 10u) << c.what;
    double shortest = 1e9, longest = 0.0;
    for (size_t k = 0; k < starts.size(); ++k) {
      const double gap = k + 1 < starts.size() ? starts[k + 1] - starts[k] : starts[0] + walked - starts[k];
      shortest = std::min(shortest, gap);
      longest = std::max(longest, gap);
    }
    EXPECT_LT(longest - shortest, 1.0) << c.what << ": spacing from " << shortest << " to " << longest << " px";
  }
}

// "Dash Offset" moves the whole pattern along the line by that part of a period, clockwise:
// rightwards along the top side.
TEST_F(MarqueeTest, DashOffsetMovesThePatternClockwise) {
  constexpr int32_t kW = 320, kH = 120;
  constexpr int32_t kRow = kH - 3;
  // Ends well inside the top side's straight part, which runs 130 px either side of its middle.
  const auto ends = [&](float offset) {
    Scene s = dashedFrame(2, 0.5f, 8);
    s.dashOffset = offset;
    std::vector<DashEnd> inside;
    for (const DashEnd& e : rowEnds(draw(s, kW, kH), kRow)) {
      if (std::fabs(e.at - kW / 2.0) < 120.0) inside.push_back(e);
    }
    return inside;
  };
  const std::vector<DashEnd> still = ends(0.0f);
  std::vector<double> rising;
  for (const DashEnd& e : still) {
    if (e.rising) rising.push_back(e.at);
  }
  ASSERT_GE(rising.size(), 2u);
  const double period = rising[1] - rising[0];
  for (const float offset : {0.1f, 0.25f, 0.5f, 0.75f}) {
    const std::vector<DashEnd> moved = ends(offset);
    int matched = 0;
    for (const DashEnd& e : still) {
      const double to = e.at + offset * period;
      if (std::fabs(to - kW / 2.0) > 115.0) continue;
      const auto found = std::find_if(moved.begin(), moved.end(), [&](const DashEnd& m) {
        return m.rising == e.rising && std::fabs(m.at - to) < 0.75;
      });
      EXPECT_TRUE(found != moved.end()) << "offset " << offset << ": the end at " << e.at << " not found near " << to;
      ++matched;
    }
    EXPECT_GE(matched, 2) << offset;
  }
}

}  // namespace
}  // namespace rig
