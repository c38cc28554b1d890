#include "geometry/box_fit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMinStep = 0.05f;
constexpr float kMinStepSquared = kMinStep * kMinStep;

bool tooClose(Vec2 a, Vec2 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy < kMinStepSquared;
}

}  // namespace

void cleanOutline(std::vector<Vec2>& vertices) {
  const size_t n = vertices.size();
  Vec2* v = vertices.data();
  // Nearly every outline keeps all its vertices; find the first one to drop before compacting.
  size_t first = 1;
  while (first < n && !tooClose(v[first], v[first - 1])) ++first;
  size_t kept = first;
  for (size_t i = first + 1; i < n; ++i) {
    if (!tooClose(v[i], v[kept - 1])) v[kept++] = v[i];
  }
  if (n == 0) kept = 0;
  while (kept > 1 && tooClose(v[kept - 1], v[0])) --kept;
  vertices.resize(kept);
}

float signedArea(const Vec2* v, size_t count) {
  if (count == 0) return 0.0f;
  double sum = 0.0;
  for (size_t i = 0; i + 1 < count; ++i) {
    sum += static_cast<double>(v[i].x) * v[i + 1].y - static_cast<double>(v[i + 1].x) * v[i].y;
  }
  sum += static_cast<double>(v[count - 1].x) * v[0].y - static_cast<double>(v[0].x) * v[count - 1].y;
  return static_cast<float>(0.5 * sum);
}

BoxInstance fitBox(const Vec2* v, size_t count, bool isRect) {
  BoxInstance b{};
  if (isRect && count == 4) {
    b.centerX = (v[0].x + v[1].x + v[2].x + v[3].x) / 4.0f;
    b.centerY = (v[0].y + v[1].y + v[2].y + v[3].y) / 4.0f;
    const float ex = v[1].x - v[0].x;
    const float ey = v[1].y - v[0].y;
    const float len = std::sqrt(ex * ex + ey * ey);
    const float div = std::max(len, 1e-4f);
    b.axisX = ex / div;
    b.axisY = ey / div;
    b.halfWidth = len / 2.0f;
    const float fx = v[2].x - v[1].x;
    const float fy = v[2].y - v[1].y;
    b.halfHeight = std::sqrt(fx * fx + fy * fy) / 2.0f;
    return b;
  }
  if (count == 0) {
    b.axisX = 1.0f;
    return b;
  }
  float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
  for (size_t i = 1; i < count; ++i) {
    minX = std::min(minX, v[i].x);
    maxX = std::max(maxX, v[i].x);
    minY = std::min(minY, v[i].y);
    maxY = std::max(maxY, v[i].y);
  }
  b.centerX = (minX + maxX) / 2.0f;
  b.centerY = (minY + maxY) / 2.0f;
  b.axisX = 1.0f;
  b.axisY = 0.0f;
  b.halfWidth = (maxX - minX) / 2.0f;
  b.halfHeight = (maxY - minY) / 2.0f;
  return b;
}
