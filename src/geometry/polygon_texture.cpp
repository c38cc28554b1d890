/*
 * Turns slice outlines into one float array and hands it to shaders as a buffer texture. A rebuild
 * runs clear, then add per outline, then assemble, which copies the kept points behind a
 * directory, has the edges binned and uploads if initGl has run. Between rebuilds, bind and unbind
 * only attach the result.
 */
#include "geometry/polygon_texture.h"

#include <glad/gl.h>

#include "geometry/polygon_texels.h"

namespace fx {

void PolygonTexture::initGl() {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &limit);
  // Every GL 3.1 driver takes 65536 texels; one that does not answer gets that much.
  maxTexels = limit >= 65536 ? limit : 65536;
  glResources = true;
}

void PolygonTexture::releaseGl() {
  if (texture != 0) glDeleteTextures(1, &texture);
  texture = 0;
  buffer.release();
  glResources = false;
  data.clear();
  polygons = 0;
}

// The texels and texture of the previous layout stay bindable until assemble replaces them.
void PolygonTexture::clear() {
  points.clear();
  entries.clear();
}

void PolygonTexture::add(size_t boxIndex, const std::vector<Vec2>& outline) {
  cornerOutline(outline, corners);
  const size_t n = corners.size();
  if (n < 3 || n > kMaxPolygonPoints) return;
  const float depth = static_cast<float>(deepestInside(corners.data(), n, depthCells));
  // Taken before cornerTexels appends, because arcTexels reads those corner texels back from this
  // position.
  const size_t first = points.size() / 4;
  entries.push_back({static_cast<int32_t>(boxIndex), static_cast<int32_t>(first), static_cast<int32_t>(n), depth,
                     clockwiseSign(corners.data(), n)});
  cornerTexels(corners.data(), n, points);
  arcTexels(corners.data(), n, first, points);
}

void PolygonTexture::assemble(size_t boxCount, float reach) {
  binReach = reach;
  polygons = 0;
  data.clear();
  if (entries.empty()) return;
  // Directory first, one texel per box, then the points.
  data.assign(boxCount * 4, 0.0f);
  int64_t texels = static_cast<int64_t>(boxCount);
  // With 4 points, size is 8 + 1 = 9 texels: 4 corners and 5 arc texels.
  for (const Entry& entry : entries) {
    // The points, then their lengths along the outline and one more for the whole of it.
    const int64_t size = KS_ARC_TEXEL(0, static_cast<int64_t>(entry.count), static_cast<int64_t>(entry.count)) + 1;
    // Stops at the first outline that does not fit; the slots not reached stay zero, so count 0
    // draws them as boxes.
    if (texels + size > maxTexels) break;
    // Box indices given to add must be below boxCount. The pointer is fetched anew each round,
    // since the insert below may move data.
    float* slot = &data[static_cast<size_t>(entry.box) * 4];
    slot[0] = static_cast<float>(texels);
    slot[1] = static_cast<float>(entry.count);
    slot[2] = entry.depth;
    slot[3] = entry.clockwise;
    const auto from = points.begin() + static_cast<ptrdiff_t>(entry.first) * 4;
    data.insert(data.end(), from, from + static_cast<ptrdiff_t>(size) * 4);
    texels += size;
    ++polygons;
  }
  if (polygons == 0) {
    data.clear();
    return;
  }
  // Must precede the upload: it appends bins to data and rewrites slot[3].
  sortEdgesIntoBins(texels);
  if (glResources) upload();
}

void PolygonTexture::upload() {
  if (buffer.id == 0) {
    const bool made = buffer.create();
    glGenTextures(1, &texture);
    // After a failure both names are zero, so bind answers false and the next upload tries again.
    if (!made || texture == 0) {
      if (texture != 0) glDeleteTextures(1, &texture);
      texture = 0;
      buffer.release();
      return;
    }
  }
  buffer.upload(GL_TEXTURE_BUFFER, data.data(), static_cast<int64_t>(data.size() * sizeof(float)), GL_STATIC_DRAW);
  // Attached again after every upload, so a new, larger data store is the one the texture reads.
  glBindTexture(GL_TEXTURE_BUFFER, texture);
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffer.id);
  glBindTexture(GL_TEXTURE_BUFFER, 0);
}

bool PolygonTexture::bind(int unit) const {
  if (polygons == 0 || texture == 0) return false;
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_BUFFER, texture);
  glActiveTexture(GL_TEXTURE0);
  return true;
}

void PolygonTexture::unbind(int unit) const {
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace fx
