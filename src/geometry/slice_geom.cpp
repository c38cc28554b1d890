/*
 * Turns a slice request into boxes, cuts the boxes into tiles and draws the tiles with one
 * instanced call. An update goes on only with GL resources and a viewport that has a size; it
 * builds the layout key and rebuilds when that differs from the last one. A rebuild fills the box
 * list, then the ranks, which are computed from the boxes, then the tiles, which copy both, and
 * last assembles the polygon texture, where an outline is filed under its box's index.
 */
#include "geometry/slice_geom.h"

#include <algorithm>
#include <cmath>

#include <glad/gl.h>

#include "geometry/layout_key.h"
#include "geometry/slice_order.h"

namespace fx {

void SliceGeom::initGl() {
  // Twelve floats per tile in the order of TileInstance: 4 + 3 for the box, 1 for the rank, 4 for
  // column, row, columns and rows.
  tileBuffer.create({4, 3, 1, 4}, 1);
  polygonTexture.initGl();
  glResources = true;
  layoutKey.clear();
}

void SliceGeom::releaseGl() {
  tileBuffer.release();
  polygonTexture.releaseGl();
  glResources = false;
  boxes.clear();
  ranks.clear();
  tiles.clear();
  shown.reset();
}

bool SliceGeom::shouldUpdate(const SliceRequest& request) const {
  return glResources && request.viewportWidth > 0 && request.viewportHeight > 0;
}

void SliceGeom::update(const SliceRequest& request, const SliceSet* snapshot) {
  if (!shouldUpdate(request)) return;
  updateWith(request, snapshot);
}

void SliceGeom::updateWith(const SliceRequest& request, const SliceSet* set) {
  // Without a set the key takes generation 0, so a set of another generation arriving later
  // changes it.
  buildLayoutKey(set ? set->generation : 0u, request, keyScratch);
  if (keyScratch == layoutKey) return;
  // Swapping keeps both buffers' capacity, so later frames build the key without allocating.
  layoutKey.swap(keyScratch);
  rebuild(request, set);
}

void SliceGeom::appendBox(const Vec2* vertices, size_t count, bool isRect) {
  pushBox(fitBox(vertices, count, isRect));
}

void SliceGeom::pushBox(BoxInstance b) {
  b.boxIndex = static_cast<float>(boxes.size());
  boxes.push_back(b);
}

bool SliceGeom::fitSlice(const Slice& slice, const SliceSet& set, const OutputMapping& mapping, int32_t w,
                         int32_t h, bool keepOutline, BoxInstance& box) {
  const size_t pointCount = slice.points.size() / 2;
  OutlineMeasure measure;
  // This short way leaves `outline` untouched, so a caller that reads the outline afterwards must
  // pass keepOutline. A four-cornered rectangle takes the long way too: it may be turned, and
  // plain bounds would lose its angle.
  if (!keepOutline && !(slice.isRect && pointCount == 4) &&
      measureMappedOutline(slice.points.data(), pointCount, mapping, measure) && std::fabs(measure.area) >= 1.0f) {
    // Nothing to clean, and no rectangle: the box is the outline's bounds.
    box = boundsBox(measure.minX, measure.minY, measure.maxX, measure.maxY);
    return true;
  }
  mapToOutput(slice, set, w, h, outline);
  cleanOutline(outline);
  if (outline.size() < 3) return false;
  // Loops of a self-crossing outline may cancel in the signed area; what shows is what the
  // even-odd rule fills.
  if (!(std::fabs(signedArea(outline)) >= 1.0f) &&
      !(evenOddArea(outline.data(), outline.size(), areaRows, areaCrossings) >= 1.0)) {
    // Both tests are negated so that a NaN area drops the slice as well. Two opposite loops of 50
    // square pixels have a signed area of 0 but fill 100, and stay.
    return false;
  }
  box = fitBox(outline.data(), outline.size(), outline.size() == 4 && slice.isRect);
  return true;
}

void SliceGeom::rebuild(const SliceRequest& request, const SliceSet* set) {
  ++rebuilds;
  boxes.clear();
  polygonTexture.clear();
  const int32_t w = request.viewportWidth;
  const int32_t h = request.viewportHeight;
  const bool shapes = request.polygonShapes == 1;
  uint64_t seed = kOrderSeedStart;

  if (request.mode == static_cast<int32_t>(SliceMode::AdvancedOutput)) {
    if (set && !set->slices.empty()) {
      selectSlices(*set, request.screenFilter, request.sliceFrom, request.sliceTo, request.nameFilter,
                   taken, selectScratch);
      const OutputMapping mapping = outputMapping(*set, w, h);
      for (int32_t index : taken) {
        const Slice& slice = set->slices[static_cast<size_t>(index)];
        const bool keepOutline = shapes && !(slice.isRect && slice.points.size() == 8);
        BoxInstance box;
        if (!fitSlice(slice, *set, mapping, w, h, keepOutline, box)) continue;
        // Must come before pushBox: boxes.size() is still the index the coming box will get.
        if (keepOutline) polygonTexture.add(boxes.size(), outline);
        pushBox(box);
        // Dropped slices have left the loop by now, so they neither change the seed nor count
        // towards kMaxShapes.
        seed = orderSeedAdd(seed, slice);
        if (boxes.size() == kMaxShapes) break;
      }
    }
  } else if (request.mode == static_cast<int32_t>(SliceMode::Grid)) {
    layoutGrid(request, cells);
    for (const SlicePolygon& cell : cells) {
      seed = orderSeedAdd(seed, static_cast<uint32_t>(boxes.size()));
      appendBox(cell.vertices.data(), cell.vertices.size(), cell.isRect);
    }
  }
  // Full frame, any unknown mode, and Advanced Output with nothing usable.
  if (boxes.empty()) {
    const SlicePolygon frame = fullFramePolygon(w, h);
    appendBox(frame.vertices.data(), frame.vertices.size(), frame.isRect);
  }

  orderRanks(request, seed);
  splitIntoTiles();
  polygonTexture.assemble(boxes.size(), shapes ? request.polygonReach : 0.0f);
}

namespace {

// Tiles along one side of a box: about `pixels` each, never more than kMaxTilesPerSide.
float tilesAlong(float half, float pixels) {
  const float n = std::ceil(2.0f * half / pixels);
  // Written so that a zero or NaN size also gives one tile.
  if (!(n >= 1.0f)) return 1.0f;
  return std::min(n, static_cast<float>(kMaxTilesPerSide));
}

size_t tilesOf(const BoxInstance& box, float pixels) {
  const float margins = 2.0f * static_cast<float>(kMarginTiles);
  // A box of 200 by 100 pixels at 16 pixels a tile has 13 by 7 tiles of its own and 4 more on each
  // side: 21 * 15 = 315.
  return static_cast<size_t>((tilesAlong(box.halfWidth, pixels) + margins) *
                             (tilesAlong(box.halfHeight, pixels) + margins));
}

size_t tilesOf(const std::vector<BoxInstance>& boxes, float pixels) {
  size_t total = 0;
  for (const BoxInstance& box : boxes) total += tilesOf(box, pixels);
  return total;
}

}  // namespace

void SliceGeom::splitIntoTiles() {
  tiles.clear();
  float pixels = static_cast<float>(kTilePixels);
  while (pixels < 4096.0f && tilesOf(boxes, pixels) > kTileBudget) pixels *= 2.0f;
  // Larger tiles cannot help once there are too many boxes: one box takes at least 9 * 9 = 81
  // tiles with its margins, so 202 boxes (16362 tiles) can fit the budget and 203 (16443) cannot.
  const bool whole = tilesOf(boxes, pixels) > kTileBudget;
  for (size_t b = 0; b < boxes.size(); ++b) {
    const BoxInstance& box = boxes[b];
    // Every tile carries its box's place, so the chase and the stagger treat the box as one.
    const float rank = b < ranks.size() ? ranks[b] : 0.0f;
    if (whole) {
      tiles.push_back({box, rank, 0.0f, 0.0f, 0.0f, 0.0f});
      continue;
    }
    const float nx = tilesAlong(box.halfWidth, pixels);
    const float ny = tilesAlong(box.halfHeight, pixels);
    const float margins = 2.0f * static_cast<float>(kMarginTiles);
    // With nx = 13, columns 0 to 3 are the left margin, 4 to 16 the box and 17 to 20 the right
    // margin.
    for (float j = 0.0f; j < ny + margins; j += 1.0f) {
      for (float i = 0.0f; i < nx + margins; i += 1.0f) {
        tiles.push_back({box, rank, i, j, nx, ny});
      }
    }
  }
  // The tile list is filled even without GL resources; only the upload needs them.
  if (glResources) {
    tileBuffer.upload(reinterpret_cast<const float*>(tiles.data()), static_cast<int32_t>(tiles.size()));
  }
}

void SliceGeom::drawTiles() const {
  if (tiles.empty() || tileBuffer.vao == 0) return;
  glBindVertexArray(tileBuffer.vao);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(tiles.size()));
  glBindVertexArray(0);
}

}  // namespace fx
