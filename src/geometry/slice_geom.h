// The per-instance geometry engine: turns the frame's slice request into oriented boxes, keeps
// them in a GPU instance buffer, and rebuilds only when the layout key changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/box_fit.h"
#include "geometry/polygon_shape.h"
#include "geometry/slice_layout.h"
#include "gl/gl_toolkit.h"
#include "slices/slice_set.h"

namespace fx {

// The most points a slice outline has, as the reader keeps them.
constexpr size_t kMaxPolygonPoints = 256;

// A box is drawn as tiles of about this many pixels a side, so that the vertex stage can drop the
// ones where nothing of the box shows; a huge box gets larger tiles rather than more of them.
constexpr int kTilePixels = 16;
constexpr int kMaxTilesPerSide = 64;
// Tiles across each side of the margin the glow grows a box by (kMargin of the box vertex stage).
constexpr int kMarginTiles = 4;
// The vertex stage works per tile, which a software rasteriser pays on the render thread, and where
// the glow reaches over a whole grid no tile is dropped: past this many tiles in a layout they grow,
// and a layout that would still need more draws each box whole, as one tile of no columns.
constexpr size_t kTileBudget = 16384;

// One tile of a box: the box's record and place in the slice order (attributes 0 to 2 as the box
// vertex array has them), then its column and row (the first and last kMarginTiles split the grown
// margin, the n between split the box evenly) and the box's counts n along x and y (0: the box
// drawn whole as one tile).
struct TileInstance {
  BoxInstance box;
  float rank;
  float column;
  float row;
  float columns;
  float rows;
};
static_assert(sizeof(TileInstance) == 52, "TileInstance is 13 floats without gaps");

// A point of an outline being sorted into bins: where it is and how far from it its edge reaches.
struct OutlinePoint {
  double x;
  double y;
  double reach;
};

class SliceGeom {
 public:
  // GL side, render thread only. initGl empties the layout key so the next update rebuilds;
  // releaseGl empties the box list and keeps the key.
  void initGl();
  void releaseGl();

  // Once per frame: takes the store's snapshot for the instance's "Preset File" path and
  // rebuilds when the key changed.
  void update(const SliceRequest& request, const std::string& presetPath);
  // The same with a snapshot the caller holds for the whole call (null: no set).
  void update(const SliceRequest& request, const SliceSet* snapshot);

  // Replaces the box list and the buffer contents from the request and the set (null: none).
  void rebuild(const SliceRequest& request, const SliceSet* set);

  // One instanced draw of every box with the caller's current program; no GL call at all
  // when there is nothing to draw.
  void drawBoxes(GlProgram& program, float grow);
  // The same boxes as tiles, one instanced draw of them all, box after box in list order.
  void drawTiles(GlProgram& program, float grow);
  const std::vector<TileInstance>& tileList() const { return tiles; }

  // Polygon outlines for boxes drawn along their slice's own outline (a request with
  // polygonShapes): a buffer texture of RGBA32F texels, first one per box (first point texel,
  // point count, radius of the largest circle inside, clockwiseSign times one more than the
  // first bin texel (1 without bins); count 0 for a box drawn as a box), then per polygon its
  // points as cornerTexels gives them (x, y in output pixels, the longest cut that reaches no
  // edge's middle, the distance to the nearest other edge or 0 when the vertex is not cut), along
  // the outline as cornerOutline leaves it, followed by the count plus one texels of arcTexels.
  // With a polygonReach, then each outline's bins: (origin x, y, bin size, columns), (rows, reach,
  // first index texel, 0), a texel per bin, row by row ((first index + 1, negated where the bin's
  // point is inside), index count, the point's x, y), and the edge indices, four to a texel.
  // Filled by the rebuild; bindPolygons binds it to the texture unit and answers whether any box
  // uses it, unbindPolygons undoes that and leaves unit 0 active.
  bool bindPolygons(int unit) const;
  void unbindPolygons(int unit) const;
  int32_t polygonCount() const { return polygons; }
  const std::vector<float>& polygonTexels() const { return polygonData; }

  // Each box's place in the request's slice order, one float per box; the GPU reads it as
  // attribute 2 of the box vertex array.
  const std::vector<float>& rankList() const { return ranks; }

  const std::vector<BoxInstance>& boxList() const { return boxes; }
  const std::string& key() const { return layoutKey; }
  const InstanceBuffer& buffer() const { return boxBuffer; }
  bool hasGl() const { return glResources; }
  uint64_t rebuildCount() const { return rebuilds; }

 private:
  bool shouldUpdate(const SliceRequest& request) const;
  void updateWith(const SliceRequest& request, const SliceSet* set);
  void appendBox(const Vec2* vertices, size_t count, bool isRect);
  void pushBox(BoxInstance box);
  // False when the slice is dropped (too few vertices left, or under 1 square pixel).
  // keepOutline: always map and clean the outline into `outline`, for a polygon drawn as itself.
  bool fitSlice(const Slice& slice, const SliceSet& set, const OutputMapping& mapping, int32_t w, int32_t h,
                bool keepOutline, BoxInstance& box);

  // Keeps `outline` as the polygon of box boxIndex; assemblePolygons then lays out the texels,
  // leaving the polygons that would outgrow the driver's buffer texture to be drawn as boxes.
  void splitIntoTiles();
  void appendPolygonPoints(size_t boxIndex);
  void assemblePolygons();
  // With a reach in the request, lays out each outline's bins after the points, counting `texels`
  // on; an outline whose bins would pass the driver's limit is walked whole.
  void sortEdgesIntoBins(int64_t& texels);
  void uploadPolygons();
  void releasePolygonGl();

  void createRankGl();
  void releaseRankGl();
  // Orders the boxes just built and uploads their places.
  void orderRanks(const SliceRequest& request, uint64_t seed);

  std::vector<BoxInstance> boxes;
  InstanceBuffer boxBuffer;
  std::vector<TileInstance> tiles;
  InstanceBuffer tileBuffer;
  std::vector<float> polygonData;
  int32_t polygons = 0;
  uint32_t polygonBuffer = 0;
  uint32_t polygonTexture = 0;
  int64_t polygonCapacity = 0;  // bytes of the buffer's storage
  int64_t maxPolygonTexels = 65536;  // the driver's limit for a buffer texture; every GL 3.1 one takes this
  struct PolygonEntry {
    int32_t box;    // box index
    int32_t first;  // first point in polygonPoints, in texels
    int32_t count;
    float depth;    // radius of the largest circle inside
    float clockwise;  // 1 when the points run clockwise on the output, -1 when not
  };
  std::vector<PolygonEntry> polygonBoxes;
  std::vector<float> polygonPoints;
  float binReach = 0.0f;  // the request's polygonReach at the last rebuild
  std::vector<OutlinePoint> binPoints;
  std::vector<uint32_t> binStart;
  std::vector<uint32_t> binFill;
  std::vector<int32_t> binEdges;
  std::vector<float> ranks;
  std::vector<int32_t> orderScratch;
  uint32_t rankBuffer = 0;
  int64_t rankCapacity = 0;  // bytes of the buffer's storage
  bool glResources = false;
  std::string layoutKey;
  uint64_t rebuilds = 0;
  std::shared_ptr<const SliceSet> shown;  // the store's set the boxes were last taken from

  // Reused from frame to frame and rebuild to rebuild.
  std::string keyScratch;
  std::vector<int32_t> taken;
  SelectScratch selectScratch;
  std::vector<Vec2> outline;
  std::vector<Vec2> corners;
  std::vector<DepthCell> depthCells;
  std::vector<double> areaRows;
  std::vector<double> areaCrossings;
  std::vector<SlicePolygon> cells;
};

}  // namespace fx
