// Which shapes an instance draws: the per-frame request, the selection and mapping of Advanced
// Output slices, and the grid and full-frame layouts. Everything here is in output pixels
// (origin bottom left, y up) unless it says composition pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "slices/slice_set.h"

enum class SliceMode : int32_t {
  AdvancedOutput = 0,
  Grid = 1,
  FullFrame = 2,  // also every value the other two are not
};

struct SliceRequest {
  int32_t mode = 0;           // a SliceMode value
  int32_t screenFilter = 0;   // 0: every screen; k: only screen k
  int32_t sliceFrom = 0;      // first position taken, from 1; 0 and 1 both mean the first
  int32_t sliceTo = 0;        // last position taken; 0 or less: no limit
  std::string nameFilter;     // as the parameter holds it
  int32_t gridColumns = 0;    // clamped where used
  int32_t gridRows = 0;
  float gridGap = 0.0f;
  int32_t viewportWidth = 0;
  int32_t viewportHeight = 0;
  int32_t polygonShapes = 0;  // 1: slices that are not rectangles keep their outline for the shader
  int32_t sliceOrder = 0;     // a SliceOrder value: the order stagger and chase visit the boxes in
  // With polygonShapes: how far from an outline, in output pixels, anything of it can show (glow,
  // line bands, inset), rounded up; each outline's edges are sorted into bins by it. 0 otherwise.
  float polygonReach = 0.0f;
};

struct Vec2 {
  float x;
  float y;
};

struct SlicePolygon {
  std::vector<Vec2> vertices;
  bool isRect = false;  // a rectangle whose first three vertices are consecutive corners
};

constexpr size_t kMaxShapes = 1024;

// The lower-cased, trimmed, non-empty pieces of a name filter cut at ',' and ';'.
void nameFilterTokens(const std::string& filter, std::vector<std::string>& tokens);

// Reusable buffers of selectSlices, so a rebuild after the first allocates little.
struct SelectScratch {
  std::vector<std::string> tokens;
  std::string loweredName;
};

// Indices into set.slices of the slices taken, ascending.
void selectSlices(const fx::SliceSet& set, int32_t screenFilter, int32_t sliceFrom, int32_t sliceTo,
                  const std::string& nameFilter, std::vector<int32_t>& taken, SelectScratch& scratch);
std::vector<int32_t> selectSlices(const fx::SliceSet& set, int32_t screenFilter, int32_t sliceFrom,
                                  int32_t sliceTo, const std::string& nameFilter);

// Composition pixels to output pixels for one set in one viewport: (x * sx, (ch - y) * sy).
struct OutputMapping {
  float sx;
  float sy;
  float ch;
};
OutputMapping outputMapping(const fx::SliceSet& set, int32_t viewportWidth, int32_t viewportHeight);

// The slice's outline in output pixels: the composition stretched over the whole output and
// turned y-up. Without a composition size the points count as output pixels from the top left.
void mapToOutput(const fx::Slice& slice, const fx::SliceSet& set, int32_t viewportWidth,
                 int32_t viewportHeight, std::vector<Vec2>& out);
std::vector<Vec2> mapToOutput(const fx::Slice& slice, const fx::SliceSet& set, int32_t viewportWidth,
                              int32_t viewportHeight);

// Cells row by row from the top left, at most kMaxShapes of them.
void layoutGrid(const SliceRequest& request, std::vector<SlicePolygon>& cells);
std::vector<SlicePolygon> layoutGrid(const SliceRequest& request);

SlicePolygon fullFramePolygon(int32_t viewportWidth, int32_t viewportHeight);
