// One oriented box per shape: outline clean-up, area and the fit itself.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/slice_layout.h"

// One box as the GPU reads it (a vec4 and a vec3 attribute per instance).
struct BoxInstance {
  float centerX;
  float centerY;
  float axisX;       // unit vector of the local x axis; local y is (-axisY, axisX)
  float axisY;
  float halfWidth;   // along local x
  float halfHeight;  // along local y
  float boxIndex;    // position in the box list
};
static_assert(sizeof(BoxInstance) == 28, "BoxInstance is 7 floats without gaps");

// Drops vertices closer than 0.05 px to the last one kept, then a tail that repeats the first.
void cleanOutline(std::vector<Vec2>& vertices);

// Positive for counterclockwise vertices (y up); summed in double.
float signedArea(const Vec2* vertices, size_t count);
inline float signedArea(const std::vector<Vec2>& vertices) {
  return signedArea(vertices.data(), vertices.size());
}

// Signed area and bounds of a mapped outline.
struct OutlineMeasure {
  float area;
  float minX;
  float minY;
  float maxX;
  float maxY;
};

// The rebuild's fast path: maps the composition points (x, y pairs) and measures the outline in
// one pass without storing it. False when cleanOutline would drop a vertex (or there are fewer
// than 3); the caller then maps, cleans and measures the outline step by step. The area is the
// signedArea of the mapped outline, summed in double in another order.
bool measureMappedOutline(const float* points, size_t pointCount, const OutputMapping& mapping,
                          OutlineMeasure& out);

// The upright box around the bounds.
BoxInstance boundsBox(float minX, float minY, float maxX, float maxY);

// A rectangle keeps its size and rotation, with its first side as local x; anything else gets
// its upright bounding box. Box and unit index are left 0.
BoxInstance fitBox(const Vec2* vertices, size_t count, bool isRect);
inline BoxInstance fitBox(const SlicePolygon& polygon) {
  return fitBox(polygon.vertices.data(), polygon.vertices.size(), polygon.isRect);
}
