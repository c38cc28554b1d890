// How much of each line the draw shows, read from the drawn frames by walking along the lines:
// a third drawn lights a third of every line's own length from the anchor and nothing more, both
// ways from it too, and each point of a cycle draws, holds and erases its share.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pixel_fixture.h"

namespace rig {
namespace {

constexpr int32_t kW = 160, kH = 120;

// A square-cornered line of the full frame, `depth` px inside its edge, walked clockwise on
// screen from the middle of its top side: the alpha of the pixel under each whole px of its
// length (the lines lie on pixel centres, so every step lands on one).
struct Walk {
  double length = 0.0;
  std::vector<int> alpha;  // at 0.5, 1.5, ... px along the line
};

Walk walk(const Picture& p, double depth) {
  const double hx = kW / 2.0 - depth, hy = kH / 2.0 - depth;
  Walk w;
  w.length = 4.0 * (hx + hy);
  for (double s = 0.5; s < w.length; s += 1.0) {
    double x = 0.0, y = 0.0;
    if (s < hx) {
      x = s, y = hy;
    } else if (s < hx + 2.0 * hy) {
      x = hx, y = hy - (s - hx);
    } else if (s < 3.0 * hx + 2.0 * hy) {
      x = hx - (s - hx - 2.0 * hy), y = -hy;
    } else if (s < 3.0 * hx + 4.0 * hy) {
      x = -hx, y = -hy + (s - 3.0 * hx - 2.0 * hy);
    } else {
      x = -hx + (s - 3.0 * hx - 4.0 * hy), y = hy;
    }
    w.alpha.push_back(p.at(static_cast<int32_t>(std::floor(kW / 2.0 + x)), static_cast<int32_t>(std::floor(kH / 2.0 + y)))[3]);
  }
  return w;
}

// The part of a line drawn, as shares of its length from the anchor clockwise: [from, to], taken
// round the line; empty when `to` <= `from`, and the whole line, with no ends, past both.
struct Span {
  double from, to;
};

// Every pixel more than a pixel inside one of the spans is lit, every one more than a pixel
// outside all of them shows only what lies under the line (alpha `under`, no glow): the count of
// lit pixels is the drawn length within a pixel at each end.
void expectDrawn(const Walk& w, const std::vector<Span>& spans, const std::string& what, double under = 0.0) {
  double drawn = 0.0;
  int lit = 0;
  for (const Span& span : spans) drawn += std::fmax(span.to - span.from, 0.0) * w.length;
  drawn = std::fmin(drawn, w.length);
  for (size_t k = 0; k < w.alpha.size(); ++k) {
    const double s = k + 0.5;
    double inside = -1e9;  // px inside the nearest span, below 0 outside
    for (const Span& span : spans) {
      if (span.to <= span.from) continue;
      const double from = span.from * w.length, to = span.to * w.length;
      // Taken round the line: the span's own stretch, or its stretch one length on or back.
      for (const double round : {-w.length, 0.0, w.length}) inside = std::fmax(inside, std::fmin(s + round - from, to - s - round));
    }
    if (inside > 1.0) {
      EXPECT_GE(w.alpha[k], 128) << what << ": dark at " << s << " px of " << w.length;
    } else if (inside < -1.0) {
      EXPECT_NEAR(w.alpha[k], under, 1.0) << what << ": lit at " << s << " px of " << w.length;
    }
    lit += w.alpha[k] >= 128 ? 1 : 0;
  }
  EXPECT_NEAR(lit, drawn, 2.0) << what;
}

constexpr Span kWhole{-1.0, 2.0};

class DrawTest : public EffectTest {
 protected:
  // A full-frame box with square corners: a 3 px outline on pixel centres 1.5 px in, nothing
  // else unless the settings ask, the draw set by name after the scene.
  Picture drawn(const std::vector<std::pair<std::string, float>>& settings, float barPhase = -1.0f, bool lines = false) {
    Scene s;
    s.cornersAll = 0.0f;
    s.thickness = 3;
    if (lines) {
      // An echo 9.5 px in and a square inner line 15.5 px in, on pixel centres as well.
      s.echoLines = 1;
      s.echoGap = 5;
      s.innerLine = 1;
      s.innerCorners = 0.0f;
      s.innerInset = 14;
      s.innerThickness = 3;
    }
    s.barPhase = barPhase;
    Instance instance;
    start(instance, kW, kH);
    EXPECT_TRUE(instance.apply(s));
    for (const auto& [name, value] : settings) EXPECT_TRUE(instance.set(name, value)) << name;
    Picture out;
    EXPECT_TRUE(instance.render(out));
    return out;
  }
};

// A third drawn lights a third of the outline's, the echo's and the inner line's own lengths,
// clockwise from the middle of the top side, and nothing beyond; both ways it lights a sixth each
// way from there.
TEST_F(DrawTest, AThirdDrawnLightsAThirdOfEachLineFromTheTopMiddle) {
  const double third = 1.0 / 3.0;
  const Picture oneWay = drawn({{"Draw", 3}, {"Draw Amount", static_cast<float>(third)}}, -1.0f, true);
  const Picture bothWays = drawn({{"Draw", 3}, {"Draw Amount", static_cast<float>(third)}, {"Draw From", 1}}, -1.0f, true);
  for (const double depth : {1.5, 9.5, 15.5}) {
    const std::string line = depth < 2 ? "outline" : (depth < 10 ? "echo" : "inner line");
    expectDrawn(walk(oneWay, depth), {{0.0, third}}, "one way, " + line);
    expectDrawn(walk(bothWays, depth), {{-third / 2.0, third / 2.0}}, "both ways, " + line);
  }
}

// One row per point of a cycle: what "Draw On", "Draw On and Off" and "By Amount" draw of the
// outline at that beat, and how far a fill has come up (from a quarter drawn to closed).
TEST_F(DrawTest, EachPointOfTheCycleDrawsItsShare) {
  struct Row {
    const char* what;
    float mode, cycle, hold, from, amount;
    float barPhase;             // 4 beats a bar
    std::vector<Span> spans;    // the part drawn
    double fill;                // the fill's share of its opacity
  };
  const std::vector<Row> rows = {
      {"draw on: half-way up", 1, 1, 0.25f, 0, 1, 0.375f, {{0.0, 0.5}}, 1.0 / 3.0},
      {"draw on: closed and held", 1, 1, 0.25f, 0, 1, 0.9f, {kWhole}, 1.0},
      {"draw on: a beat's cycle, a fifth in", 1, 3, 0.0f, 0, 1, 0.3f, {{0.0, 0.2}}, 0.0},
      {"draw on: held whole all cycle", 1, 1, 1.0f, 0, 1, 0.1f, {kWhole}, 1.0},
      {"draw on: the cycle's start draws nothing", 1, 1, 0.25f, 0, 1, 0.0f, {}, 0.0},
      {"on and off: growing", 2, 1, 0.2f, 0, 1, 0.2f, {{0.0, 0.5}}, 1.0 / 3.0},
      {"on and off: held", 2, 1, 0.2f, 0, 1, 0.5f, {kWhole}, 1.0},
      {"on and off: erased from where it began", 2, 1, 0.2f, 0, 1, 0.8f, {{0.5, 1.0}}, 1.0 / 3.0},
      {"on and off: two beats, erasing", 2, 2, 0.5f, 0, 1, 0.45f, {{0.6, 1.0}}, 0.2},
      {"on and off: both ways, growing", 2, 1, 0.2f, 1, 1, 0.1f, {{-0.125, 0.125}}, 0.0},
      {"on and off: both ways, erasing", 2, 1, 0.2f, 1, 1, 0.8f, {{0.25, 0.75}}, 1.0 / 3.0},
      {"by amount: a quarter whatever the beat", 3, 1, 0.25f, 0, 0.25f, 0.7f, {{0.0, 0.25}}, 0.0},
      {"by amount: nothing", 3, 1, 0.25f, 0, 0.0f, 0.7f, {}, 0.0},
      {"free and still: the cycle's start", 1, 5, 0.25f, 0, 1, 0.5f, {}, 0.0},
  };
  for (const Row& r : rows) {
    const Picture p = drawn({{"Draw", r.mode},
                             {"Draw Cycle", r.cycle},
                             {"Draw Hold", r.hold},
                             {"Draw From", r.from},
                             {"Draw Amount", r.amount},
                             {"Draw Speed", 0.0f},
                             {"Fill", 1},
                             {"Fill Opacity", 1}},
                            r.barPhase);
    expectDrawn(walk(p, 1.5), r.spans, r.what, 255.0 * r.fill);
    // The fill colour's alpha is 1: the middle of the frame shows the fill's share alone.
    EXPECT_NEAR(p.at(kW / 2, kH / 2)[3], 255.0 * r.fill, 1.0) << r.what;
  }
}

}  // namespace
}  // namespace rig
