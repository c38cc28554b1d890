// The boxes' places in the slice order: computed on each rebuild and kept beside the box
// buffer as a per-instance attribute, so a frame changes only uniforms.
#include <glad/gl.h>

#include "geometry/slice_geom.h"
#include "geometry/slice_order.h"

namespace fx {

namespace {
constexpr GLuint kRankLocation = 2;
}  // namespace

void SliceGeom::createRankGl() {
  // Without the box array there is nothing to attach to; without this buffer every box reads
  // place 0, which draws as before.
  if (boxBuffer.vao == 0) return;
  glGenBuffers(1, &rankBuffer);
  if (rankBuffer == 0) return;
  glBindVertexArray(boxBuffer.vao);
  glBindBuffer(GL_ARRAY_BUFFER, rankBuffer);
  glEnableVertexAttribArray(kRankLocation);
  glVertexAttribPointer(kRankLocation, 1, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(sizeof(float)), nullptr);
  glVertexAttribDivisor(kRankLocation, 1);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  rankCapacity = 0;
}

void SliceGeom::releaseRankGl() {
  if (rankBuffer != 0) glDeleteBuffers(1, &rankBuffer);
  rankBuffer = 0;
  rankCapacity = 0;
}

void SliceGeom::orderRanks(const SliceRequest& request, uint64_t seed) {
  orderBoxes(boxes.data(), boxes.size(), request.sliceOrder, seed, static_cast<float>(request.viewportWidth),
             static_cast<float>(request.viewportHeight), orderScratch, ranks);
  if (!glResources || rankBuffer == 0) return;
  const int64_t size = static_cast<int64_t>(ranks.size() * sizeof(float));
  glBindBuffer(GL_ARRAY_BUFFER, rankBuffer);
  if (rankCapacity < size) {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), ranks.data(), GL_DYNAMIC_DRAW);
    rankCapacity = size;
  } else if (size != 0) {
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size), ranks.data());
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace fx
