// The per-instance geometry engine: turns the frame's slice request into oriented boxes, keeps
// their tiles in a GPU instance buffer and their polygon outlines in a texture, and rebuilds only
// when the layout key changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/box_fit.h"
#include "geometry/polygon_shape.h"
#include "geometry/polygon_texture.h"
#include "geometry/slice_layout.h"
#include "gl/gl_toolkit.h"
#include "slices/slice_set.h"

namespace fx {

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

// One tile of a box: the box's record and place in the slice order (attributes 0 to 2), then its
// column and row (the first and last kMarginTiles split the grown margin, the n between split the
// box evenly) and the box's counts n along x and y (0: the box drawn whole as one tile).
struct TileInstance {
  BoxInstance box;
  float rank;
  float column;
  float row;
  float columns;
  float rows;
};
static_assert(sizeof(TileInstance) == 48, "TileInstance is 12 floats without gaps");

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

  // Replaces the box list, the tiles and the outlines from the request and the set (null: none).
  void rebuild(const SliceRequest& request, const SliceSet* set);

  // Every box as tiles, one instanced draw of them all, box after box in list order, with the
  // caller's current program and its values; no GL call at all when there is nothing to draw.
  void drawTiles() const;
  const std::vector<TileInstance>& tileList() const { return tiles; }

  // The polygon outlines of boxes drawn along their slice's own outline (a request with
  // polygonShapes), filled by the rebuild.
  bool bindPolygons(int unit) const { return polygonTexture.bind(unit); }
  void unbindPolygons(int unit) const { polygonTexture.unbind(unit); }
  int32_t polygonCount() const { return polygonTexture.count(); }
  const std::vector<float>& polygonTexels() const { return polygonTexture.texels(); }

  // Each box's place in the request's slice order, one float per box; every tile of the box
  // carries it. Boxes that tie in the order share a place.
  const std::vector<float>& rankList() const { return ranks; }
  int32_t placeCount() const { return places; }

  const std::vector<BoxInstance>& boxList() const { return boxes; }
  const std::string& key() const { return layoutKey; }
  // The tiles' instance buffer.
  const InstanceBuffer& buffer() const { return tileBuffer; }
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

  void splitIntoTiles();

  // Orders the boxes just built.
  void orderRanks(const SliceRequest& request, uint64_t seed);

  std::vector<BoxInstance> boxes;
  std::vector<TileInstance> tiles;
  InstanceBuffer tileBuffer;
  PolygonTexture polygonTexture;
  std::vector<float> ranks;
  int32_t places = 0;
  std::vector<int32_t> orderScratch;
  bool glResources = false;
  std::string layoutKey;
  uint64_t rebuilds = 0;
  std::shared_ptr<const SliceSet> shown;  // the store's set the boxes were last taken from

  // Reused from frame to frame and rebuild to rebuild.
  std::string keyScratch;
  std::vector<int32_t> taken;
  SelectScratch selectScratch;
  std::vector<Vec2> outline;
  std::vector<double> areaRows;
  std::vector<double> areaCrossings;
  std::vector<SlicePolygon> cells;
};

}  // namespace fx
