// One oriented box per shape: outline clean-up, area and the fit itself.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/slice_layout.h"

// One box as the GPU reads it (two vec4 attributes per instance).
struct BoxInstance {
  float centerX;
  float centerY;
  float axisX;       // unit vector of the local x axis; local y is (-axisY, axisX)
  float axisY;
  float halfWidth;   // along local x
  float halfHeight;  // along local y
  float boxIndex;    // position in the box list
  float unitIndex;
};
static_assert(sizeof(BoxInstance) == 32, "BoxInstance is 8 floats without gaps");

// Drops vertices closer than 0.05 px to the last one kept, then a tail that repeats the first.
void cleanOutline(std::vector<Vec2>& vertices);

// Positive for counterclockwise vertices (y up); summed in double.
float signedArea(const Vec2* vertices, size_t count);
inline float signedArea(const std::vector<Vec2>& vertices) {
  return signedArea(vertices.data(), vertices.size());
}

// A rectangle keeps its size and rotation, with its first side as local x; anything else gets
// its upright bounding box. Box and unit index are left 0.
BoxInstance fitBox(const Vec2* vertices, size_t count, bool isRect);
inline BoxInstance fitBox(const SlicePolygon& polygon) {
  return fitBox(polygon.vertices.data(), polygon.vertices.size(), polygon.isRect);
}
