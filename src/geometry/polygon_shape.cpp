#include "geometry/polygon_shape.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

double distanceSquared(Vec2 a, Vec2 b) {
  const double dx = static_cast<double>(a.x) - b.x;
  const double dy = static_cast<double>(a.y) - b.y;
  return dx * dx + dy * dy;
}

double segmentDistanceSquared(double px, double py, Vec2 a, Vec2 b) {
  const double ex = static_cast<double>(b.x) - a.x, ey = static_cast<double>(b.y) - a.y;
  const double wx = px - a.x, wy = py - a.y;
  const double ll = ex * ex + ey * ey;
  const double t = ll > 0.0 ? std::clamp((wx * ex + wy * ey) / ll, 0.0, 1.0) : 0.0;
  const double dx = wx - ex * t, dy = wy - ey * t;
  return dx * dx + dy * dy;
}

// p lies between a and b, within kStraightTolerance of the line through them.
bool onStraightLine(Vec2 a, Vec2 p, Vec2 b) {
  const double ex = static_cast<double>(b.x) - a.x, ey = static_cast<double>(b.y) - a.y;
  const double wx = static_cast<double>(p.x) - a.x, wy = static_cast<double>(p.y) - a.y;
  const double ll = ex * ex + ey * ey;
  if (!(ll > 0.0)) return false;
  const double along = wx * ex + wy * ey;
  const double across = ex * wy - ey * wx;
  return along > 0.0 && along < ll && across * across < kStraightTolerance * kStraightTolerance * ll;
}

// Positive inside by the even-odd rule, the distance to the nearest edge.
double signedDepth(const Vec2* v, size_t n, double x, double y) {
  double best = 1e300;
  for (size_t i = 0; i < n; ++i) best = std::min(best, segmentDistanceSquared(x, y, v[i], v[i + 1 < n ? i + 1 : 0]));
  const double d = std::sqrt(best);
  return insideEvenOdd(v, n, x, y) ? d : -d;
}

bool lessPromising(const DepthCell& a, const DepthCell& b) { return a.bound < b.bound; }

}  // namespace

void cornerOutline(const std::vector<Vec2>& in, std::vector<Vec2>& out) {
  out.clear();
  const double minStep2 = static_cast<double>(kMinCornerStep) * kMinCornerStep;
  for (const Vec2& p : in) {
    if (out.empty() || distanceSquared(p, out.back()) >= minStep2) out.push_back(p);
  }
  while (out.size() > 1 && distanceSquared(out.back(), out.front()) < minStep2) out.pop_back();
  const size_t n = out.size();
  if (n < 3) return;
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vec2 prev = kept > 0 ? out[kept - 1] : out[n - 1];
    if (!onStraightLine(prev, out[i], out[i + 1 < n ? i + 1 : 0])) out[kept++] = out[i];
  }
  out.resize(kept);
}

bool insideEvenOdd(const Vec2* v, size_t n, double x, double y) {
  bool inside = false;
  for (size_t i = 0; i < n; ++i) {
    const Vec2 a = v[i];
    const Vec2 b = v[i + 1 < n ? i + 1 : 0];
    if ((a.y > y) != (b.y > y) &&
        x < a.x + (static_cast<double>(b.x) - a.x) * (y - a.y) / (static_cast<double>(b.y) - a.y)) {
      inside = !inside;
    }
  }
  return inside;
}

double evenOddArea(const Vec2* v, size_t n, std::vector<double>& ys, std::vector<double>& xs) {
  if (n < 3) return 0.0;
  // Between two neighbouring heights of vertices and crossings no edges cross, so the filled
  // width changes linearly and a band's area is its width halfway up times its height.
  ys.clear();
  for (size_t i = 0; i < n; ++i) ys.push_back(v[i].y);
  for (size_t i = 0; i < n; ++i) {
    const Vec2 a = v[i], b = v[(i + 1) % n];
    for (size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      const Vec2 c = v[j], d = v[(j + 1) % n];
      const double rx = static_cast<double>(b.x) - a.x, ry = static_cast<double>(b.y) - a.y;
      const double sx = static_cast<double>(d.x) - c.x, sy = static_cast<double>(d.y) - c.y;
      const double den = rx * sy - ry * sx;
      if (den == 0.0) continue;
      const double qx = static_cast<double>(c.x) - a.x, qy = static_cast<double>(c.y) - a.y;
      const double t = (qx * sy - qy * sx) / den;
      const double u = (qx * ry - qy * rx) / den;
      if (t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0) ys.push_back(a.y + t * ry);
    }
  }
  std::sort(ys.begin(), ys.end());
  const size_t bands = static_cast<size_t>(std::unique(ys.begin(), ys.end()) - ys.begin());
  double area = 0.0;
  for (size_t k = 0; k + 1 < bands; ++k) {
    const double y = (ys[k] + ys[k + 1]) / 2.0;
    xs.clear();
    for (size_t i = 0; i < n; ++i) {
      const Vec2 a = v[i], b = v[(i + 1) % n];
      if ((a.y > y) == (b.y > y)) continue;
      xs.push_back(a.x + (static_cast<double>(b.x) - a.x) * (y - a.y) / (static_cast<double>(b.y) - a.y));
    }
    // Sorted, the crossings alternate in and out.
    std::sort(xs.begin(), xs.end());
    double width = 0.0;
    for (size_t i = 0; i + 1 < xs.size(); i += 2) width += xs[i + 1] - xs[i];
    area += width * (ys[k + 1] - ys[k]);
  }
  return area;
}

double deepestInside(const Vec2* v, size_t n, std::vector<DepthCell>& heap) {
  if (n < 3) return 0.0;
  float minX = v[0].x, maxX = minX, minY = v[0].y, maxY = minY;
  for (size_t i = 1; i < n; ++i) {
    minX = std::min(minX, v[i].x);
    maxX = std::max(maxX, v[i].x);
    minY = std::min(minY, v[i].y);
    maxY = std::max(maxY, v[i].y);
  }
  const double width = static_cast<double>(maxX) - minX, height = static_cast<double>(maxY) - minY;
  // Branch and bound over square cells: a cell can hold no point deeper than its centre's depth
  // plus its half diagonal, so cells that cannot beat the best found are never split.
  const double size = std::max(std::min(width, height), std::max(width, height) / 64.0);
  if (!(size > 0.0)) return 0.0;
  heap.clear();
  double best = 0.0;
  const auto push = [&](double x, double y, double half) {
    const double d = signedDepth(v, n, x, y);
    best = std::max(best, d);
    const double bound = d + half * 1.4142135623730951;
    if (bound - best <= 0.25) return;
    heap.push_back({x, y, half, d, bound});
    std::push_heap(heap.begin(), heap.end(), lessPromising);
  };
  for (double x = minX; x < maxX; x += size) {
    for (double y = minY; y < maxY; y += size) push(x + size / 2.0, y + size / 2.0, size / 2.0);
  }
  // Enough cells for any real outline to a quarter pixel; the bound only caps a pathological one.
  for (int visited = 0; !heap.empty() && visited < 20000; ++visited) {
    std::pop_heap(heap.begin(), heap.end(), lessPromising);
    const DepthCell cell = heap.back();
    heap.pop_back();
    if (cell.bound - best <= 0.25) continue;
    const double h = cell.half / 2.0;
    push(cell.x - h, cell.y - h, h);
    push(cell.x + h, cell.y - h, h);
    push(cell.x - h, cell.y + h, h);
    push(cell.x + h, cell.y + h, h);
  }
  return best;
}

void cornerTexels(const Vec2* v, size_t n, std::vector<float>& out) {
  for (size_t i = 0; i < n; ++i) {
    const Vec2 prev = v[(i + n - 1) % n];
    const Vec2 cur = v[i];
    const Vec2 next = v[(i + 1) % n];
    const double inLength = std::sqrt(distanceSquared(cur, prev));
    const double outLength = std::sqrt(distanceSquared(next, cur));
    const double u1x = (prev.x - static_cast<double>(cur.x)) / inLength, u1y = (prev.y - static_cast<double>(cur.y)) / inLength;
    const double u2x = (next.x - static_cast<double>(cur.x)) / outLength, u2y = (next.y - static_cast<double>(cur.y)) / outLength;
    const double sine = std::fabs(u1x * u2y - u1y * u2x);
    bool cut = sine > kMinCutTurn;
    if (cut) {
      // A point just inside the turn, on its bisector: whether the wedge is filled decides.
      const double bx = u1x + u2x, by = u1y + u2y;
      const double step = 1e-3 * std::min(inLength, outLength) / std::sqrt(bx * bx + by * by);
      cut = insideEvenOdd(v, n, cur.x + bx * step, cur.y + by * step);
    }
    double clearance = 0.0;
    if (cut) {
      // Beyond twice half the shorter edge the distance limits no profile's cut: the search stops
      // there, which spares the far edges of a long outline.
      const double shorter = std::min(inLength, outLength);
      double best = shorter * shorter;
      const size_t before = (i + n - 1) % n;
      for (size_t j = 0; j < n; ++j) {
        if (j == i || j == before) continue;
        const Vec2 a = v[j], b = v[j + 1 < n ? j + 1 : 0];
        // An edge whose bounds lie farther away than the nearest so far cannot be nearer.
        const double gapX = std::max({0.0, static_cast<double>(std::min(a.x, b.x)) - cur.x, cur.x - static_cast<double>(std::max(a.x, b.x))});
        const double gapY = std::max({0.0, static_cast<double>(std::min(a.y, b.y)) - cur.y, cur.y - static_cast<double>(std::max(a.y, b.y))});
        if (gapX * gapX + gapY * gapY >= best) continue;
        best = std::min(best, segmentDistanceSquared(cur.x, cur.y, a, b));
      }
      clearance = std::sqrt(best);
    }
    out.insert(out.end(), {cur.x, cur.y, static_cast<float>(std::min(inLength, outLength) / 2.0),
                           static_cast<float>(clearance)});
  }
}

void arcTexels(const Vec2* v, size_t n, size_t cornerFirst, std::vector<float>& out) {
  constexpr double kPi = 3.14159265358979323846;
  double length = 0.0;
  double shorter[3] = {0.0, 0.0, 0.0};
  for (size_t i = 0; i <= n; ++i) {
    out.insert(out.end(), {static_cast<float>(length), static_cast<float>(shorter[0]), static_cast<float>(shorter[1]),
                           static_cast<float>(shorter[2])});
    if (i == n) break;
    const Vec2 prev = v[(i + n - 1) % n];
    const Vec2 cur = v[i];
    const Vec2 next = v[(i + 1) % n];
    const double outLength = std::sqrt(distanceSquared(next, cur));
    length += outLength;
    // The longest cut, per unit of share, of the three profiles that reach no farther than it.
    const float* texel = &out[(cornerFirst + i) * 4];
    const double reach = std::min(static_cast<double>(texel[2]), static_cast<double>(texel[3]));
    if (!(reach > 0.0)) continue;
    const double inLength = std::sqrt(distanceSquared(cur, prev));
    const double u1x = (prev.x - static_cast<double>(cur.x)) / inLength, u1y = (prev.y - static_cast<double>(cur.y)) / inLength;
    const double u2x = (next.x - static_cast<double>(cur.x)) / outLength, u2y = (next.y - static_cast<double>(cur.y)) / outLength;
    // The angle inside the corner, between the two edges.
    const double angle = std::acos(std::clamp(u1x * u2x + u1y * u2y, -1.0, 1.0));
    // A cut of c takes 2c of the two edges and puts back an arc of c about the vertex, the arc
    // tangent to both edges (radius c tan(angle / 2), turning by pi - angle), or the chord.
    shorter[0] += reach * (2.0 - angle);
    shorter[1] += reach * (2.0 - std::tan(angle / 2.0) * (kPi - angle));
    shorter[2] += reach * (2.0 - 2.0 * std::sin(angle / 2.0));
  }
}

float clockwiseSign(const Vec2* v, size_t n) {
  double twiceArea = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Vec2 a = v[i], b = v[(i + 1) % n];
    twiceArea += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return twiceArea <= 0.0 ? 1.0f : -1.0f;
}

}  // namespace fx
