#include "geometry/slice_geom.h"

#include <algorithm>
#include <cmath>

#include <glad/gl.h>

#include "geometry/layout_key.h"
#include "geometry/slice_order.h"

namespace fx {

void SliceGeom::initGl() {
  boxBuffer.create({4, 4}, 1);
  createRankGl();
  tileBuffer.create({4, 4, 1, 4}, 1);
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &limit);
  // Every GL 3.1 driver takes 65536 texels; one that does not answer gets that much.
  maxPolygonTexels = limit >= 65536 ? limit : 65536;
  glResources = true;
  layoutKey.clear();
}

void SliceGeom::releaseGl() {
  releaseRankGl();
  boxBuffer.release();
  tileBuffer.release();
  releasePolygonGl();
  glResources = false;
  boxes.clear();
  ranks.clear();
  tiles.clear();
  polygonData.clear();
  polygons = 0;
  shown.reset();
}

void SliceGeom::releasePolygonGl() {
  if (polygonTexture != 0) glDeleteTextures(1, &polygonTexture);
  if (polygonBuffer != 0) glDeleteBuffers(1, &polygonBuffer);
  polygonTexture = 0;
  polygonBuffer = 0;
  polygonCapacity = 0;
}

bool SliceGeom::shouldUpdate(const SliceRequest& request) const {
  return glResources && request.viewportWidth > 0 && request.viewportHeight > 0;
}

void SliceGeom::update(const SliceRequest& request, const SliceSet* snapshot) {
  if (!shouldUpdate(request)) return;
  updateWith(request, snapshot);
}

void SliceGeom::updateWith(const SliceRequest& request, const SliceSet* set) {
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
  b.unitIndex = b.boxIndex;
  boxes.push_back(b);
}

bool SliceGeom::fitSlice(const Slice& slice, const SliceSet& set, const OutputMapping& mapping, int32_t w,
                         int32_t h, bool keepOutline, BoxInstance& box) {
  const size_t pointCount = slice.points.size() / 2;
  OutlineMeasure measure;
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
    return false;
  }
  box = fitBox(outline.data(), outline.size(), outline.size() == 4 && slice.isRect);
  return true;
}

void SliceGeom::rebuild(const SliceRequest& request, const SliceSet* set) {
  ++rebuilds;
  boxes.clear();
  polygonPoints.clear();
  polygonBoxes.clear();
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
        if (keepOutline) appendPolygonPoints(boxes.size());
        pushBox(box);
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

  if (glResources) {
    boxBuffer.upload(reinterpret_cast<const float*>(boxes.data()), static_cast<int32_t>(boxes.size()));
  }
  orderRanks(request, seed);
  splitIntoTiles();
  binReach = shapes ? request.polygonReach : 0.0f;
  assemblePolygons();
}

namespace {

// Tiles along one side of a box: about `pixels` each, never more than kMaxTilesPerSide.
float tilesAlong(float half, float pixels) {
  const float n = std::ceil(2.0f * half / pixels);
  if (!(n >= 1.0f)) return 1.0f;
  return std::min(n, static_cast<float>(kMaxTilesPerSide));
}

size_t tilesOf(const BoxInstance& box, float pixels) {
  const float margins = 2.0f * static_cast<float>(kMarginTiles);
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
    for (float j = 0.0f; j < ny + margins; j += 1.0f) {
      for (float i = 0.0f; i < nx + margins; i += 1.0f) {
        tiles.push_back({box, rank, i, j, nx, ny});
      }
    }
  }
  if (glResources) {
    tileBuffer.upload(reinterpret_cast<const float*>(tiles.data()), static_cast<int32_t>(tiles.size()));
  }
}

void SliceGeom::appendPolygonPoints(size_t boxIndex) {
  cornerOutline(outline, corners);
  const size_t n = corners.size();
  if (n < 3 || n > kMaxPolygonPoints) return;
  const float depth = static_cast<float>(deepestInside(corners.data(), n, depthCells));
  const size_t first = polygonPoints.size() / 4;
  polygonBoxes.push_back({static_cast<int32_t>(boxIndex), static_cast<int32_t>(first), static_cast<int32_t>(n), depth,
                          clockwiseSign(corners.data(), n)});
  cornerTexels(corners.data(), n, polygonPoints);
  arcTexels(corners.data(), n, first, polygonPoints);
}

void SliceGeom::assemblePolygons() {
  polygons = 0;
  polygonData.clear();
  if (polygonBoxes.empty()) return;
  // Directory first, one texel per box, then the points.
  const size_t directory = boxes.size();
  polygonData.assign(directory * 4, 0.0f);
  int64_t texels = static_cast<int64_t>(directory);
  for (const PolygonEntry& entry : polygonBoxes) {
    // The points, then their lengths along the outline and one more for the whole of it.
    const int64_t size = 2 * static_cast<int64_t>(entry.count) + 1;
    if (texels + size > maxPolygonTexels) break;
    float* slot = &polygonData[static_cast<size_t>(entry.box) * 4];
    slot[0] = static_cast<float>(texels);
    slot[1] = static_cast<float>(entry.count);
    slot[2] = entry.depth;
    slot[3] = entry.clockwise;
    const auto from = polygonPoints.begin() + static_cast<ptrdiff_t>(entry.first) * 4;
    polygonData.insert(polygonData.end(), from, from + static_cast<ptrdiff_t>(size) * 4);
    texels += size;
    ++polygons;
  }
  if (polygons == 0) {
    polygonData.clear();
    return;
  }
  sortEdgesIntoBins(texels);
  if (glResources) uploadPolygons();
}

void SliceGeom::uploadPolygons() {
  if (polygonBuffer == 0) {
    glGenBuffers(1, &polygonBuffer);
    glGenTextures(1, &polygonTexture);
    if (polygonBuffer == 0 || polygonTexture == 0) {
      releasePolygonGl();
      return;
    }
  }
  const int64_t size = static_cast<int64_t>(polygonData.size() * sizeof(float));
  glBindBuffer(GL_TEXTURE_BUFFER, polygonBuffer);
  if (polygonCapacity < size) {
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(size), polygonData.data(), GL_STATIC_DRAW);
    polygonCapacity = size;
  } else {
    glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(size), polygonData.data());
  }
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
  // Attached again after every upload, so a new, larger data store is the one the texture reads.
  glBindTexture(GL_TEXTURE_BUFFER, polygonTexture);
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, polygonBuffer);
  glBindTexture(GL_TEXTURE_BUFFER, 0);
}

bool SliceGeom::bindPolygons(int unit) const {
  if (polygons == 0 || polygonTexture == 0) return false;
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_BUFFER, polygonTexture);
  glActiveTexture(GL_TEXTURE0);
  return true;
}

void SliceGeom::unbindPolygons(int unit) const {
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  glActiveTexture(GL_TEXTURE0);
}

void SliceGeom::drawBoxes(GlProgram& program, float grow) {
  // Without a vertex array (never created, released, or its creation failed) there is nothing to draw.
  if (boxes.empty() || boxBuffer.vao == 0) return;
  glUniform1f(program.uniform("uGrow"), grow);
  glBindVertexArray(boxBuffer.vao);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(boxes.size()));
  glBindVertexArray(0);
}

void SliceGeom::drawTiles(GlProgram& program, float grow) {
  if (tiles.empty() || tileBuffer.vao == 0) return;
  glUniform1f(program.uniform("uGrow"), grow);
  glBindVertexArray(tileBuffer.vao);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(tiles.size()));
  glBindVertexArray(0);
}

}  // namespace fx
