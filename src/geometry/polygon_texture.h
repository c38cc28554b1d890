// The polygon outlines the cut program walks, for boxes drawn along their slice's own outline:
// kept at a rebuild, laid out as polygon_texels.h names it, and held in a buffer texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/polygon_shape.h"
#include "geometry/slice_layout.h"
#include "gl/gl_toolkit.h"

namespace fx {

// The most points a slice outline has, as the reader keeps them.
constexpr size_t kMaxPolygonPoints = 256;

// A point of an outline being sorted into bins: where it is and how far from it its edge reaches.
struct OutlinePoint {
  double x;
  double y;
  double reach;
};

class PolygonTexture {
 public:
  // GL side, render thread only. releaseGl forgets the texels too.
  void initGl();
  void releaseGl();

  // A rebuild starts with no outline kept.
  void clear();
  // Keeps the cleaned `outline` as the polygon of box boxIndex; one of too few or too many
  // points is left as a box.
  void add(size_t boxIndex, const std::vector<Vec2>& outline);
  // Lays out the texels of the outlines kept for `boxCount` boxes, leaving those that would
  // outgrow the driver's buffer texture to be drawn as boxes; with a reach, each outline's edges
  // are sorted into bins by it. Uploads them when the GL side is there.
  void assemble(size_t boxCount, float reach);

  // Binds the texture to the unit and answers whether any box uses it; unbind undoes that. Both
  // leave unit 0 active.
  bool bind(int unit) const;
  void unbind(int unit) const;
  int32_t count() const { return polygons; }
  const std::vector<float>& texels() const { return data; }

 private:
  // Counts `texels` on as it lays out each outline's bins after the points; an outline whose
  // bins would pass the driver's limit is walked whole.
  void sortEdgesIntoBins(int64_t& texels);
  void upload();

  struct Entry {
    int32_t box;      // box index
    int32_t first;    // first point in `points`, in texels
    int32_t count;
    float depth;      // radius of the largest circle inside
    float clockwise;  // 1 when the points run clockwise on the output, -1 when not
  };

  std::vector<float> data;
  int32_t polygons = 0;
  GrowBuffer buffer;
  uint32_t texture = 0;
  bool glResources = false;
  int64_t maxTexels = 65536;  // the driver's limit for a buffer texture; every GL 3.1 one takes this
  std::vector<Entry> entries;
  std::vector<float> points;
  float binReach = 0.0f;

  // Reused from rebuild to rebuild.
  std::vector<Vec2> corners;
  std::vector<DepthCell> depthCells;
  std::vector<OutlinePoint> binPoints;
  std::vector<uint32_t> binStart;
  std::vector<uint32_t> binFill;
  std::vector<int32_t> binEdges;
};

}  // namespace fx
