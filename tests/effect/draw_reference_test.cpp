// The CPU reference's draw on its own, before any GPU picture is held against it: the part of a
// cycle each box stands at, how far a point lies beyond the drawn part, lines drawn whole or not
// at all against the picture without the draw, and where the heads stand and glow.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cut_reference.h"
#include "effect_rig.h"
#include "scenes.h"

namespace rig {
namespace {

// The reference's picture of a scene over the background the pass leaves, premultiplied, rows
// bottom first.
struct ReferencePicture {
  int32_t width = 0, height = 0;
  std::vector<cutref::Vec4> pixels, background;
  const cutref::Vec4& at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

ReferencePicture referencePicture(const Scene& s, int32_t w, int32_t h) {
  const Picture input = sourcePicture(w, h);
  const Expected e = expectedFor(s, w, h, true);
  const cutref::Sampler sample = [&input](double u, double v) -> cutref::Vec4 {
    const int32_t x = std::clamp(static_cast<int32_t>(std::floor(u * input.width)), 0, input.width - 1);
    const int32_t y = std::clamp(static_cast<int32_t>(std::floor(v * input.height)), 0, input.height - 1);
    const uint8_t* t = input.at(x, y);
    return {t[0] / 255.0, t[1] / 255.0, t[2] / 255.0, t[3] / 255.0};
  };
  ReferencePicture p;
  p.width = w;
  p.height = h;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      cutref::Vec4 background{0.0, 0.0, 0.0, 0.0};
      if (!e.clearedBackground) {
        const cutref::Vec4 texel = sample((x + 0.5) / w, (y + 0.5) / h);
        for (int i = 0; i < 4; ++i) background[i] = texel[i] * e.sourceOpacity;
      }
      p.background.push_back(background);
      p.pixels.push_back(cutref::composite(e.uniforms, e.boxes, background, x + 0.5, y + 0.5, sample, e.outlines));
    }
  }
  return p;
}

// Largest difference of any channel of any pixel.
double largestDifference(const std::vector<cutref::Vec4>& a, const std::vector<cutref::Vec4>& b) {
  double worst = a.size() == b.size() ? 0.0 : 1e9;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::fabs(a[i][c] - b[i][c]));
  }
  return worst;
}

const NamedScene& named(const std::string& name) {
  for (const NamedScene& n : namedScenes()) {
    if (name == n.name) return n;
  }
  ADD_FAILURE() << "no scene " << name;
  return namedScenes().front();
}

// Scenes that between them take in every line, the marquee on every line, fans, fill, the masked
// source over a picture, stagger on the other clocks, a chase, polygons and their fallback box.
const char* const kGuardScenes[] = {
    "curve_in",
    "echoes",
    "inner_line_swapped",
    "fans_chamfer_glow",
    "mask_source",
    "defaults_over_source",
    "marquee_comets_curve_out",
    "marquee_cells",
    "grid_stagger_clocks",
    "stage_dim_masked",
    "polygon_concave",
    "polygon_marquee_comets",
    "polygon_300_points",
};

// The draw's settings on a scene.
struct DrawSettings {
  const char* what;
  float draw, amount, hold, from;
  float cycle = 1;
};

Scene withDraw(Scene s, const DrawSettings& d) {
  s.draw = d.draw;
  s.drawAmount = d.amount;
  s.drawHold = d.hold;
  s.drawFrom = d.from;
  s.drawCycle = d.cycle;
  s.drawSpeed = 0;
  return s;
}

// Lines drawn whole have no ends: the picture is the one without the draw, the fans, fill and
// masked source at full strength, the marquee's light as it was.
TEST(DrawReference, AWholeDrawIsThePictureWithoutIt) {
  const DrawSettings whole[] = {
      {"all of each line by hand", 3, 1, 0.25f, 0},
      {"all of each line by hand, both ways", 3, 1, 0.25f, 1},
      {"drawing on with no time to rise", 1, 0.3f, 1, 0},
      {"on and off with no time to rise", 2, 0.3f, 1, 1},
  };
  for (const char* name : kGuardScenes) {
    const NamedScene& n = named(name);
    const ReferencePicture off = referencePicture(n.scene, n.width, n.height);
    for (const DrawSettings& d : whole) {
      const ReferencePicture on = referencePicture(withDraw(n.scene, d), n.width, n.height);
      EXPECT_LT(largestDifference(on.pixels, off.pixels), 1e-9) << name << ", " << d.what;
    }
  }
}

// Lines not drawn at all leave nothing: no line, no glow, no fan, no fill, no masked source.
TEST(DrawReference, NothingDrawnLeavesTheBackground) {
  const DrawSettings nothing[] = {
      {"none of each line by hand", 3, 0, 0.25f, 0},
      {"none of each line by hand, both ways", 3, 0, 0.25f, 1},
      // A still free cycle stands at its start.
      {"drawing on at the start of the cycle", 1, 1, 0.25f, 0, 5},
      {"on and off at the start of the cycle, both ways", 2, 1, 0.25f, 1, 5},
  };
  for (const char* name : kGuardScenes) {
    const NamedScene& n = named(name);
    for (const DrawSettings& d : nothing) {
      Scene s = withDraw(n.scene, d);
      s.stagger = 0;  // every box at the cycle's start
      const ReferencePicture p = referencePicture(s, n.width, n.height);
      EXPECT_LT(largestDifference(p.pixels, p.background), 1e-12) << name << ", " << d.what;
    }
  }
}

// Where a box stands in the draw's cycle and what it draws there.
TEST(DrawReference, SpanFollowsTheCycle) {
  struct Case {
    const char* what;
    double mode, phase, hold, amount, lag;
    double grow, erase;
  };
  const Case cases[] = {
      {"off", 0, 0.3, 0.25, 0.2, 0.4, 1, 0},
      {"by hand", 3, 0.3, 0.25, 0.2, 0, 0.2, 0},
      {"by hand, the lag ignored", 3, 0.3, 0.25, 0.2, 0.6, 0.2, 0},
      {"by hand, past the whole", 3, 0, 0.25, 1.5, 0, 1, 0},
      {"by hand, below none", 3, 0, 0.25, -0.5, 0, 0, 0},
      {"drawing on", 1, 0.3, 0.25, 1, 0, 0.3 / 0.75, 0},
      {"drawing on, a lagging box earlier", 1, 0.3, 0.25, 1, 0.2, 0.1 / 0.75, 0},
      {"drawing on, lagging past the start", 1, 0.3, 0.25, 1, 0.5, 1, 0},
      {"drawing on, held", 1, 0.9, 0.25, 1, 0, 1, 0},
      {"drawing on, no hold", 1, 0.9, 0, 1, 0, 0.9, 0},
      {"drawing on, no time to rise", 1, 0, 1, 1, 0, 1, 0},
      {"on and off, rising", 2, 0.2, 0.25, 1, 0, 0.2 / 0.375, 0},
      {"on and off, held", 2, 0.5, 0.25, 1, 0, 1, 0},
      {"on and off, erasing", 2, 0.8, 0.25, 1, 0, 1, 0.175 / 0.375},
      {"on and off, erasing by the lag", 2, 0.1, 0.25, 1, 0.3, 1, 0.175 / 0.375},
      {"on and off, no hold", 2, 0.75, 0, 1, 0, 1, 0.5},
      {"on and off, no time to rise", 2, 0.9, 1, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    cutref::Uniforms u;
    u.draw = {c.mode, c.phase, c.hold, c.amount};
    cutref::Box box{0, 0, 1, 0, 50, 40, 0};
    box.lag = c.lag;
    const cutref::DrawSpan span = cutref::drawSpan(u, box);
    EXPECT_NEAR(span.grow, c.grow, 1e-12) << c.what;
    EXPECT_NEAR(span.erase, c.erase, 1e-12) << c.what;
  }
}

// How far a point on a closed line 200 px round lies beyond the drawn part, the short way round;
// its light ramps over a pixel at the end and its glow falls off along the line.
TEST(DrawReference, PastTheDrawnPartAlongTheLine) {
  constexpr double kLength = 200.0;
  constexpr double kNever = 1e300;
  struct Case {
    const char* what;
    double from, grow, erase, position;
    double past;
  };
  const Case cases[] = {
      {"one way, from the anchor, an end", 0, 0.5, 0, 10, -10},
      {"one way, halfway along the drawn part", 0, 0.5, 0, 50, -50},
      {"one way, at the head", 0, 0.5, 0, 100, 0},
      {"one way, a pixel ahead of the head", 0, 0.5, 0, 101, 1},
      {"one way, just before the anchor", 0, 0.5, 0, 190, 10},
      {"one way, as far from either end", 0, 0.5, 0, 150, 50},
      {"one way, erasing: behind the tail", 0, 0.75, 0.25, 40, 10},
      {"one way, erasing: past the tail", 0, 0.75, 0.25, 60, -10},
      {"one way, erasing: round through the anchor", 0, 0.75, 0.25, 5, 45},
      {"both ways, the anchor the middle", 1, 0.5, 0, 0, -50},
      {"both ways, just before the anchor", 1, 0.5, 0, 190, -40},
      {"both ways, past the clockwise head", 1, 0.5, 0, 60, 10},
      {"both ways, past the other head", 1, 0.5, 0, 140, 10},
      {"both ways, the far side", 1, 0.5, 0, 100, 50},
      {"both ways, erasing: behind a tail", 1, 0.6, 0.2, 10, 10},
      {"both ways, erasing: behind the other tail", 1, 0.6, 0.2, 185, 5},
      {"both ways, erasing: nearer the tail", 1, 0.6, 0.2, 30, -10},
      {"both ways, erasing: nearer the head", 1, 0.6, 0.2, 150, -10},
      {"one way, drawn whole", 0, 1, 0, 137, -kNever},
      {"both ways, drawn whole", 1, 1, 0, 100, -kNever},
      {"one way, erased whole", 0, 1, 1, 137, kNever},
      {"both ways, nothing grown", 1, 0, 0, 0, kNever},
  };
  for (const Case& c : cases) {
    cutref::Uniforms u;
    u.out[1] = 4.0;
    u.drawFrom = c.from;
    const cutref::DrawLight light = cutref::drawLight(u, {c.grow, c.erase}, c.position, kLength);
    if (std::fabs(c.past) >= kNever) {
      EXPECT_EQ(light.past, c.past > 0.0 ? HUGE_VAL : -HUGE_VAL) << c.what;
    } else {
      EXPECT_NEAR(light.past, c.past, 1e-9) << c.what;
    }
    // Whole within, none a pixel beyond the end: the ramp's middle on the end.
    EXPECT_NEAR(light.lit, std::clamp(0.5 - c.past, 0.0, 1.0), 1e-9) << c.what;
    const double beyond = std::max(c.past, 0.0);
    EXPECT_NEAR(light.glow, std::exp(-beyond * beyond / (2.0 * 4.0 * 4.0)), 1e-9) << c.what;
  }
  // A line that has no length to measure draws nothing unless it is whole.
  cutref::Uniforms u;
  EXPECT_EQ(cutref::drawLight(u, {0.5, 0}, 0, 0).lit, 0.0);
  EXPECT_EQ(cutref::drawLight(u, {1, 0}, 0, 0).lit, 1.0);
}

// A full-frame box with square corners and a 4 px outline, whose middle runs 2 px inside the
// frame: a 156 x 116 rectangle, 544 px round.
Scene squareFrame() {
  Scene s;
  s.cornersAll = 0;
  s.thickness = 4;
  s.draw = 3;
  return s;
}

// The point `along` px clockwise round that rectangle from the middle of its top side, in output
// pixels (y up).
std::array<double, 2> onSquareFrame(double along) {
  const double w = 156.0, h = 116.0;
  double s = std::fmod(along, 2.0 * (w + h));
  if (s < w / 2.0) return {80.0 + s, 118.0};
  s -= w / 2.0;
  if (s < h) return {158.0, 118.0 - s};
  s -= h;
  if (s < w) return {158.0 - s, 2.0};
  s -= w;
  if (s < h) return {2.0, 2.0 + s};
  return {2.0 + s - h, 118.0};
}

double alphaAt(const ReferencePicture& p, const std::array<double, 2>& at) {
  return p.at(static_cast<int32_t>(std::floor(at[0])), static_cast<int32_t>(std::floor(at[1])))[3];
}

// The lines grow clockwise on screen from the middle of the top side, rightwards first; both
// ways, mirrored about it.
TEST(DrawReference, HeadsRunClockwiseFromTheTopMiddle) {
  constexpr double kRound = 544.0;
  struct Case {
    const char* what;
    float amount, from;
  };
  const Case cases[] = {
      {"along the top side", 0.1f, 0}, {"down the right side", 0.3f, 0}, {"along the bottom", 0.55f, 0},
      {"up the left side", 0.8f, 0},   {"both ways, down the sides", 0.5f, 1}, {"both ways, along the bottom", 0.8f, 1},
  };
  for (const Case& c : cases) {
    Scene s = squareFrame();
    s.drawAmount = c.amount;
    s.drawFrom = c.from;
    const ReferencePicture p = referencePicture(s, 160, 120);
    const double reach = c.from > 0.5f ? c.amount * kRound / 2.0 : c.amount * kRound;
    for (const double side : c.from > 0.5f ? std::vector<double>{1.0, -1.0} : std::vector<double>{1.0}) {
      // Clockwise is positive; the other head runs the other way round.
      const auto at = [&](double s0) { return onSquareFrame(kRound + side * s0); };
      EXPECT_EQ(alphaAt(p, at(reach - 3.0)), 1.0) << c.what << ", behind the head, side " << side;
      EXPECT_EQ(alphaAt(p, at(reach + 3.0)), 0.0) << c.what << ", ahead of the head, side " << side;
      EXPECT_EQ(alphaAt(p, at(3.0)), 1.0) << c.what << ", just after the anchor, side " << side;
    }
    // One way, the anchor is an end: nothing counter-clockwise of it.
    if (c.from < 0.5f) {
      EXPECT_EQ(alphaAt(p, onSquareFrame(kRound - 3.0)), 0.0) << c.what << ", before the anchor";
    }
  }
}

// Round a head the glow is that of the distance to it: as bright ahead of it along the line as
// beside it or between the two, and falling off farther on.
TEST(DrawReference, TheGlowRoundAHeadIsRound) {
  Scene s = squareFrame();
  s.drawAmount = 0.1f;
  s.glow = 1.0f;
  s.glowSize = 6;
  const ReferencePicture p = referencePicture(s, 160, 120);
  // The head on the middle of the top band, at y 118; the band's lower edge at 116.
  const double head = 80.0 + 0.1 * 544.0;
  const auto alpha = [&](double x, double y) {
    // Between pixel centres, as the picture is sampled at them: the four nearest, weighted.
    const double fx = x - 0.5, fy = y - 0.5;
    const int32_t x0 = static_cast<int32_t>(std::floor(fx)), y0 = static_cast<int32_t>(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    const auto a = [&](int32_t dx, int32_t dy) { return p.at(x0 + dx, y0 + dy)[3]; };
    return (a(0, 0) * (1 - tx) + a(1, 0) * tx) * (1 - ty) + (a(0, 1) * (1 - tx) + a(1, 1) * tx) * ty;
  };
  for (const double r : {4.0, 7.0}) {
    const double ahead = alpha(head + r, 118.0);
    const double beside = alpha(head, 116.0 - r);
    const double between = alpha(head + r * std::sqrt(0.5), 116.0 - r * std::sqrt(0.5));
    EXPECT_GT(ahead, 0.02) << r;
    // Sampled between pixel centres, the glow's curvature costs a little.
    EXPECT_NEAR(ahead, beside, 0.01) << r;
    EXPECT_NEAR(ahead, between, 0.01) << r;
    EXPECT_LT(alpha(head + 2.0 * r, 118.0), 0.8 * ahead) << r;
  }
}

// The fans, the fill and the masked source are not drawn along: they show as much of themselves
// as the lines are drawn past a quarter.
TEST(DrawReference, FansFillAndSourceFadeWithTheDrawnShare) {
  struct Part {
    const char* what;
    Scene scene;
  };
  std::vector<Part> parts;
  Scene s;
  s.thickness = 0;  // nothing else drawn
  s.cornersAll = 1.0f;
  Scene fans = s;
  fans.spokes = 9;
  fans.spokeWidth = 3;
  parts.push_back({"fans", fans});
  Scene fill = s;
  fill.fill = 1;
  fill.fillOpacity = 0.7f;
  parts.push_back({"fill", fill});
  Scene mask = s;
  mask.maskSource = 1;
  parts.push_back({"masked source", mask});
  struct Share {
    const char* what;
    float draw, amount, barPhase;
    double shown;
  };
  const Share shares[] = {
      {"a quarter drawn", 3, 0.25f, -1, 0},
      {"half drawn", 3, 0.5f, -1, 1.0 / 3.0},
      {"five eighths drawn", 3, 0.625f, -1, 0.5},
      // A one-beat cycle at 0.75: erased from the anchor as far as a third of the line.
      {"on and off, erasing", 2, 1, 0.1875f, (1.0 - 1.0 / 3.0 - 0.25) / 0.75},
  };
  for (const Part& part : parts) {
    const ReferencePicture whole = referencePicture(part.scene, 160, 120);
    double strongest = 0.0;
    for (const cutref::Vec4& v : whole.pixels) strongest = std::max(strongest, v[3]);
    ASSERT_GT(strongest, 0.5) << part.what;
    for (const Share& share : shares) {
      Scene drawn = part.scene;
      drawn.draw = share.draw;
      drawn.drawAmount = share.amount;
      drawn.drawCycle = 3;
      drawn.barPhase = share.barPhase;
      const ReferencePicture p = referencePicture(drawn, 160, 120);
      std::vector<cutref::Vec4> scaled = whole.pixels;
      for (cutref::Vec4& v : scaled) {
        for (double& channel : v) channel *= share.shown;
      }
      EXPECT_LT(largestDifference(p.pixels, scaled), 1e-9) << part.what << ", " << share.what;
    }
  }
}

// By hand the amount alone decides: every box alike whatever the stagger, which sets boxes apart
// in a cycle.
TEST(DrawReference, ByHandTheStaggerDoesNotCount) {
  Scene s;
  s.slices = 1;
  s.gridColumns = 4;
  s.gridRows = 1;
  s.sliceOrder = 1;
  s.thickness = 3;
  s.draw = 3;
  s.drawAmount = 0.4f;
  const ReferencePicture together = referencePicture(s, 200, 60);
  s.stagger = 1;
  EXPECT_LT(largestDifference(referencePicture(s, 200, 60).pixels, together.pixels), 1e-12);
  // A still free cycle at the same stagger sets them apart.
  s.draw = 1;
  s.drawCycle = 5;
  const ReferencePicture cycled = referencePicture(s, 200, 60);
  s.stagger = 0;
  EXPECT_GT(largestDifference(referencePicture(s, 200, 60).pixels, cycled.pixels), 0.5);
}

}  // namespace
}  // namespace rig
