/*
 * Reduces slice outlines to what drawing needs: a vertex list without near-duplicates, a signed
 * area, and a centre, axis and half-size box. cleanOutline and measureMappedOutline share the same
 * distance test, so an outline that measures successfully is one that cleaning would leave whole.
 * The measuring function maps raw points on the fly and needs no vertex list; its false answer
 * tells the caller that this shortcut does not apply.
 */
#include "geometry/box_fit.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KS_GEOMETRY_SSE2 1
#endif

namespace {

// Distance in output pixels below which two neighbouring vertices count as one. It is compared
// squared, as 0.0025, to avoid a square root.
constexpr float kMinStep = 0.05f;
constexpr float kMinStepSquared = kMinStep * kMinStep;

bool tooClose(Vec2 a, Vec2 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy < kMinStepSquared;
}

double cross(float ax, float ay, float bx, float by) {
  // Widened before multiplying: products of coordinates in the thousands nearly cancel in the sum,
  // and float would lose the difference.
  return static_cast<double>(ax) * by - static_cast<double>(bx) * ay;
}

}  // namespace

void cleanOutline(std::vector<Vec2>& vertices) {
  const size_t n = vertices.size();
  Vec2* v = vertices.data();
  // Nearly every outline keeps all its vertices; find the first one to drop before compacting.
  size_t first = 1;
  while (first < n && !tooClose(v[first], v[first - 1])) ++first;
  // Vertices before `first` are already in place, so compaction starts there and writes nothing
  // when no vertex is dropped.
  size_t kept = first;
  for (size_t i = first + 1; i < n; ++i) {
    // Compares with the last vertex kept, not the one just before, so a run of tiny steps
    // collapses until it has moved far enough in total.
    if (!tooClose(v[i], v[kept - 1])) v[kept++] = v[i];
  }
  // The search starts at 1, so an empty list would otherwise be resized to one vertex.
  if (n == 0) kept = 0;
  while (kept > 1 && tooClose(v[kept - 1], v[0])) --kept;
  vertices.resize(kept);
}

// Shoelace formula, whose sign gives the winding: (0,0), (1,0), (1,1), (0,1) yields +1, and the
// reverse order yields -1.
float signedArea(const Vec2* v, size_t count) {
  if (count == 0) return 0.0f;
  double sum = 0.0;
  for (size_t i = 0; i + 1 < count; ++i) {
    sum += static_cast<double>(v[i].x) * v[i + 1].y - static_cast<double>(v[i + 1].x) * v[i].y;
  }
  sum += static_cast<double>(v[count - 1].x) * v[0].y - static_cast<double>(v[0].x) * v[count - 1].y;
  return static_cast<float>(0.5 * sum);
}

// A rectangle keeps its rotation: the axis follows the edge from vertex 0 to 1, and the height
// comes from the edge from 1 to 2. Corners (0,0), (4,0), (4,2), (0,2) give centre (2,1), axis
// (1,0) and half sizes 2 and 1. Other outlines get their upright bounds.
BoxInstance fitBox(const Vec2* v, size_t count, bool isRect) {
  BoxInstance b{};
  if (isRect && count == 4) {
    b.centerX = (v[0].x + v[1].x + v[2].x + v[3].x) / 4.0f;
    b.centerY = (v[0].y + v[1].y + v[2].y + v[3].y) / 4.0f;
    const float ex = v[1].x - v[0].x;
    const float ey = v[1].y - v[0].y;
    const float len = std::sqrt(ex * ex + ey * ey);
    // Keeps a zero-length edge from dividing by zero; the axis is then (0,0).
    const float div = std::max(len, 1e-4f);
    b.axisX = ex / div;
    b.axisY = ey / div;
    b.halfWidth = len / 2.0f;
    const float fx = v[2].x - v[1].x;
    const float fy = v[2].y - v[1].y;
    b.halfHeight = std::sqrt(fx * fx + fy * fy) / 2.0f;
    return b;
  }
  if (count == 0) return boundsBox(0.0f, 0.0f, 0.0f, 0.0f);
  float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
  for (size_t i = 1; i < count; ++i) {
    minX = std::min(minX, v[i].x);
    maxX = std::max(maxX, v[i].x);
    minY = std::min(minY, v[i].y);
    maxY = std::max(maxY, v[i].y);
  }
  return boundsBox(minX, minY, maxX, maxY);
}

BoxInstance boundsBox(float minX, float minY, float maxX, float maxY) {
  BoxInstance b{};
  b.centerX = (minX + maxX) / 2.0f;
  b.centerY = (minY + maxY) / 2.0f;
  b.axisX = 1.0f;
  b.axisY = 0.0f;
  b.halfWidth = (maxX - minX) / 2.0f;
  b.halfHeight = (maxY - minY) / 2.0f;
  return b;
}

// Fills `out` only on success; with fewer than three points, or with two neighbours too close, it
// returns false and leaves `out` untouched.
bool measureMappedOutline(const float* points, size_t n, const OutputMapping& m, OutlineMeasure& out) {
  if (n < 3) return false;
  const float firstX = points[0] * m.sx;
  // Subtracting from m.ch flips the y axis before scaling, which also reverses the winding and so
  // the sign of the area.
  const float firstY = (m.ch - points[1]) * m.sy;
  float lastX = firstX, lastY = firstY;
  float minX = firstX, maxX = firstX, minY = firstY, maxY = firstY;
  double area = 0.0;
  bool close = false;
  size_t i = 1;

#ifdef KS_GEOMETRY_SSE2
  // Two points per step: the mapping, the distance to the previous point, the cross products in
  // double and the bounds. x * 1 + 0 and -y + ch are exact, so the mapping matches mapToOutput.
  const __m128 sign = _mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f);
  const __m128 offset = _mm_setr_ps(0.0f, m.ch, 0.0f, m.ch);
  const __m128 scale = _mm_setr_ps(m.sx, m.sy, m.sx, m.sy);
  const __m128 minStep = _mm_set1_ps(kMinStepSquared);
  __m128 prev = _mm_setr_ps(firstX, firstY, firstX, firstY);  // its upper half: the last point taken
  __m128d prevD = _mm_setr_pd(firstX, firstY);                 // the same point in double
  __m128 lo = prev, hi = prev;
  __m128 tooNear = _mm_setzero_ps();
  __m128d sums = _mm_setzero_pd();
  // Point 0 is already taken, so pairs start at 1. Five points are used up as 1-2 and 3-4; with
  // four, point 3 is left to the scalar loop.
  for (; i + 1 < n; i += 2) {
    const __m128 cur = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(points + 2 * i), sign), offset), scale);
    const __m128 before = _mm_shuffle_ps(prev, cur, _MM_SHUFFLE(1, 0, 3, 2));  // points i-1 and i
    const __m128 d = _mm_sub_ps(cur, before);
    const __m128 d2 = _mm_mul_ps(d, d);
    // Swapping x and y within each point before adding puts its squared distance in both of its
    // lanes.
    const __m128 dist2 = _mm_add_ps(d2, _mm_shuffle_ps(d2, d2, _MM_SHUFFLE(2, 3, 0, 1)));
    // Gathered over the whole run and tested once afterwards, which keeps a branch out of the
    // loop.
    tooNear = _mm_or_ps(tooNear, _mm_cmplt_ps(dist2, minStep));
    const __m128d b0 = _mm_cvtps_pd(cur);                           // point i
    const __m128d b1 = _mm_cvtps_pd(_mm_movehl_ps(cur, cur));       // point i + 1
    const __m128d p0 = _mm_mul_pd(prevD, _mm_shuffle_pd(b0, b0, 1));  // x(i-1) y(i), y(i-1) x(i)
    const __m128d p1 = _mm_mul_pd(b0, _mm_shuffle_pd(b1, b1, 1));
    // The low halves hold the x * y products and the high halves the y * x ones, so the difference
    // is one cross product per lane.
    sums = _mm_add_pd(sums, _mm_sub_pd(_mm_unpacklo_pd(p0, p1), _mm_unpackhi_pd(p0, p1)));
    prevD = b1;
    lo = _mm_min_ps(lo, cur);
    hi = _mm_max_ps(hi, cur);
    prev = cur;
  }
  close = _mm_movemask_ps(tooNear) != 0;
  alignas(16) float l[4], h[4], p[4];
  alignas(16) double s[2];
  _mm_store_ps(l, lo);
  _mm_store_ps(h, hi);
  _mm_store_ps(p, prev);
  _mm_store_pd(s, sums);
  // Lanes 0 and 2 hold x, lanes 1 and 3 hold y, so each bound is folded from two lanes.
  minX = std::min(l[0], l[2]);
  minY = std::min(l[1], l[3]);
  maxX = std::max(h[0], h[2]);
  maxY = std::max(h[1], h[3]);
  // The upper half is the later point of the last pair, which the scalar loop and the closing edge
  // continue from.
  lastX = p[2];
  lastY = p[3];
  area = s[0] + s[1];
#endif

  // Takes the one point the pairs may leave over, or all points after the first when SSE2 is not
  // available.
  for (; i < n; ++i) {
    const float x = points[2 * i] * m.sx;
    const float y = (m.ch - points[2 * i + 1]) * m.sy;
    close = close || tooClose({x, y}, {lastX, lastY});
    area += cross(lastX, lastY, x, y);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    lastX = x;
    lastY = y;
  }
  // The edge from the last point back to the first is not part of either loop, so its distance and
  // its cross product are added here.
  if (close || tooClose({lastX, lastY}, {firstX, firstY})) return false;
  area += cross(lastX, lastY, firstX, firstY);
  out.area = static_cast<float>(0.5 * area);
  out.minX = minX;
  out.minY = minY;
  out.maxX = maxX;
  out.maxY = maxY;
  return true;
}
