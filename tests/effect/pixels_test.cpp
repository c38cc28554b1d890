// What the effect draws, through the real library and plugMain on llvmpipe: every named scene
// against the CPU reference, then the visible promises checked pixel by pixel by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "pixel_fixture.h"
#include "scenes.h"

namespace rig {
namespace {

using Rgba = std::array<int, 4>;

Rgba pixel(const Picture& p, int32_t x, int32_t y) {
  const uint8_t* t = p.at(x, y);
  return {t[0], t[1], t[2], t[3]};
}

const Rgba kClear{0, 0, 0, 0};

// Largest difference of any channel of any pixel, in 1/255 steps.
int maxDifference(const Picture& a, const Picture& b) {
  int worst = a.rgba.size() == b.rgba.size() ? 0 : 256;
  for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) worst = std::max(worst, std::abs(a.rgba[i] - b.rgba[i]));
  return worst;
}

int litCount(const Picture& p) {
  int n = 0;
  for (size_t i = 3; i < p.rgba.size(); i += 4) n += p.rgba[i] != 0;
  return n;
}

// --- Every named scene against the reference ---------------------------------------------------

class SceneTest : public EffectTest, public ::testing::WithParamInterface<NamedScene> {};

TEST_P(SceneTest, MatchesTheReference) {
  const NamedScene& n = GetParam();
  const Picture drawn = draw(n.scene, n.width, n.height);
  expectReference(drawn, n.scene);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneTest, ::testing::ValuesIn(namedScenes()),
                         [](const ::testing::TestParamInfo<NamedScene>& scene) { return std::string(scene.param.name); });

// --- Corner profiles ------------------------------------------------------------------------------

// Whether a point lies in the part a corner of size c cuts away, in corner coordinates: ex and ey
// measured from the corner point along the two sides into the box.
bool cutAway(int profile, double ex, double ey, double c) {
  if (c <= 0.0) return false;
  switch (profile) {
    case 0: return ex * ex + ey * ey < c * c;                                           // round bite
    case 1: return ex < c && ey < c && (ex - c) * (ex - c) + (ey - c) * (ey - c) > c * c;  // rounded
    case 2: return ex + ey < c;                                                           // 45 degrees
    case 3: return ex < c && ey < c;                                                      // square bite
    default: return (ex < c && ey < c / 2) || (ex < c / 2 && ey < c);                     // two steps
  }
}

using ProfileTest = EffectTest;

TEST_F(ProfileTest, EachProfileCutsTheCornersItNames) {
  // Filled shape, no lines: alpha is the shape's coverage. Corners: 0.8 top left, -0.8 top right
  // (swapped profile), 0 bottom left (square), 0.5 bottom right, of the 60 px shorter half side.
  const double values[4] = {0.8, -0.8, 0.0, 0.5};  // TL, TR, BL, BR
  for (int shape : {0, 1, 2, 3, 4, 7}) {
    Scene s = profile(static_cast<float>(shape));
    s.thickness = 0;
    const Picture p = draw(s);
    int checked = 0;
    int cutPixels = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const bool left = x < kWidth / 2;
        const bool top = y >= kHeight / 2;
        const int corner = top ? (left ? 0 : 1) : (left ? 2 : 3);
        const double a = values[corner];
        const int profile = a >= 0 ? std::min(shape, 4) : (shape == 1 ? 0 : 1);
        const double c = std::fabs(a) * 60.0;
        const double ex = left ? x + 0.5 : kWidth - (x + 0.5);
        const double ey = top ? kHeight - (y + 0.5) : y + 0.5;
        // Only pixels a whole pixel away from the cut's edge: there coverage is all or nothing.
        const bool cut = cutAway(profile, ex, ey, c);
        bool clear = true;
        for (double dx : {-1.0, 0.0, 1.0}) {
          for (double dy : {-1.0, 0.0, 1.0}) clear = clear && cutAway(profile, ex + dx, ey + dy, c) == cut;
        }
        if (!clear) continue;
        ++checked;
        cutPixels += cut;
        ASSERT_EQ(pixel(p, x, y), cut ? kClear : (Rgba{0, 0, 255, 255}))
            << "shape " << shape << " corner " << corner << " at " << x << "," << y;
      }
    }
    EXPECT_GT(checked, kWidth * kHeight * 9 / 10) << shape;
    EXPECT_GT(cutPixels, 500) << shape;
  }
}

TEST_F(ProfileTest, NegativeCornersSwapTheProfile) {
  // At -1 every profile but Curve Out draws Curve Out at full size; Curve Out draws Curve In.
  const auto frame = [this](int shape, float value) {
    Scene s;
    s.cornerShape = static_cast<float>(shape);
    s.cornersAll = 1.0f;
    s.topLeft = s.topRight = s.bottomLeft = s.bottomRight = value;
    s.thickness = 3;
    s.fill = 1;
    return draw(s);
  };
  const Picture curveIn = frame(0, 1.0f);
  const Picture curveOut = frame(1, 1.0f);
  ASSERT_NE(curveIn.rgba, curveOut.rgba);
  EXPECT_EQ(frame(0, -1.0f).rgba, curveOut.rgba);
  EXPECT_EQ(frame(1, -1.0f).rgba, curveIn.rgba);
  for (int shape : {2, 3, 4}) EXPECT_EQ(frame(shape, -1.0f).rgba, curveOut.rgba) << shape;
}

// --- Cells, lines, echoes -------------------------------------------------------------------------

using LineTest = EffectTest;

TEST_F(LineTest, CellsSplitTheBoxWithGapsAndCutEveryCell) {
  // A 320 x 110 box in 3 x 2 cells with 10 px gaps: cells of 100 x 50 starting every 110 and 60 px.
  Scene s;
  s.columns = 3;
  s.rows = 2;
  s.cellGap = 10;
  s.cornersAll = 1.0f;
  s.topLeft = s.topRight = s.bottomLeft = s.bottomRight = 0.4f;  // 10 px of the 25 px half height
  s.thickness = 2;
  const Picture p = draw(s, 320, 110);
  for (int32_t y = 0; y < 110; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      const bool gap = (x >= 100 && x < 110) || (x >= 210 && x < 220) || (y >= 50 && y < 60);
      if (gap) {
        ASSERT_EQ(pixel(p, x, y), kClear) << x << "," << y;
      }
    }
  }
  const Rgba white{255, 255, 255, 255};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 2; ++j) {
      const int32_t x0 = 110 * i;
      const int32_t y0 = 60 * j;
      SCOPED_TRACE(::testing::Message() << "cell " << i << "," << j);
      EXPECT_EQ(pixel(p, x0, y0 + 25), white);       // left side
      EXPECT_EQ(pixel(p, x0 + 1, y0 + 25), white);
      EXPECT_EQ(pixel(p, x0 + 2, y0 + 25), kClear);  // 2 px outline
      EXPECT_EQ(pixel(p, x0 + 99, y0 + 25), white);  // right side
      EXPECT_EQ(pixel(p, x0 + 50, y0 + 49), white);  // top
      EXPECT_EQ(pixel(p, x0 + 50, y0), white);       // bottom
      EXPECT_EQ(pixel(p, x0 + 50, y0 + 25), kClear);
      // Its own four corners, each bitten 10 px deep.
      for (const auto& corner : {std::array<int32_t, 2>{x0, y0}, {x0 + 99, y0}, {x0, y0 + 49}, {x0 + 99, y0 + 49}}) {
        EXPECT_EQ(pixel(p, corner[0], corner[1]), kClear) << corner[0] << "," << corner[1];
      }
      EXPECT_EQ(pixel(p, x0 + 11, y0), white);
      EXPECT_EQ(pixel(p, x0 + 88, y0 + 49), white);
    }
  }
  expectReference(p, s);
}

TEST_F(LineTest, EchoBandsLieAtTheirDepthsAtThreeQuarterCoverage) {
  // Outline 0-4 px inside the edge, echoes every 10 px: 10-14, 20-24, 30-34, 40-44.
  Scene s;
  s.cornersAll = 0.0f;
  s.thickness = 4;
  s.echoLines = 4;
  s.echoGap = 6;
  const Picture p = draw(s, 200, 140);
  const auto expectedAt = [](int depth) -> int {
    if (depth < 4) return 255;
    if (depth >= 10 && depth < 44 && (depth - 10) % 10 < 4) return 191;  // 0.75 x 255
    return 0;
  };
  for (int depth = 0; depth < 70; ++depth) {
    const int v = expectedAt(depth);
    const Rgba want{v, v, v, v};
    EXPECT_EQ(pixel(p, depth, 70), want) << "left, depth " << depth;
    EXPECT_EQ(pixel(p, 199 - depth, 70), want) << "right, depth " << depth;
    EXPECT_EQ(pixel(p, 100, 139 - depth), want) << "top, depth " << depth;
    EXPECT_EQ(pixel(p, 100, depth), want) << "bottom, depth " << depth;
  }

  s.thickness = 0.01f;  // no outline, so no echoes either
  EXPECT_EQ(litCount(draw(s, 200, 140)), 0);
}

TEST_F(LineTest, InnerLineStaysInsideTheOuterShape) {
  // A square inner line 6 px in would poke into the 42 px round bites; it follows the outer shape
  // shrunk by the inset instead.
  Scene inner;
  inner.cornersAll = 0.7f;
  inner.thickness = 0;
  inner.innerLine = 1;
  inner.innerShape = 3;
  inner.innerCorners = 0.0f;
  inner.innerInset = 6;
  inner.innerThickness = 3;
  Scene outer = inner;
  outer.innerLine = 0;
  outer.fill = 1;
  outer.fillOpacity = 1;
  const Picture lines = draw(inner);
  const Picture shape = draw(outer);
  int nearBite = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      if (pixel(lines, x, y)[3] == 0) continue;
      // Every pixel of the line lies at least the inset inside the outer edge.
      ASSERT_EQ(pixel(shape, x, y)[3], 255) << x << "," << y;
      const double ex = x + 0.5;
      const double ey = kHeight - (y + 0.5);
      if (x < kWidth / 2 && y >= kHeight / 2 && std::hypot(ex, ey) < 42.0 + 10.0) ++nearBite;
    }
  }
  EXPECT_GT(nearBite, 20);                 // it follows the bite
  EXPECT_EQ(pixel(lines, 6, kHeight - 7), kClear);  // where the square corner would have been
}

TEST_F(LineTest, InnerLineVanishesWhenItsHalfSizeIsOnePixelOrLess) {
  // A 100 x 60 box: half height 30, so an inset of 29 leaves 1 px and an inset of 28.5 leaves 1.5.
  Scene s;
  s.thickness = 0;
  s.innerLine = 1;
  s.innerThickness = 3;
  s.innerInset = 29;
  EXPECT_EQ(litCount(draw(s, 100, 60)), 0);
  s.innerInset = 28.5f;
  EXPECT_GT(litCount(draw(s, 100, 60)), 0);
  s.innerLine = 0;  // off whatever its thickness says
  EXPECT_EQ(litCount(draw(s, 100, 60)), 0);
}

TEST_F(LineTest, CellsUnderHalfAPixelDrawNothingNotEvenGlow) {
  Scene s;
  s.inset = 29.6f;  // 60 px high: 0.8 px of cell height left
  s.glow = 2.0f;
  s.fill = 1;
  EXPECT_EQ(litCount(draw(s, 100, 60)), 0);
  s.inset = 28.0f;
  EXPECT_GT(litCount(draw(s, 100, 60)), 0);
}

// --- Fans -------------------------------------------------------------------------------------------

using FanTest = EffectTest;

TEST_F(FanTest, SpokesLieOnlyInTheCutAwayPartOfEachCorner) {
  // 160 x 128: corners of 64 px, spokes from 12.8 px to 64 px from each corner point.
  Scene fans;
  fans.cornersAll = 1.0f;
  fans.thickness = 0;
  fans.spokes = 9;
  fans.spokeLength = 0.8f;
  fans.spokeWidth = 3;
  Scene shape = fans;
  shape.spokes = 0;
  shape.fill = 1;
  shape.fillOpacity = 1;
  const Picture f = draw(fans, 160, 128);
  const Picture body = draw(shape, 160, 128);
  int perCorner[4] = {0, 0, 0, 0};
  for (int32_t y = 0; y < 128; ++y) {
    for (int32_t x = 0; x < 160; ++x) {
      if (pixel(f, x, y)[3] == 0) continue;
      // Outside the shape: its fill covers the pixel less than half.
      ASSERT_LE(pixel(body, x, y)[3], 128) << x << "," << y;
      const double ex = x < 80 ? x + 0.5 : 160 - (x + 0.5);
      const double ey = y < 64 ? y + 0.5 : 128 - (y + 0.5);
      const double rho = std::hypot(ex, ey);
      ASSERT_LE(rho, 64.0 + 0.5) << x << "," << y;
      ASSERT_GE(rho, 12.8 - 0.5) << x << "," << y;
      ++perCorner[(y < 64 ? 2 : 0) + (x < 80 ? 0 : 1)];
    }
  }
  for (int n : perCorner) EXPECT_GT(n, 100);
  expectReference(f, fans);
}

TEST_F(FanTest, NoSpokesInCornersOfTwoPixelsOrLessOrWithSpokesZero) {
  // 128 x 128: the corner size is the value times 64 px, exactly 2 and 3 px here.
  Scene s;
  s.cornersAll = 1.0f;
  s.thickness = 0;
  s.spokes = 9;
  s.spokeLength = 1.0f;
  s.topLeft = s.topRight = s.bottomLeft = s.bottomRight = 2.0f / 64.0f;
  EXPECT_EQ(litCount(draw(s, 128, 128)), 0);
  s.topLeft = s.topRight = s.bottomLeft = s.bottomRight = 3.0f / 64.0f;
  EXPECT_GT(litCount(draw(s, 128, 128)), 0);
  s.topLeft = s.topRight = s.bottomLeft = s.bottomRight = 1.0f;
  EXPECT_GT(litCount(draw(s, 128, 128)), 0);
  s.spokes = 0;
  EXPECT_EQ(litCount(draw(s, 128, 128)), 0);
}

// --- Colours and fills --------------------------------------------------------------------------------

using ColourTest = EffectTest;

TEST_F(ColourTest, StripeAmountZeroDrawsColorOneOnly) {
  Scene s;
  s.color1 = hsvaFromRgb(0xFF0000);
  s.color2 = hsvaFromRgb(0x00FF00);
  s.thickness = 6;
  s.stripeDensity = 20;
  s.stripeAmount = 1;
  const Picture striped = draw(s);
  s.stripeAmount = 0;
  const Picture plain = draw(s);
  int red = 0;
  int green = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const Rgba p = pixel(plain, x, y);
      if (p[3] == 255) {
        ASSERT_EQ(p, (Rgba{255, 0, 0, 255})) << x << "," << y;
      }
      const Rgba q = pixel(striped, x, y);
      red += q == Rgba{255, 0, 0, 255};
      green += q == Rgba{0, 255, 0, 255};
    }
  }
  EXPECT_GT(red, 100);
  EXPECT_GT(green, 100);
}

TEST_F(ColourTest, FillModesFillTheShapeOnly) {
  Scene s;
  s.cornersAll = 1.0f;  // 60 px bites: the corner pixels are outside
  s.fillOpacity = 0.8f;
  s.fillColor = hsvaFromRgb(0x0000FF, 0.5f);
  s.color1 = hsvaFromRgb(0xFF0000);
  struct Case {
    float fill;
    Rgba centre;
  };
  const Case cases[] = {
      {0, kClear},
      {1, {0, 0, 102, 102}},   // fill colour x opacity 0.8 x its alpha 0.5
      {2, {204, 0, 0, 204}},   // the line colour at opacity 0.8; its alpha plays no part
  };
  for (const Case& c : cases) {
    s.fill = c.fill;
    const Picture p = draw(s);
    EXPECT_EQ(pixel(p, 80, 60), c.centre) << c.fill;
    EXPECT_EQ(pixel(p, 0, 0), kClear) << c.fill;
    EXPECT_EQ(pixel(p, 159, 119), kClear) << c.fill;
    expectReference(p, s);
  }
  s.fill = 1;
  s.fillOpacity = 0;
  EXPECT_EQ(pixel(draw(s), 80, 60), kClear);
}

// --- Source and output ------------------------------------------------------------------------------

using OutputTest = EffectTest;

TEST_F(OutputTest, MaskedSourceShowsOnlyInsideTheShapesAtFullStrength) {
  Scene s;
  s.cornersAll = 1.0f;
  s.maskSource = 1;
  s.frameOnly = 0;
  for (float mix : {0.0f, 0.3f, 1.0f}) {
    s.sourceMix = mix;
    const Picture p = draw(s);
    for (const auto& at : {std::array<int32_t, 2>{80, 60}, {40, 60}, {110, 45}, {70, 100}}) {
      const uint8_t* t = source.at(at[0], at[1]);
      EXPECT_EQ(pixel(p, at[0], at[1]), (Rgba{t[0], t[1], t[2], t[3]})) << mix << " at " << at[0] << "," << at[1];
    }
    EXPECT_EQ(pixel(p, 0, 0), kClear) << mix;     // cut away: nothing but lines, fans and glow
    EXPECT_EQ(pixel(p, 159, 119), kClear) << mix;
    EXPECT_EQ(pixel(p, 80, 0), (Rgba{255, 255, 255, 255})) << mix;  // the outline is drawn over it
    expectReference(p, s);
  }
}

TEST_F(OutputTest, BackgroundFollowsFrameOnlyAndSourceMix) {
  Scene s;
  s.cornersAll = 1.0f;
  struct Case {
    float frameOnly;
    float mix;
    bool showsSource;
  };
  const Case cases[] = {{1, 1, false}, {0, 0, false}, {0, 1, true}};
  for (const Case& c : cases) {
    s.frameOnly = c.frameOnly;
    s.sourceMix = c.mix;
    const Picture p = draw(s);
    // Where nothing is drawn: the cut-away corners and the middle of the box.
    for (const auto& at : {std::array<int32_t, 2>{0, 0}, {159, 119}, {80, 60}, {50, 70}}) {
      const uint8_t* t = source.at(at[0], at[1]);
      const Rgba want = c.showsSource ? Rgba{t[0], t[1], t[2], t[3]} : kClear;
      EXPECT_EQ(pixel(p, at[0], at[1]), want) << c.frameOnly << "/" << c.mix << " at " << at[0] << "," << at[1];
    }
    expectReference(p, s);
  }
}

TEST_F(OutputTest, FxOpacityZeroLeavesExactlyTheBackground) {
  Scene s = defaultsAtRest();
  s.fill = 2;
  s.echoLines = 3;
  s.fxOpacity = 0;
  EXPECT_EQ(draw(s).rgba, source.rgba);
  s.frameOnly = 1;
  EXPECT_EQ(litCount(draw(s)), 0);
  s.frameOnly = 0;
  s.maskSource = 1;
  EXPECT_EQ(litCount(draw(s)), 0);
}

TEST_F(OutputTest, GlowAloneIsColourTimesPointFiftyFiveAndAlphaAtLeastPointFortyFive) {
  // Square corners, 4 px outline, sigma 0.7 x 10 px: inside along the middle row only glow shows.
  Scene s;
  s.cornersAll = 0.0f;
  s.glow = 1;
  s.glowSize = 10;
  for (uint32_t colour : {0xFFFFFFu, 0x333333u, 0xFF2BD6u}) {
    s.color1 = hsvaFromRgb(colour);
    const Picture p = draw(s, 200, 140);
    const cutref::Vec4 col = rgbaFromHsva(s.color1);
    for (int32_t x = 8; x < 60; x += 3) {
      const double gap = x + 0.5 - 4.0;  // from the outline's inner edge
      const double g = std::exp(-gap * gap / (2.0 * 7.0 * 7.0));
      const Rgba got = pixel(p, x, 70);
      double brightest = 0.0;
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[i], 255.0 * col[i] * 0.55 * g, kOverBlack) << std::hex << colour << std::dec << " x " << x;
        brightest = std::max(brightest, col[i] * 0.55 * g);
      }
      EXPECT_GE(got[3], 255.0 * 0.45 * g - kOverBlack) << std::hex << colour << std::dec << " x " << x;
      EXPECT_NEAR(got[3], 255.0 * std::max(0.45 * g, brightest), kOverBlack) << std::hex << colour;
    }
  }
}

TEST_F(OutputTest, GlowAtOneThousandthCountsAsNoGlow) {
  // At 0.001 the glow size is ignored (sigma 0.5 px, boxes grown by 1 px) and what glow is left
  // stays below a quarter step: the frame is the one without glow up to the rounding of pixels
  // whose value lies at a half step.
  Scene s = defaultsAtRest();
  s.glowSize = 80;
  s.glow = 0;
  const Picture none = draw(s);
  s.glow = 0.001f;
  const Picture threshold = draw(s);
  EXPECT_LE(maxDifference(threshold, none), 1);
  expectReference(threshold, s);
  s.glow = 0.05f;
  EXPECT_GT(maxDifference(draw(s), none), 5);  // a glow above it shows
}

// --- Clocks ---------------------------------------------------------------------------------------------

using ClockTest = EffectTest;

TEST_F(ClockTest, MovedClocksReachTheCornersStripesAndFans) {
  // The second frame comes 0.1 s (the clamped step) after the first, whose step is 0.
  Scene s;
  s.columns = 2;
  s.rows = 2;
  s.cellGap = 6;
  s.cornersAll = 0.8f;
  s.cornerAnimation = 0.5f;
  s.animationSpeed = 1.5f;
  s.animationSpread = 0.3f;
  s.stripeAmount = 1;
  s.stripeDensity = 25;
  s.stripeSpeed = 0.3f;
  s.spokes = 6;
  s.spokeLength = 0.9f;
  s.spokeWidth = 3;
  s.spokeRotation = 2.5f;
  const Picture moved = drawSecondFrame(s, 240, 180);

  // The phases as the clocks keep them, in single precision.
  const float step = 0.1f;
  Expected e = expectedFor(s, 240, 180, true);
  e.uniforms.lfo[1] = std::fmod(step * s.animationSpeed + 0.0f, 1024.0f);
  e.uniforms.stripe[3] = std::fmod(0.0f - step * s.stripeSpeed + 64.0f, 1.0f);
  e.uniforms.spoke[3] = std::fmod(step * s.spokeRotation + 0.0f + 64.0f, 1.0f);
  expectReference(moved, e);

  // The same scene at rest differs: the clocks did move.
  EXPECT_GT(maxDifference(draw(s, 240, 180), moved), 100);
}

// --- Polygon slices ----------------------------------------------------------------------------

using PolygonTest = EffectTest;

TEST_F(PolygonTest, RectanglesLookTheSameInBothModes) {
  // Upright and turned rectangles with everything a box has: cut corners, cells, fans, glow.
  Scene s = defaultsAtRest();
  s.slices = 0;
  s.sliceFrom = static_cast<float>(layoutPosition("upright rectangle"));
  s.sliceTo = static_cast<float>(layoutPosition("turned rectangle"));
  s.columns = 2;
  s.topRight = -0.5f;
  s.glow = 1.0f;
  s.glowSize = 5;
  const Picture box = draw(s, kLayoutWidth, kLayoutHeight);
  s.polygonSlices = 1;
  const Picture shape = draw(s, kLayoutWidth, kLayoutHeight);
  EXPECT_GT(litCount(box), 1000);
  EXPECT_EQ(maxDifference(box, shape), 0);
}

TEST_F(PolygonTest, ShapeFillsTheOutlineWhereBoxFillsItsBounds) {
  Scene s = onLayout("triangle", "triangle", false);
  s.thickness = 0;
  s.cornersAll = 0;
  s.fill = 1;
  s.fillOpacity = 1;
  s.fillColor = hsvaFromRgb(0x0000FF);
  const Picture box = draw(s, kLayoutWidth, kLayoutHeight);
  s.polygonSlices = 1;
  const Picture shape = draw(s, kLayoutWidth, kLayoutHeight);
  // Triangle (30, 15), (135, 40), (60, 105): its bounds hold (115, 75), the triangle does not.
  const Rgba blue{0, 0, 255, 255};
  EXPECT_EQ(pixel(box, 115, 75), blue);
  EXPECT_EQ(pixel(shape, 115, 75), kClear);
  EXPECT_EQ(pixel(box, 70, 50), blue);
  EXPECT_EQ(pixel(shape, 70, 50), blue);
}

TEST_F(PolygonTest, SingleCornersCellsAndFansLeavePolygonsAlone) {
  // What stays a box feature changes nothing on a polygon drawn as its shape.
  Scene s = onLayout("sharp and obtuse", "sharp and obtuse", true);
  s.cornerShape = 2;
  s.cornersAll = 0.8f;
  s.innerLine = 1;
  const Picture plain = draw(s, kLayoutWidth, kLayoutHeight);
  s.topLeft = -1.0f;
  s.bottomRight = 0.0f;
  s.columns = 3;
  s.rows = 2;
  s.cellGap = 10;
  s.spokes = 9;
  const Picture boxFeatures = draw(s, kLayoutWidth, kLayoutHeight);
  EXPECT_GT(litCount(plain), 500);
  EXPECT_EQ(maxDifference(plain, boxFeatures), 0);
}

TEST_F(PolygonTest, EdgesThroughPixelCentresLeaveNoSpecksInTheCuts) {
  // Filled, no lines: in the part a cut takes away, a pixel on the old edge must stay as clear as
  // its neighbours, whichever way the inside test rounds. Every profile has its own cut test. The
  // triangle's corners fall on whole pixels at 1920 x 1080 too.
  const NamedScene* triangle = nullptr;
  for (const NamedScene& n : namedScenes()) {
    if (std::string(n.name) == "polygon_edge_through_centres") triangle = &n;
  }
  ASSERT_NE(triangle, nullptr);
  for (int shape = 0; shape < 5; ++shape) {
    for (float corners : {0.6f, 1.0f}) {
      Scene s = triangle->scene;
      s.cornerShape = static_cast<float>(shape);
      s.cornersAll = corners;
      const Picture p = draw(s, 1920, 1080);
      int specks = 0;
      for (int32_t y = 1; y + 1 < p.height; ++y) {
        for (int32_t x = 1; x + 1 < p.width; ++x) {
          // Fully covered, yet its four neighbours are at most half covered.
          specks += p.at(x, y)[3] == 255 && p.at(x - 1, y)[3] < 128 && p.at(x + 1, y)[3] < 128 &&
                    p.at(x, y - 1)[3] < 128 && p.at(x, y + 1)[3] < 128;
        }
      }
      EXPECT_GT(litCount(p), 5000) << "profile " << shape << " at " << corners;
      EXPECT_EQ(specks, 0) << "profile " << shape << " at " << corners;
    }
  }
}

// Pieces of at least half-covered pixels, 4-connected.
int pieceCount(const Picture& p) {
  std::vector<char> seen(static_cast<size_t>(p.width) * static_cast<size_t>(p.height), 0);
  std::vector<std::array<int32_t, 2>> stack;
  int pieces = 0;
  const auto solid = [&p](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < p.width && y < p.height && p.at(x, y)[3] >= 128; };
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      if (!solid(x, y) || seen[static_cast<size_t>(y) * p.width + x]) continue;
      ++pieces;
      stack.push_back({x, y});
      while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        stack.pop_back();
        if (!solid(cx, cy) || seen[static_cast<size_t>(cy) * p.width + cx]) continue;
        seen[static_cast<size_t>(cy) * p.width + cx] = 1;
        stack.push_back({cx + 1, cy});
        stack.push_back({cx - 1, cy});
        stack.push_back({cx, cy + 1});
        stack.push_back({cx, cy - 1});
      }
    }
  }
  return pieces;
}

TEST_F(PolygonTest, ThinShapesStayInOnePieceAtTheDefaultCorners) {
  // Filled, no lines: a bite wider than the shape at that point would cut it in two. (A notch or
  // a step, twice as deep as it is wide, may leave less than half a pixel of a thin shape.)
  for (const char* name : {"crescent", "comb"}) {
    Scene s = onLayout(name, name, true);
    s.thickness = 0;
    s.fill = 1;
    s.fillOpacity = 1;
    for (int shape = 0; shape < 3; ++shape) {
      s.cornerShape = static_cast<float>(shape);
      const Picture p = draw(s, 2 * kLayoutWidth, 2 * kLayoutHeight);
      EXPECT_EQ(pieceCount(p), 1) << name << ", profile " << shape;
    }
  }
}

}  // namespace
}  // namespace rig
