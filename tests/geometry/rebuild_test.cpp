// The rebuild on the CPU side: no GL context, so nothing is uploaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/slice_geom.h"
#include "geometry/slice_order.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Box {
  float cx, cy, ax, ay, hw, hh;
};

void expectBox(const BoxInstance& b, const Box& e, size_t index, const std::string& what) {
  EXPECT_NEAR(b.centerX, e.cx, 1e-3) << what;
  EXPECT_NEAR(b.centerY, e.cy, 1e-3) << what;
  EXPECT_NEAR(b.axisX, e.ax, 1e-5) << what;
  EXPECT_NEAR(b.axisY, e.ay, 1e-5) << what;
  EXPECT_NEAR(b.halfWidth, e.hw, 1e-3) << what;
  EXPECT_NEAR(b.halfHeight, e.hh, 1e-3) << what;
  EXPECT_EQ(b.boxIndex, static_cast<float>(index)) << what;
}

SliceRequest request(SliceMode mode, int32_t w, int32_t h) {
  SliceRequest r;
  r.mode = static_cast<int32_t>(mode);
  r.viewportWidth = w;
  r.viewportHeight = h;
  r.gridColumns = 4;
  r.gridRows = 2;
  return r;
}

fx::Slice slice(std::vector<float> points, bool isRect, const std::string& name = "s") {
  fx::Slice s;
  s.name = name;
  s.points = std::move(points);
  s.isRect = isRect;
  return s;
}

// Corners of a w by h rectangle turned by `degrees` about (cx, cy), in composition pixels (y
// down), listed clockwise on screen from the top left.
std::vector<float> turnedRect(float cx, float cy, float w, float h, double degrees) {
  const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
  const double local[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  std::vector<float> p;
  for (const auto& l : local) {
    p.push_back(static_cast<float>(cx + l[0] * c - l[1] * s));
    p.push_back(static_cast<float>(cy + l[0] * s + l[1] * c));
  }
  return p;
}

// The outline with its first point repeated at the end, moved by (dx, dy).
std::vector<float> withRepeat(std::vector<float> p, float dx, float dy) {
  p.push_back(p[0] + dx);
  p.push_back(p[1] + dy);
  return p;
}

fx::SliceSet compSet(std::vector<fx::Slice> slices, float w = 1920, float h = 1080) {
  fx::SliceSet set;
  set.compWidth = w;
  set.compHeight = h;
  set.slices = std::move(slices);
  set.generation = 2;
  return set;
}

TEST(Rebuild, FullFrameAndGrid) {
  fx::SliceGeom geom;
  geom.rebuild(request(SliceMode::FullFrame, 1920, 1080), nullptr);
  ASSERT_EQ(geom.boxList().size(), 1u);
  expectBox(geom.boxList()[0], {960, 540, 1, 0, 960, 540}, 0, "full frame");

  SliceRequest grid = request(SliceMode::Grid, 800, 600);
  grid.gridColumns = 2;
  grid.gridRows = 2;
  geom.rebuild(grid, nullptr);
  const Box cells[] = {{200, 450, 1, 0, 200, 150}, {600, 450, 1, 0, 200, 150},
                       {200, 150, 1, 0, 200, 150}, {600, 150, 1, 0, 200, 150}};
  ASSERT_EQ(geom.boxList().size(), 4u);
  for (size_t i = 0; i < 4; ++i) expectBox(geom.boxList()[i], cells[i], i, "grid cell " + std::to_string(i));
}

// Tiles cost vertex work whether dropped or not: a layout of many small boxes must not turn into
// more tiles than the budget, and a layout of a few large ones keeps the finest tiles.
TEST(Rebuild, TilesStayWithinTheirBudget) {
  struct Case {
    const char* what;
    int32_t columns;
    int32_t rows;
    bool whole;
    float widthAbove;  // tile widths in pixels, above and at most
    float widthAtMost;
  };
  const Case cases[] = {
      {"full frame: no more than 64 tiles a side", 1, 1, false, 16, 1920.0f / 64},
      {"4x2 grid: the finest tiles", 4, 2, false, 0, 16},
      {"8x8 grid: coarser tiles", 8, 8, false, 16, 1920},
      {"16x16 grid: whole boxes", 16, 16, true, 0, 0},
      {"32x32 grid: whole boxes", 32, 32, true, 0, 0},
  };
  for (const Case& c : cases) {
    SliceRequest r = request(SliceMode::Grid, 1920, 1080);
    r.gridColumns = c.columns;
    r.gridRows = c.rows;
    fx::SliceGeom geom;
    geom.rebuild(r, nullptr);
    const std::vector<BoxInstance>& boxes = geom.boxList();
    const std::vector<fx::TileInstance>& tiles = geom.tileList();
    ASSERT_EQ(boxes.size(), static_cast<size_t>(c.columns * c.rows)) << c.what;
    if (c.whole) {
      ASSERT_EQ(tiles.size(), boxes.size()) << c.what;
      for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].columns, 0.0f) << c.what;
        EXPECT_EQ(std::memcmp(&tiles[i].box, &boxes[i], sizeof(BoxInstance)), 0) << c.what << " box " << i;
      }
      continue;
    }
    EXPECT_LE(tiles.size(), fx::kTileBudget) << c.what;
    // Box after box, each split into its columns and rows plus the margins around them.
    size_t at = 0;
    const float margins = 2.0f * fx::kMarginTiles;
    for (size_t b = 0; b < boxes.size(); ++b) {
      ASSERT_LT(at, tiles.size()) << c.what;
      const fx::TileInstance& t = tiles[at];
      ASSERT_GE(t.columns, 1.0f) << c.what;
      ASSERT_GE(t.rows, 1.0f) << c.what;
      const float width = 2.0f * boxes[b].halfWidth / t.columns;
      EXPECT_GT(width, c.widthAbove) << c.what;
      EXPECT_LE(width, c.widthAtMost) << c.what;
      const size_t count = static_cast<size_t>((t.columns + margins) * (t.rows + margins));
      for (size_t k = 0; k < count; ++k) {
        ASSERT_EQ(std::memcmp(&tiles[at + k].box, &boxes[b], sizeof(BoxInstance)), 0) << c.what << " box " << b;
      }
      at += count;
    }
    EXPECT_EQ(at, tiles.size()) << c.what;
  }
}

TEST(Rebuild, EveryPathWithoutUsableSlicesDrawsTheFullFrame) {
  const fx::SliceSet empty = compSet({});
  const fx::SliceSet tiny = compSet({slice({0, 0, 1, 0, 1, 1, 0, 1}, true),   // 0.25 px² in 960x540
                                     slice({5, 5, 6, 5, 5.5f, 6}, false)});
  const fx::SliceSet normal = compSet({slice({0, 0, 100, 0, 100, 100, 0, 100}, true, "left")});
  struct Case {
    const char* what;
    int32_t mode;
    const fx::SliceSet* set;
    const char* filter;
  };
  const Case cases[] = {
      {"no set", 0, nullptr, ""},
      {"no slices", 0, &empty, ""},
      {"nothing selected", 0, &normal, "right"},
      {"every slice too small", 0, &tiny, ""},
      {"full frame mode with slices", 2, &normal, ""},
      {"unknown mode", 7, &normal, ""},
      {"negative mode", -1, &normal, ""},
  };
  for (const Case& c : cases) {
    fx::SliceGeom geom;
    SliceRequest r = request(SliceMode::AdvancedOutput, 960, 540);
    r.mode = c.mode;
    r.nameFilter = c.filter;
    geom.rebuild(r, c.set);
    ASSERT_EQ(geom.boxList().size(), 1u) << c.what;
    expectBox(geom.boxList()[0], {480, 270, 1, 0, 480, 270}, 0, c.what);
  }
}

TEST(Rebuild, SlicesBecomeBoxes) {
  const float k = std::sqrt(3.0f) / 2;  // cos 30°
  // A 400 by 200 rectangle turned by 30° about (800, 500); on screen, y down, it turns clockwise,
  // so in output pixels its first side points down to the right.
  const std::vector<float> turned = turnedRect(800, 500, 400, 200, 30);
  struct Case {
    const char* what;
    fx::Slice slice;
    int32_t w, h;
    Box box;
  };
  const float px = 400 * k, py = 400 * 0.5f * 0.5f;  // first side mapped into 1920 by 540
  const float qx = -200 * 0.5f, qy = -200 * k * 0.5f;  // second side mapped likewise
  const Case cases[] = {
      {"turned rect, same aspect", slice(turned, true), 960, 540, {400, 290, k, -0.5f, 100, 50}},
      {"turned rect, other aspect: a parallelogram", slice(turned, true), 1920, 540,
       {800, 290, px / std::hypot(px, py), -py / std::hypot(px, py), std::hypot(px, py) / 2,
        std::hypot(qx, qy) / 2}},
      {"turned, not flagged: bounds", slice(turned, false), 960, 540,
       {400, 290, 1, 0, (200 * k + 100 * 0.5f) / 2, (200 * 0.5f + 100 * k) / 2}},
      {"four points, not a rect", slice({0, 0, 200, 100, 200, 300, 0, 200}, false), 1920, 1080,
       {100, 930, 1, 0, 100, 150}},
      {"five points", slice({100, 100, 300, 100, 400, 300, 200, 500, 0, 300}, false), 1920, 1080,
       {200, 780, 1, 0, 200, 200}},
      // A repeated start within 0.05 px is dropped, leaving the rectangle.
      {"closing repeat", slice(withRepeat(turned, 0.02f, 0.04f), true), 960, 540, {400, 290, k, -0.5f, 100, 50}},
      // Two corners 0.04 px apart in the output: three vertices left, fitted by their bounds.
      {"flagged rect losing a corner", slice({0, 0, 3.84f, 0, 960, 1080, 0, 1080}, true), 20, 10,
       {5, 5, 1, 0, 5, 5}},
  };
  for (const Case& c : cases) {
    fx::SliceGeom geom;
    const fx::SliceSet set = compSet({c.slice});
    geom.rebuild(request(SliceMode::AdvancedOutput, c.w, c.h), &set);
    ASSERT_EQ(geom.boxList().size(), 1u) << c.what;
    expectBox(geom.boxList()[0], c.box, 0, c.what);
  }
}

TEST(Rebuild, DroppedSlicesKeepTheOthersInOrder) {
  const fx::SliceSet set = compSet({
      slice({0, 0, 100, 0, 100, 100, 0, 100}, true, "a"),
      slice({0, 0, 0.02f, 0, 0.02f, 500, 0, 500}, true, "thin: two vertices left"),
      slice({0, 0, 1, 0, 1, 1}, false, "tiny"),
      slice({200, 0, 300, 0, 300, 100, 200, 100}, true, "b"),
      slice({0, 0, 100, 0, 200, 0}, false, "flat"),
  });
  fx::SliceGeom geom;
  geom.rebuild(request(SliceMode::AdvancedOutput, 1920, 1080), &set);
  ASSERT_EQ(geom.boxList().size(), 2u);
  expectBox(geom.boxList()[0], {50, 1030, 1, 0, 50, 50}, 0, "a");
  expectBox(geom.boxList()[1], {250, 1030, 1, 0, 50, 50}, 1, "b");
}

TEST(Rebuild, TakesTheFirst1024UsableSlices) {
  std::vector<fx::Slice> slices;
  for (int i = 0; i < 1500; ++i) {
    const float x = static_cast<float>(i % 100) * 19, y = static_cast<float>(i / 100) * 70;
    if (i % 3 == 0) slices.push_back(slice({x, y, x + 1, y, x, y + 1}, false));  // under 1 px²: dropped
    slices.push_back(slice({x, y, x + 10, y, x + 10, y + 10, x, y + 10}, i % 2 == 0));
  }
  const fx::SliceSet set = compSet(slices);
  fx::SliceGeom geom;
  geom.rebuild(request(SliceMode::AdvancedOutput, 1920, 1080), &set);
  ASSERT_EQ(geom.boxList().size(), 1024u);
  for (size_t i = 0; i < 1024; ++i) {
    const float x = static_cast<float>(i % 100) * 19, y = static_cast<float>(i / 100) * 70;
    expectBox(geom.boxList()[i], {x + 5, 1080 - y - 5, 1, 0, 5, 5}, i, "box " + std::to_string(i));
  }
}

TEST(Rebuild, GridKeepsTheFirst1024Cells) {
  fx::SliceGeom geom;
  SliceRequest r = request(SliceMode::Grid, 640, 640);
  r.gridColumns = 64;
  r.gridRows = 64;
  geom.rebuild(r, nullptr);
  ASSERT_EQ(geom.boxList().size(), 1024u);
  expectBox(geom.boxList()[1023], {635, 640 - 155, 1, 0, 5, 5}, 1023, "last cell");
}

}  // namespace

// A triangle, an L with one concave vertex, and a rectangle in composition pixels (y down).
fx::SliceSet polygonSet() {
  return compSet({slice(turnedRect(300, 300, 200, 100, 30), true, "rect"),
                  slice({100, 100, 400, 100, 100, 500}, false, "triangle"),
                  slice({1000, 100, 1600, 100, 1600, 400, 1300, 400, 1300, 900, 1000, 900}, false, "L")});
}

TEST(Rebuild, ShapeModeKeepsEachPolygonOutlineForTheShader) {
  const fx::SliceSet set = polygonSet();
  SliceRequest r = request(SliceMode::AdvancedOutput, 1920, 1080);
  fx::SliceGeom boxMode;
  boxMode.rebuild(r, &set);
  EXPECT_EQ(boxMode.polygonCount(), 0);
  EXPECT_TRUE(boxMode.polygonTexels().empty());

  r.polygonShapes = 1;
  fx::SliceGeom shapeMode;
  shapeMode.rebuild(r, &set);
  // The same boxes: the quads stay the boxes around the slices.
  ASSERT_EQ(shapeMode.boxList().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const BoxInstance& a = boxMode.boxList()[i];
    const BoxInstance& b = shapeMode.boxList()[i];
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "box " << i;
  }
  ASSERT_EQ(shapeMode.polygonCount(), 2);
  const std::vector<float>& t = shapeMode.polygonTexels();
  // The directory, then each polygon's points and its count + 1 lengths along the outline.
  ASSERT_EQ(t.size(), (3u + (3u + 4u) + (6u + 7u)) * 4u);
  // Directory: the rectangle stays a box, then (first texel, count) of each polygon.
  const float directory[3][2] = {{0, 0}, {3, 3}, {10, 6}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t[i * 4], directory[i][0]) << "box " << i;
    EXPECT_EQ(t[i * 4 + 1], directory[i][1]) << "box " << i;
  }
  // Points in output pixels (y up), half the shorter edge, and the distance to the nearest edge
  // that is not the vertex's own: the triangle's heights, 240 over the hypotenuse of a 300, 400,
  // 500 triangle.
  const float triangle[3][4] = {{100, 980, 150, 240}, {400, 980, 150, 300}, {100, 580, 200, 400}};
  for (size_t i = 0; i < 3; ++i) {
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(t[(3 + i) * 4 + k], triangle[i][k], 1e-3) << "triangle " << i << "." << k;
  }
  // The L's arms are 300 wide; the fourth vertex, (1300, 400), is concave and not cut, and is the
  // nearest point of another edge to the first, 300 across and 300 down.
  const float clearance[6] = {424.26407f, 300, 300, 0, 300, 300};
  const float reach[6] = {300, 150, 150, 150, 150, 150};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(t[(10 + i) * 4 + 2], reach[i], 1e-3) << "L " << i;
    EXPECT_NEAR(t[(10 + i) * 4 + 3], clearance[i], 1e-3) << "L " << i;
  }
  // The largest circles inside: the triangle's incircle, (300 + 400 - 500) / 2, and in the L the
  // one touching two outer sides and the concave vertex, r = (300 - r) sqrt 2.
  EXPECT_NEAR(t[1 * 4 + 2], 100.0f, 0.25f);
  EXPECT_NEAR(t[2 * 4 + 2], 300.0 * std::sqrt(2.0) / (1.0 + std::sqrt(2.0)), 0.25f);
}

TEST(Rebuild, ShapeModeLeavesWhatItCannotDrawAsBoxes) {
  std::vector<float> many;
  for (int i = 0; i < 300; ++i) {
    const double a = 2 * kPi * i / 300;
    many.push_back(static_cast<float>(500 + 300 * std::cos(a)));
    many.push_back(static_cast<float>(500 + 300 * std::sin(a)));
  }
  // Vertices where the outline turns by 5 degrees stay uncut, by 20 degrees they are cut.
  std::vector<float> bends = {0, 0, 1000, 0};
  const double turns[2] = {5, 20};
  double heading = 0, x = 1000, y = 0;
  for (double turn : turns) {
    heading += turn * kPi / 180;
    x += 500 * std::cos(heading);
    y += 500 * std::sin(heading);
    bends.push_back(static_cast<float>(x));
    bends.push_back(static_cast<float>(y));
  }
  bends.push_back(0);
  bends.push_back(800);
  fx::SliceGeom geom;
  SliceRequest r = request(SliceMode::AdvancedOutput, 1920, 1080);
  r.polygonShapes = 1;
  fx::SliceSet set = compSet({slice(many, false, "too many points"), slice(bends, false, "bends")}, 1920, 1080);
  geom.rebuild(r, &set);
  ASSERT_EQ(geom.boxList().size(), 2u);
  ASSERT_EQ(geom.polygonCount(), 1);
  const std::vector<float>& t = geom.polygonTexels();
  EXPECT_EQ(t[1], 0.0f) << "more points than the reader keeps: a box";
  EXPECT_EQ(t[4], 2.0f);
  EXPECT_EQ(t[5], 5.0f);
  // The y flip turns the outline the other way round; the cut flags do not care.
  EXPECT_EQ(t[(2 + 1) * 4 + 3], 0.0f) << "5 degrees";
  EXPECT_GT(t[(2 + 2) * 4 + 3], 0.0f) << "20 degrees";
}

namespace {

// The texels of the one polygon of a slice drawn as its shape on a 1920 x 1080 output whose
// composition is the same size (so y only flips).
std::vector<float> shapeTexels(const std::vector<float>& points) {
  const fx::SliceSet set = compSet({slice(points, false)});
  SliceRequest r = request(SliceMode::AdvancedOutput, 1920, 1080);
  r.polygonShapes = 1;
  fx::SliceGeom geom;
  geom.rebuild(r, &set);
  if (geom.polygonCount() != 1) return {};
  const std::vector<float>& t = geom.polygonTexels();
  return std::vector<float>(t.begin() + 4, t.end());
}

}  // namespace

TEST(Rebuild, SelfCrossingOutlinesAreKeptWithEveryLoopCutAsAShape) {
  // A bow tie whose loops cancel in the signed area, and a figure eight whose small loop turns
  // the other way round from its large one.
  const std::vector<float> bowTie = {300, 200, 1300, 1000, 1300, 200, 300, 1000};
  const std::vector<float> figureEight = {200, 600, 500, 900, 1000, 150, 1450, 600, 1000, 1050, 500, 300};
  for (int32_t shapes : {0, 1}) {
    for (const auto* points : {&bowTie, &figureEight}) {
      const fx::SliceSet set = compSet({slice(*points, false)});
      SliceRequest r = request(SliceMode::AdvancedOutput, 1920, 1080);
      r.polygonShapes = shapes;
      fx::SliceGeom geom;
      geom.rebuild(r, &set);
      ASSERT_EQ(geom.boxList().size(), 1u);
      // The box around the outline, not the full frame drawn in place of a dropped slice.
      EXPECT_LT(geom.boxList()[0].halfWidth, 700.0f) << "mode " << shapes;
    }
  }
  // Every point of both outlines is a loop's tip, turning by 10 to 170 degrees into its loop.
  for (const auto* points : {&bowTie, &figureEight}) {
    const std::vector<float> t = shapeTexels(*points);
    const size_t n = points->size() / 2;
    ASSERT_EQ(t.size(), (2 * n + 1) * 4);
    for (size_t i = 0; i < n; ++i) EXPECT_GT(t[i * 4 + 3], 100.0f) << "point " << i;
  }
}

TEST(Rebuild, CutsStopShortOfOtherEdges) {
  // A comb (y down): two prongs 220 and 180 wide, 600 long, with a slot 40 wide between them
  // that opens at the bottom. The prongs' inner tips are 40 from the other prong, far nearer than
  // half their edges.
  const std::vector<float> comb = {100, 100, 540, 100, 540, 900, 320, 900, 320, 300, 280, 300, 280, 900, 100, 900};
  const std::vector<float> t = shapeTexels(comb);
  ASSERT_EQ(t.size(), (8u + 9u) * 4u);
  struct Case {
    size_t point;
    float halfEdge;
    float clearance;  // 0: not cut
  };
  const Case cases[] = {
      {2, 110, 220},  // the outer tip of the right prong: the slot's wall is 220 away
      {3, 110, 40},
      {4, 20, 0},  // the slot's closed end turns inwards
      {5, 20, 0},
      {6, 90, 40},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(t[c.point * 4 + 2], c.halfEdge, 1e-3) << "point " << c.point;
    EXPECT_NEAR(t[c.point * 4 + 3], c.clearance, 1e-3) << "point " << c.point;
  }
}

TEST(Rebuild, StrayPointsDoNotShortenACut) {
  // A quadrilateral, then the same with a point 0.4 px beside a corner and with a point halfway
  // along an edge: the shader gets the same outline and the same cuts.
  const std::vector<float> plain = {100, 100, 900, 160, 860, 700, 160, 640};
  const struct {
    const char* what;
    std::vector<float> points;
  } cases[] = {
      {"0.4 px after a corner", {100, 100, 100.4f, 100, 900, 160, 860, 700, 160, 640}},
      {"0.4 px before a corner", {100, 100, 900, 160, 860, 700, 160, 640, 100, 100.4f}},
      {"halfway along an edge", {100, 100, 900, 160, 880, 430, 860, 700, 160, 640}},
  };
  const std::vector<float> expected = shapeTexels(plain);
  ASSERT_EQ(expected.size(), (4u + 5u) * 4u);
  for (const auto& c : cases) EXPECT_EQ(shapeTexels(c.points), expected) << c.what;
}

TEST(Rebuild, PolygonsCarryTheirLengthsAndTurnForTheMarquee) {
  // A right triangle (y down) of sides 300, 400 and 500 from its right angle, clockwise on the
  // output and the other way round, and the same square corner at the first point of both.
  const double rightAngle = 150.0;  // the longest cut there: half the shorter edge
  const struct {
    const char* what;
    std::vector<float> points;
    float turn;
    float lengths[4];
    double secondChord;  // what a chamfer at the second point loses per unit of share
  } cases[] = {
      // The second point turns by the angle whose tangent is 4 / 3 and is cut by up to 150; its
      // chord is 2 sin of half that angle, 2 / sqrt 5, per unit of cut.
      {"clockwise", {100, 100, 400, 100, 100, 500}, 1.0f, {0, 300, 800, 1200}, 150.0 * (2.0 - 2.0 / std::sqrt(5.0))},
      // Here the angle whose tangent is 3 / 4, cut by up to 200; half its sine is 1 / sqrt 10.
      {"counter-clockwise", {100, 100, 100, 500, 400, 100}, -1.0f, {0, 400, 900, 1200}, 200.0 * (2.0 - 2.0 / std::sqrt(10.0))},
  };
  for (const auto& c : cases) {
    const fx::SliceSet set = compSet({slice(c.points, false)});
    SliceRequest r = request(SliceMode::AdvancedOutput, 1920, 1080);
    r.polygonShapes = 1;
    fx::SliceGeom geom;
    geom.rebuild(r, &set);
    ASSERT_EQ(geom.polygonCount(), 1) << c.what;
    const std::vector<float>& t = geom.polygonTexels();
    ASSERT_EQ(t.size(), (1u + 3u + 4u) * 4u) << c.what;
    EXPECT_EQ(t[3], c.turn) << c.what;
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(t[(4 + k) * 4], c.lengths[k], 1e-3) << c.what << " " << k;
    // A square corner cut by c loses 2c for an arc of c pi / 2 about it or tangent to its edges,
    // or for a chord of c sqrt 2.
    const double perShare[3] = {rightAngle * (2.0 - kPi / 2.0), rightAngle * (2.0 - kPi / 2.0),
                                rightAngle * (2.0 - std::sqrt(2.0))};
    for (size_t p = 0; p < 3; ++p) {
      EXPECT_EQ(t[4 * 4 + 1 + p], 0.0f) << c.what << " profile " << p;
      EXPECT_NEAR(t[5 * 4 + 1 + p], perShare[p], 1e-3) << c.what << " profile " << p;
      // Every corner of the triangle is cut, so the sums only grow.
      EXPECT_GT(t[7 * 4 + 1 + p], t[6 * 4 + 1 + p]) << c.what << " profile " << p;
      EXPECT_GT(t[6 * 4 + 1 + p], t[5 * 4 + 1 + p]) << c.what << " profile " << p;
    }
    EXPECT_NEAR(t[6 * 4 + 3] - t[5 * 4 + 3], c.secondChord, 1e-3) << c.what;
  }
}

TEST(Rebuild, AreaByTheEvenOddRule) {
  std::vector<double> rows, crossings;
  const struct {
    const char* what;
    std::vector<Vec2> outline;
    double area;
  } cases[] = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100},
      {"bow tie: two triangles of 10 x 5", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 50},
      {"a square traced twice fills nothing", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0},
      {"a line", {{0, 0}, {10, 10}, {5, 5}}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(fx::evenOddArea(c.outline.data(), c.outline.size(), rows, crossings), c.area, 1e-9) << c.what;
  }
}

namespace {

// A 100 by 100 square with its top left at (x, y), composition pixels.
fx::Slice square(float x, float y, const std::string& name) {
  return slice({x, y, x + 100, y, x + 100, y + 100, x, y + 100}, true, name);
}

std::vector<int> places(const fx::SliceGeom& geom) {
  std::vector<int> out;
  for (float r : geom.rankList()) out.push_back(static_cast<int>(r));
  return out;
}

}  // namespace

TEST(Rebuild, PlacesEveryBoxInTheSliceOrder) {
  // Layout order on purpose unlike any position order; "b" and "c" share a column, "a" and "d"
  // a row, and boxes that tie share a place.
  const fx::SliceSet set = compSet({
      square(900, 0, "a"),      // centre (950, 1030) in output pixels, 1920 x 1080
      square(200, 600, "b"),    // (250, 430)
      square(200, 300, "c"),    // (250, 730)
      square(1500, 0, "d"),     // (1550, 1030)
      square(910, 490, "mid"),  // (960, 540): the frame's centre
  });
  struct Case {
    SliceOrder order;
    std::vector<int> places;  // per slice in layout order
    int count;                // of places
  };
  const Case cases[] = {
      {SliceOrder::Layout, {0, 1, 2, 3, 4}, 5},
      {SliceOrder::LeftToRight, {1, 0, 0, 3, 2}, 4},
      {SliceOrder::RightToLeft, {2, 3, 3, 0, 1}, 4},
      {SliceOrder::TopToBottom, {0, 3, 1, 0, 2}, 4},
      {SliceOrder::BottomToTop, {3, 0, 2, 3, 1}, 4},
      // Distances from the centre: a 490.1, b 718.5, c 735.0, d 767.0.
      {SliceOrder::FromCentre, {1, 2, 3, 4, 0}, 5},
      {static_cast<SliceOrder>(7), {0, 1, 2, 3, 4}, 5},
      {static_cast<SliceOrder>(-1), {0, 1, 2, 3, 4}, 5},
  };
  for (const Case& c : cases) {
    SliceRequest r = request(SliceMode::AdvancedOutput, 1920, 1080);
    r.sliceOrder = static_cast<int32_t>(c.order);
    fx::SliceGeom geom;
    geom.rebuild(r, &set);
    EXPECT_EQ(places(geom), c.places) << "order " << r.sliceOrder;
    EXPECT_EQ(geom.placeCount(), c.count) << "order " << r.sliceOrder;
  }
}

TEST(Rebuild, RandomOrderIsAShuffleOfTheLayoutAlone) {
  std::vector<fx::Slice> slices;
  for (int i = 0; i < 12; ++i) slices.push_back(square(150.0f * i, 40.0f * i, "s" + std::to_string(i)));
  const fx::SliceSet set = compSet(slices);
  SliceRequest r = request(SliceMode::AdvancedOutput, 1920, 1080);
  r.sliceOrder = static_cast<int32_t>(SliceOrder::Random);
  const auto shuffle = [&](const fx::SliceSet& s, const SliceRequest& q) {
    fx::SliceGeom geom;
    geom.rebuild(q, &s);
    return places(geom);
  };
  const std::vector<int> first = shuffle(set, r);
  std::vector<int> sorted = first;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], i) << "every place once";
  EXPECT_NE(first, places([&] {
              fx::SliceGeom g;
              g.rebuild(request(SliceMode::AdvancedOutput, 1920, 1080), &set);
              return g;
            }()))
      << "a shuffle, not the layout order";

  // Another generation of the same file, another output size: the same shuffle.
  fx::SliceSet reloaded = set;
  reloaded.generation = 9;
  SliceRequest resized = r;
  resized.viewportWidth = 1280;
  resized.viewportHeight = 720;
  EXPECT_EQ(shuffle(reloaded, resized), first);

  // A renamed or moved slice is another layout.
  fx::SliceSet renamed = set;
  renamed.slices[5].name = "s5 renamed";
  EXPECT_NE(shuffle(renamed, r), first);
  fx::SliceSet moved = set;
  moved.slices[5].points[0] += 1.0f;
  EXPECT_NE(shuffle(moved, r), first);

  // A grid shuffles by its cells and keeps that shuffle at any size.
  SliceRequest grid = request(SliceMode::Grid, 800, 600);
  grid.gridColumns = 4;
  grid.gridRows = 3;
  grid.sliceOrder = r.sliceOrder;
  SliceRequest bigger = grid;
  bigger.viewportWidth = 1920;
  bigger.viewportHeight = 1080;
  const std::vector<int> cells = shuffle(set, grid);
  EXPECT_EQ(shuffle(set, bigger), cells);
  std::vector<int> identity(12);
  for (int i = 0; i < 12; ++i) identity[static_cast<size_t>(i)] = i;
  EXPECT_NE(cells, identity);
}

TEST(Rebuild, MirroredSlicesTieWhateverTheRoundingOfTheirCorners) {
  // Mirrored about the frame's centre in a 900 x 900 composition on a 100 x 100 output: the thirds
  // of a pixel round apart in single precision, but the slices stand alike and share one place.
  struct Case {
    SliceOrder order;
    std::vector<fx::Slice> slices;
  };
  const fx::Slice top = slice({100, 100, 200, 100, 200, 200, 100, 200}, true, "top left");
  const fx::Slice bottom = slice({100, 700, 200, 700, 200, 800, 100, 800}, true, "bottom left");
  const fx::Slice right = slice({700, 100, 800, 100, 800, 200, 700, 200}, true, "top right");
  const Case cases[] = {
      {SliceOrder::FromCentre, {top, bottom}},
      {SliceOrder::FromCentre, {bottom, top}},
      {SliceOrder::TopToBottom, {top, right}},
      {SliceOrder::TopToBottom, {right, top}},
      {SliceOrder::BottomToTop, {top, right}},
      {SliceOrder::BottomToTop, {right, top}},
  };
  for (const Case& c : cases) {
    const fx::SliceSet set = compSet(c.slices, 900, 900);
    SliceRequest r = request(SliceMode::AdvancedOutput, 100, 100);
    r.sliceOrder = static_cast<int32_t>(c.order);
    fx::SliceGeom geom;
    geom.rebuild(r, &set);
    EXPECT_EQ(places(geom), (std::vector<int>{0, 0})) << c.slices[0].name << " first, order " << r.sliceOrder;
    EXPECT_EQ(geom.placeCount(), 1) << c.slices[0].name << " first, order " << r.sliceOrder;
  }
}

// With a reach, each outline's edges are sorted into bins: for points all over the frame, the
// bin holds every edge within the reach of the point (plus the vertex's cut), and the inside state
// at the bin's known point, with the crossings of the way from there by the bin's edges alone,
// gives the even-odd state of the whole outline. Bow tie and figure eight cross themselves; the
// star has 256 points with edges of every direction.
TEST(Rebuild, OutlineBinsHoldEveryEdgeInReachAndTheInsideState) {
  std::vector<float> star;
  for (int i = 0; i < 256; ++i) {
    const double a = 2 * kPi * i / 256;
    const double r = i % 2 ? 250 : 420;
    star.push_back(static_cast<float>(960 + r * std::cos(a)));
    star.push_back(static_cast<float>(540 + r * std::sin(a)));
  }
  const std::vector<float> bowTie = {300, 200, 1300, 1000, 1300, 200, 300, 1000};
  const std::vector<float> figureEight = {200, 600, 500, 900, 1000, 150, 1450, 600, 1000, 1050, 500, 300};
  const float reach = 24.0f;
  for (const std::vector<float>* points : {static_cast<const std::vector<float>*>(&star), &bowTie, &figureEight}) {
    SCOPED_TRACE(points->size() / 2);
    const fx::SliceSet set = compSet({slice(*points, false)});
    SliceRequest r = request(SliceMode::AdvancedOutput, 1920, 1080);
    r.polygonShapes = 1;
    r.polygonReach = reach;
    fx::SliceGeom geom;
    geom.rebuild(r, &set);
    ASSERT_EQ(geom.polygonCount(), 1);
    const std::vector<float>& t = geom.polygonTexels();
    const auto texel = [&](size_t i) { return &t[i * 4]; };
    const size_t first = static_cast<size_t>(texel(0)[0]);
    const size_t n = static_cast<size_t>(texel(0)[1]);
    // The directory's fourth value is the turn's sign times one more than the bins' texel.
    const size_t bins = static_cast<size_t>(std::fabs(texel(0)[3])) - 1;
    ASSERT_GT(bins, 0u) << "no bins";
    const float* grid = texel(bins);
    const float* sorted = texel(bins + 1);
    EXPECT_EQ(sorted[1], reach);
    const auto point = [&](size_t k) { return texel(first + k % n); };
    // Whether edge k crosses the segment from p to q, half-open at the vertices.
    const auto crosses = [&](size_t k, double px, double py, double qx, double qy) {
      const float* a = point(k);
      const float* b = point(k + 1);
      const auto side = [&](const float* v) { return (qx - px) * (v[1] - py) - (qy - py) * (v[0] - px) > 0; };
      if (side(a) == side(b)) return false;
      const double ex = b[0] - a[0], ey = b[1] - a[1];
      return (ex * (py - a[1]) - ey * (px - a[0]) > 0) != (ex * (qy - a[1]) - ey * (qx - a[0]) > 0);
    };
    const auto evenOdd = [&](double x, double y) {
      bool in = false;
      for (size_t k = 0; k < n; ++k) {
        const float* a = point(k);
        const float* b = point(k + 1);
        if ((a[1] > y) != (b[1] > y) && x < a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1])) in = !in;
      }
      return in;
    };
    const auto distance = [&](size_t k, double x, double y) {
      const float* a = point(k);
      const float* b = point(k + 1);
      const double ex = b[0] - a[0], ey = b[1] - a[1];
      const double u = std::clamp(((x - a[0]) * ex + (y - a[1]) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
      return std::hypot(x - a[0] - u * ex, y - a[1] - u * ey);
    };
    int checked = 0;
    for (double y = 0.5; y < 1080; y += 7.3) {
      for (double x = 0.5; x < 1920; x += 7.9) {
        const int col = static_cast<int>(std::floor((x - grid[0]) / grid[2]));
        const int row = static_cast<int>(std::floor((y - grid[1]) / grid[2]));
        const bool outside =
            col < 0 || row < 0 || col >= static_cast<int>(grid[3]) || row >= static_cast<int>(sorted[0]);
        std::vector<size_t> list;
        bool in = false;
        if (!outside) {
          const size_t at = bins + 2 + static_cast<size_t>(row) * static_cast<size_t>(grid[3]) + static_cast<size_t>(col);
          const float* bin = texel(at);
          in = bin[0] < 0;
          const size_t start = static_cast<size_t>(sorted[2]) * 4 + static_cast<size_t>(std::fabs(bin[0])) - 1;
          for (size_t j = 0; j < static_cast<size_t>(bin[1]); ++j) list.push_back(static_cast<size_t>(t[start + j]));
          for (const size_t k : list) in = in != crosses(k, x, y, bin[2], bin[3]);
        }
        ASSERT_EQ(in, evenOdd(x, y)) << "at " << x << "," << y;
        for (size_t k = 0; k < n; ++k) {
          const float* v = point(k);
          const double cut = v[3] > 0 ? std::min(2.0 * v[2], static_cast<double>(v[3])) : 0.0;
          if (distance(k, x, y) <= reach + cut) {
            ASSERT_NE(std::find(list.begin(), list.end(), k), list.end()) << "edge " << k << " at " << x << "," << y;
          }
        }
        ++checked;
      }
    }
    EXPECT_GT(checked, 10000);
  }
}
