/*
 * Checks the steps that turn a slice set or a grid request into outlines in output pixels, before
 * boxes are fitted to them. The name filter is cut into tokens; these, the enabled flag, the
 * screen and a range of positions pick slice indices, and a picked slice's points are stretched to
 * the output with y turned upwards. Grid and full-frame outlines come from the requested sizes
 * alone, with corners clockwise from the top left. Where a function fills a caller's list, a list
 * with old contents is passed to show that they are replaced.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/slice_layout.h"

namespace {

// All share one outline, since the selection tests vary just the name, the screen and the enabled
// flag.
fx::Slice square(const std::string& name, int32_t screen = 1, bool enabled = true) {
  fx::Slice s;
  s.name = name;
  s.screen = screen;
  s.enabled = enabled;
  s.isRect = true;
  s.points = {0, 0, 10, 0, 10, 10, 0, 10};
  return s;
}

// Commas and semicolons separate tokens. Blanks and control characters go from both ends, A to Z
// become lower case, and a token left empty is dropped: " A ,b;;C " gives a, b and c.
TEST(NameFilter, CutsTrimsAndLowersAsciiOnly) {
  struct Case {
    const char* filter;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"", {}},
      {",;, ;\t,", {}},
      {"Left; top", {"left", "top"}},
      {" A ,b;;C ", {"a", "b", "c"}},
      {"\x01Mid Dle\x7f", {"mid dle\x7f"}},  // 0x7f is not trimmed, inner blanks stay
      {"\xc3\x89T\xc3\xa9", {"\xc3\x89t\xc3\xa9"}},  // bytes beyond ASCII unchanged
      {"one", {"one"}},
      {"a,", {"a"}},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so the empty filters also prove that old tokens are cleared.
    std::vector<std::string> tokens = {"stale"};
    nameFilterTokens(c.filter, tokens);
    EXPECT_EQ(tokens, c.tokens) << "filter \"" << c.filter << "\"";
  }
}

// The position in this list is the index that the expected results name.
fx::SliceSet namedSet() {
  fx::SliceSet set;
  set.slices = {square("Top Left"), square("TOP right"), square("Bottom"), square("LEFTOVER"),
                square("\xc3\x89tage"), square("middle")};
  return set;
}

// A token may match anywhere in a name: "tom" finds "Bottom" and "dle" finds "middle". With "Left;
// top", slice 0 matches both tokens but is taken once. A filter without tokens takes all slices.
TEST(SelectSlices, NameFilterMatchesAnyTokenInAnyAsciiCase) {
  const fx::SliceSet set = namedSet();
  struct Case {
    const char* filter;
    std::vector<int32_t> taken;
  };
  const Case cases[] = {
      {"", {0, 1, 2, 3, 4, 5}},
      {" ,; ", {0, 1, 2, 3, 4, 5}},
      {"Left; top", {0, 1, 3}},
      {"RIGHT", {1}},
      {"tom,dle", {2, 5}},
      {"\xc3\x89", {4}},      // same case of a non-ASCII letter matches
      {"\xc3\xa9", {}},       // a case other than A to Z never folds
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selectSlices(set, 0, 0, 0, c.filter), c.taken) << "filter \"" << c.filter << "\"";
  }
}

// Positions start at 1 and both limits are included. On screen 2 the enabled slices are 2, 4, 5
// and 6, so from 2 to 3 takes 4 and 5. Slice 1 is disabled and uses up no position.
TEST(SelectSlices, PositionsCountOnlySlicesPassingEnabledScreenAndName) {
  fx::SliceSet set;
  set.slices = {
      square("a1", 1),        // 0
      square("b2 off", 2, false),  // 1: disabled
      square("c2", 2),        // 2
      square("d1", 1),        // 3
      square("e2", 2),        // 4
      square("f2 x", 2),      // 5
      square("g2", 2),        // 6
  };
  struct Case {
    int32_t screen, from, to;
    const char* filter;
    std::vector<int32_t> taken;
  };
  const Case cases[] = {
      {0, 0, 0, "", {0, 2, 3, 4, 5, 6}},
      {0, 1, 0, "", {0, 2, 3, 4, 5, 6}},       // from 0 and 1 are the same
      {0, 3, 0, "", {3, 4, 5, 6}},             // skips the first two that count
      {0, 5, 4, "", {}},
      {0, -3, 2, "", {0, 2}},
      {0, 2, -1, "", {2, 3, 4, 5, 6}},         // a negative upper limit means none
      {2, 1, 1, "", {2}},                      // first enabled slice of screen 2
      {2, 2, 3, "", {4, 5}},
      {2, 2, 2, "X;g", {6}},                   // f2 x is position 1, g2 position 2
      {3, 0, 0, "", {}},
      {-1, 0, 0, "", {0, 2, 3, 4, 5, 6}},      // no screen filter below 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selectSlices(set, c.screen, c.from, c.to, c.filter), c.taken)
        << "screen " << c.screen << " from " << c.from << " to " << c.to << " filter " << c.filter;
  }
}

// x is scaled by output width over composition width, and y is scaled likewise and taken from the
// output height: (960, 540) in 1920 x 1080 lands at (480, 270) in 960 x 540. Each axis checks its
// own composition size, so with 1000 x 0 x is halved while y keeps its scale, 400 - 100 = 300.
TEST(MapToOutput, StretchesTheCompositionAndTurnsItYUp) {
  struct Case {
    float compW, compH;
    int32_t w, h;
    std::vector<float> points;
    std::vector<float> expected;  // x, y pairs
  };
  const Case cases[] = {
      {1920, 1080, 960, 540, {1920, 0, 0, 1080, 960, 540}, {960, 540, 0, 0, 480, 270}},
      {0, 0, 1280, 720, {100, 20, 0, 0}, {100, 700, 0, 720}},  // no composition size
      {1, 1, 1280, 720, {100, 20}, {100, 700}},                 // 1 counts as none
      {1000, 0, 500, 400, {1000, 100}, {500, 300}},             // only the width given
      {1920, 1080, 1920, 1080, {3, 4, 5}, {3, 1076}},           // an odd last value is ignored
  };
  for (const Case& c : cases) {
    fx::SliceSet set;
    set.compWidth = c.compW;
    set.compHeight = c.compH;
    fx::Slice s;
    s.points = c.points;
    const std::vector<Vec2> out = mapToOutput(s, set, c.w, c.h);
    ASSERT_EQ(out.size() * 2, c.expected.size()) << c.compW << "x" << c.compH;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_FLOAT_EQ(out[i].x, c.expected[2 * i]) << "point " << i;
      EXPECT_FLOAT_EQ(out[i].y, c.expected[2 * i + 1]) << "point " << i;
    }
  }
}

SliceRequest gridRequest(int32_t columns, int32_t rows, float gap, int32_t w, int32_t h) {
  SliceRequest r;
  r.mode = static_cast<int32_t>(SliceMode::Grid);
  r.gridColumns = columns;
  r.gridRows = rows;
  r.gridGap = gap;
  r.viewportWidth = w;
  r.viewportHeight = h;
  return r;
}

// The gap also runs along the borders, so four columns have five gaps: (1000 - 50) / 4 = 237.5,
// and two rows give (500 - 30) / 2 = 235. If cells get too small on one axis, the gap goes on
// both: 64 rows in 150 px would be (150 - 65) / 64, about 1.33 px high, so the cells become 500
// wide with no gap. Columns and rows are held to 1 to 64.
TEST(LayoutGrid, CellsAndGapRules) {
  struct Case {
    const char* what;
    SliceRequest request;
    size_t count;
    float cellW, cellH;
    Vec2 firstTopLeft, lastBottomRight;
  };
  const Case cases[] = {
      {"gap between and around", gridRequest(4, 2, 10, 1000, 500), 8, 237.5f, 235, {10, 490}, {990, 10}},
      {"no gap", gridRequest(2, 2, 0, 800, 600), 4, 400, 300, {0, 600}, {800, 0}},
      {"cells too narrow drop the gap", gridRequest(64, 1, 10, 100, 100), 64, 100.0f / 64, 100, {0, 100}, {100, 0}},
      {"cells too low drop the gap", gridRequest(2, 64, 1, 1000, 150), 128, 500, 150.0f / 64, {0, 150}, {1000, 0}},
      {"negative gap is none", gridRequest(1, 1, -5, 300, 200), 1, 300, 200, {0, 200}, {300, 0}},
      {"columns and rows clamped", gridRequest(0, -3, 0, 300, 200), 1, 300, 200, {0, 200}, {300, 0}},
      {"clamped to 64", gridRequest(100, 1, 0, 640, 10), 64, 10, 10, {0, 10}, {640, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<SlicePolygon> cells = layoutGrid(c.request);
    ASSERT_EQ(cells.size(), c.count) << c.what;
    for (const SlicePolygon& p : cells) {
      ASSERT_EQ(p.vertices.size(), 4u) << c.what;
      EXPECT_TRUE(p.isRect) << c.what;
      // Top left, top right, bottom right, bottom left.
      EXPECT_FLOAT_EQ(p.vertices[1].x - p.vertices[0].x, c.cellW) << c.what;
      EXPECT_FLOAT_EQ(p.vertices[1].y, p.vertices[0].y) << c.what;
      EXPECT_FLOAT_EQ(p.vertices[1].y - p.vertices[2].y, c.cellH) << c.what;
      EXPECT_FLOAT_EQ(p.vertices[2].x, p.vertices[1].x) << c.what;
      EXPECT_FLOAT_EQ(p.vertices[3].x, p.vertices[0].x) << c.what;
      EXPECT_FLOAT_EQ(p.vertices[3].y, p.vertices[2].y) << c.what;
    }
    EXPECT_FLOAT_EQ(cells.front().vertices[0].x, c.firstTopLeft.x) << c.what;
    EXPECT_FLOAT_EQ(cells.front().vertices[0].y, c.firstTopLeft.y) << c.what;
    // An absolute tolerance, because the far corner gathers rounding and its expected y is often
    // 0, where EXPECT_FLOAT_EQ leaves next to no room.
    EXPECT_NEAR(cells.back().vertices[2].x, c.lastBottomRight.x, 1e-3) << c.what;
    EXPECT_NEAR(cells.back().vertices[2].y, c.lastBottomRight.y, 1e-3) << c.what;
  }
}

// Cell i stands in column i % 3 and row i / 3. As y points up, the first row has the higher top,
// 200, and the second 100.
TEST(LayoutGrid, CellsRunRowByRowFromTheTopLeft) {
  const std::vector<SlicePolygon> cells = layoutGrid(gridRequest(3, 2, 0, 300, 200));
  ASSERT_EQ(cells.size(), 6u);
  const float lefts[] = {0, 100, 200, 0, 100, 200};
  const float tops[] = {200, 200, 200, 100, 100, 100};
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_FLOAT_EQ(cells[i].vertices[0].x, lefts[i]) << "cell " << i;
    EXPECT_FLOAT_EQ(cells[i].vertices[0].y, tops[i]) << "cell " << i;
  }
}

// 64 x 64 asks for 4096 cells, and the limit of 1024 is reached after 16 full rows. Cells are 100
// px high, so the last one ends 1600 px below the top.
TEST(LayoutGrid, StopsAfter1024CellsTheTop16RowsOf64) {
  const std::vector<SlicePolygon> cells = layoutGrid(gridRequest(64, 64, 0, 6400, 6400));
  ASSERT_EQ(cells.size(), 1024u);
  EXPECT_FLOAT_EQ(cells.back().vertices[1].x, 6400);        // last cell ends a full row
  EXPECT_FLOAT_EQ(cells.back().vertices[2].y, 6400 - 1600);  // ... the 16th from the top
}

// The second call gets a list of 64 cells and has to drop 62 of them and overwrite the rest. Cell
// 1 began at x = 100 with its bottom at 700 in the first layout; now it begins at 400 and reaches
// down to 0.
TEST(LayoutGrid, ReusedOutputShrinksToTheNewCount) {
  std::vector<SlicePolygon> cells;
  layoutGrid(gridRequest(8, 8, 0, 800, 800), cells);
  layoutGrid(gridRequest(2, 1, 0, 800, 800), cells);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_FLOAT_EQ(cells[1].vertices[0].x, 400);
  EXPECT_FLOAT_EQ(cells[1].vertices[2].y, 0);
}

// The corner order is the same as for grid cells, so later steps can treat both alike. Whole pixel
// sizes are exact in a float, which allows an exact comparison.
TEST(FullFramePolygon, CornersFromTopLeftClockwise) {
  const SlicePolygon p = fullFramePolygon(1920, 1080);
  ASSERT_EQ(p.vertices.size(), 4u);
  EXPECT_TRUE(p.isRect);
  const float expected[4][2] = {{0, 1080}, {1920, 1080}, {1920, 0}, {0, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p.vertices[i].x, expected[i][0]);
    EXPECT_EQ(p.vertices[i].y, expected[i][1]);
  }
}

}  // namespace
