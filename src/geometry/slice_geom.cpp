#include "geometry/slice_geom.h"

#include <cmath>

#include <glad/gl.h>

#include "geometry/layout_key.h"

namespace fx {

void SliceGeom::initGl() {
  boxBuffer.create({4, 4}, 1);
  glResources = true;
  layoutKey.clear();
}

void SliceGeom::releaseGl() {
  boxBuffer.release();
  glResources = false;
  boxes.clear();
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
                         int32_t h, BoxInstance& box) {
  const size_t pointCount = slice.points.size() / 2;
  OutlineMeasure measure;
  if (!(slice.isRect && pointCount == 4) &&
      measureMappedOutline(slice.points.data(), pointCount, mapping, measure)) {
    // Nothing to clean, and no rectangle: the box is the outline's bounds.
    if (!(std::fabs(measure.area) >= 1.0f)) return false;
    box = boundsBox(measure.minX, measure.minY, measure.maxX, measure.maxY);
    return true;
  }
  mapToOutput(slice, set, w, h, outline);
  cleanOutline(outline);
  if (outline.size() < 3 || !(std::fabs(signedArea(outline)) >= 1.0f)) return false;
  box = fitBox(outline.data(), outline.size(), outline.size() == 4 && slice.isRect);
  return true;
}

void SliceGeom::rebuild(const SliceRequest& request, const SliceSet* set) {
  ++rebuilds;
  boxes.clear();
  const int32_t w = request.viewportWidth;
  const int32_t h = request.viewportHeight;

  if (request.mode == static_cast<int32_t>(SliceMode::AdvancedOutput)) {
    if (set && !set->slices.empty()) {
      selectSlices(*set, request.screenFilter, request.sliceFrom, request.sliceTo, request.nameFilter,
                   taken, selectScratch);
      const OutputMapping mapping = outputMapping(*set, w, h);
      for (int32_t index : taken) {
        BoxInstance box;
        if (!fitSlice(set->slices[static_cast<size_t>(index)], *set, mapping, w, h, box)) continue;
        pushBox(box);
        if (boxes.size() == kMaxShapes) break;
      }
    }
  } else if (request.mode == static_cast<int32_t>(SliceMode::Grid)) {
    layoutGrid(request, cells);
    for (const SlicePolygon& cell : cells) appendBox(cell.vertices.data(), cell.vertices.size(), cell.isRect);
  }
  // Full frame, any unknown mode, and Advanced Output with nothing usable.
  if (boxes.empty()) {
    const SlicePolygon frame = fullFramePolygon(w, h);
    appendBox(frame.vertices.data(), frame.vertices.size(), frame.isRect);
  }

  if (glResources) {
    boxBuffer.upload(reinterpret_cast<const float*>(boxes.data()), static_cast<int32_t>(boxes.size()));
  }
}

void SliceGeom::drawBoxes(GlProgram& program, float grow) {
  // Without a vertex array (never created, released, or its creation failed) there is nothing to draw.
  if (boxes.empty() || boxBuffer.vao == 0) return;
  glUniform1f(program.uniform("uGrow"), grow);
  glBindVertexArray(boxBuffer.vao);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(boxes.size()));
  glBindVertexArray(0);
}

}  // namespace fx
