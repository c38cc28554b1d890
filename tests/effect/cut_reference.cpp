#include "cut_reference.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cutref {

namespace {

constexpr double kQuarterTurn = 1.5707963;

double clamp01(double x) { return std::min(std::max(x, 0.0), 1.0); }

// Coverage of an edge at signed distance x, over one pixel.
double ramp(double x) { return clamp01(x + 0.5); }

double gaussian(double x, double sigma) { return std::exp(-x * x / std::max(2.0 * sigma * sigma, 1e-4)); }

double smoothStep(double e0, double e1, double x) {
  const double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0 - 2.0 * t);
}

// A negative corner value draws Curve Out in place of every profile but Curve Out itself, which
// becomes Curve In.
int profileFor(int profile, double cornerValue) {
  if (cornerValue >= 0.0) return profile;
  return profile == 1 ? 0 : 1;
}

// The lines of one fragment as they are laid over one another: the coverage of the most covering,
// the distance to the nearest line that glows as a whole line, and the glow of those lit in part.
struct Lines {
  double coverage = 0.0;
  double glowDistance = 1e5;
  double litGlow = 0.0;
};

// Where a pixel's nearest point of a line lies along it, clockwise from the line's start, and the
// line's length (0 where there is no line to measure).
struct Along {
  double position = 0.0;
  double length = 0.0;
};

// Lays one line's band, covering `cover` of the pixel, `across` px from it. A line the marquee
// takes in is lit as far as its nearest point is and glows as much; with the draw on, `span`, every
// line is also trimmed to its drawn part and glows only round what is drawn. Such lines glow each
// on its own, the brightest counting. `at` measures the line, only when something needs it.
void layLine(const Uniforms& u, const Box& box, const DrawSpan* span, double cover, double across, bool takenIn,
             const std::function<Along()>& at, Lines& lines);

// Stripes, fill, masked source, glow and output from the shape's distance and the lines; the
// fill and the masked source show `shown` of themselves.
void finish(const Uniforms& u, const Box& box, double px, double py, double dA, const Lines& lines, double shown,
            const Sampler& source, Vec4& out);

using Point = std::array<double, 2>;

// Appends the arc about (ox, oy) of radius r from angle a0 to a1 (the short way), its end
// points included, in chords that stay within 0.0001 px of it.
void appendArc(Outline& out, double ox, double oy, double r, double a0, double a1, std::vector<ArcPiece>* arcs) {
  double sweep = a1 - a0;
  while (sweep > 3.14159265358979) sweep -= 2.0 * 3.14159265358979;
  while (sweep < -3.14159265358979) sweep += 2.0 * 3.14159265358979;
  if (arcs != nullptr) arcs->push_back({out.size(), 0, ox, oy, r, a0, sweep});
  const double step = std::sqrt(8.0 * 0.0001 / std::max(r, 1e-9));
  const int count = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / step)), 1, 20000);
  for (int i = 0; i <= count; ++i) {
    const double angle = a0 + sweep * i / count;
    out.push_back({ox + r * std::cos(angle), oy + r * std::sin(angle)});
  }
  if (arcs != nullptr) arcs->back().last = out.size() - 1;
}

}  // namespace

Outline shapeOutline(const Outline& outline) {
  // A point under a pixel from the last one kept goes, and so does one on the straight line
  // between its neighbours.
  Outline near;
  for (const Point& p : outline) {
    if (near.empty() || std::hypot(p[0] - near.back()[0], p[1] - near.back()[1]) >= 1.0) near.push_back(p);
  }
  while (near.size() > 1 && std::hypot(near.back()[0] - near.front()[0], near.back()[1] - near.front()[1]) < 1.0) {
    near.pop_back();
  }
  if (near.size() < 3) return near;
  Outline out;
  for (size_t i = 0; i < near.size(); ++i) {
    const Point& a = out.empty() ? near.back() : out.back();
    const Point& p = near[i];
    const Point& b = near[(i + 1) % near.size()];
    const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
    const double along = ((p[0] - a[0]) * (b[0] - a[0]) + (p[1] - a[1]) * (b[1] - a[1])) / length;
    const double offLine = std::fabs((p[0] - a[0]) * (b[1] - a[1]) - (p[1] - a[1]) * (b[0] - a[0])) / length;
    if (!(length > 0.0 && along > 0.0 && along < length && offLine < 0.01)) out.push_back(p);
  }
  return out;
}

double deepest(const Outline& outline) {
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (const Point& p : outline) {
    minX = std::min(minX, p[0]);
    maxX = std::max(maxX, p[0]);
    minY = std::min(minY, p[1]);
    maxY = std::max(maxY, p[1]);
  }
  // Every quarter pixel, by brute force.
  double best = 0.0;
  for (double y = minY; y <= maxY; y += 0.25) {
    for (double x = minX; x <= maxX; x += 0.25) best = std::max(best, -polylineDistance(outline, x, y));
  }
  return best;
}

Outline cutOutline(const Outline& outline, double share, int profile, size_t* firstPiece, std::vector<ArcPiece>* arcs) {
  const size_t n = outline.size();
  Outline out;
  for (size_t i = 0; i < n; ++i) {
    if (i == 1 && firstPiece != nullptr) *firstPiece = out.size();
    const Point& prev = outline[(i + n - 1) % n];
    const Point& v = outline[i];
    const Point& next = outline[(i + 1) % n];
    const double lenIn = std::hypot(prev[0] - v[0], prev[1] - v[1]);
    const double lenOut = std::hypot(next[0] - v[0], next[1] - v[1]);
    // Unit vectors from the vertex along its two edges.
    const Point u1{(prev[0] - v[0]) / lenIn, (prev[1] - v[1]) / lenIn};
    const Point u2{(next[0] - v[0]) / lenOut, (next[1] - v[1]) / lenOut};
    const double sine = std::fabs(u1[0] * u2[1] - u1[1] * u2[0]);
    // The vertex is convex where the inside of its turn is filled, a little way into the turn.
    const double into = 1e-4 * std::min(lenIn, lenOut);
    const double bisector = std::hypot(u1[0] + u2[0], u1[1] + u2[1]);
    const bool convex = sine > 0.17364817766693 &&  // turning by 10 to 170 degrees
                        polylineDistance(outline, v[0] + (u1[0] + u2[0]) / bisector * into,
                                         v[1] + (u1[1] + u2[1]) / bisector * into) < 0.0;
    // No cut reaches another edge: the notch and the steps reach twice their size from the vertex.
    double clearance = 1e300;
    for (size_t j = 0; j < n; ++j) {
      if (j == i || (j + 1) % n == i) continue;
      const Point& a = outline[j];
      const Point& b = outline[(j + 1) % n];
      clearance = std::min(clearance, std::fabs(polylineDistance({a, b}, v[0], v[1])));
    }
    const double c = share * std::min(std::min(lenIn, lenOut) / 2.0, clearance / (profile >= 3 ? 2.0 : 1.0));
    if (!convex || c <= 0.01) {
      out.push_back(v);
      continue;
    }
    const auto at = [&](double s, double t) { return Point{v[0] + s * u1[0] + t * u2[0], v[1] + s * u1[1] + t * u2[1]}; };
    const Point a = at(c, 0.0);
    const Point b = at(0.0, c);
    switch (profile) {
      case 0:  // an arc of radius c about the vertex
        appendArc(out, v[0], v[1], c, std::atan2(u1[1], u1[0]), std::atan2(u2[1], u2[0]), arcs);
        break;
      case 1: {  // the arc tangent to both edges at a and b; its centre on the bisector
        const double half = std::acos(std::clamp(u1[0] * u2[0] + u1[1] * u2[1], -1.0, 1.0)) / 2.0;
        const double r = c * std::tan(half);
        const double bx = u1[0] + u2[0], by = u1[1] + u2[1];
        const double bl = std::hypot(bx, by);
        const double reachCentre = c / std::cos(half);
        const Point o{v[0] + bx / bl * reachCentre, v[1] + by / bl * reachCentre};
        appendArc(out, o[0], o[1], r, std::atan2(a[1] - o[1], a[0] - o[0]), std::atan2(b[1] - o[1], b[0] - o[0]), arcs);
        break;
      }
      case 2:
        out.push_back(a);
        out.push_back(b);
        break;
      case 3:
        out.push_back(a);
        out.push_back(at(c, c));
        out.push_back(b);
        break;
      default:
        out.push_back(a);
        out.push_back(at(c, c / 2.0));
        out.push_back(at(c / 2.0, c / 2.0));
        out.push_back(at(c / 2.0, c));
        out.push_back(b);
        break;
    }
  }
  return out;
}

double polylineDistance(const Outline& points, double px, double py) {
  const size_t n = points.size();
  double best = 1e300;
  bool inside = false;
  for (size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    const Point& b = points[i + 1 < n ? i + 1 : 0];
    const double ex = b[0] - a[0], ey = b[1] - a[1];
    const double wx = px - a[0], wy = py - a[1];
    const double ll = ex * ex + ey * ey;
    const double t = ll > 0.0 ? clamp01((wx * ex + wy * ey) / ll) : 0.0;
    const double dx = wx - ex * t, dy = wy - ey * t;
    const double d2 = dx * dx + dy * dy;
    if (d2 < best) best = d2;
    if ((a[1] > py) != (b[1] > py) && px < a[0] + ex * (py - a[1]) / ey) inside = !inside;
  }
  return inside ? -std::sqrt(best) : std::sqrt(best);
}

double cornerDistance(double px, double py, double hx, double hy, double c, int profile) {
  const double vx = px - hx;
  const double vy = py - hy;
  const double outsideX = std::max(vx, 0.0);
  const double outsideY = std::max(vy, 0.0);
  const double rect = std::hypot(outsideX, outsideY) + std::min(std::max(vx, vy), 0.0);
  if (c <= 0.01) return rect;
  switch (profile) {
    case 0:  // a quarter-circle bite centred on the corner point
      return std::max(rect, c - std::hypot(vx, vy));
    case 1: {  // rounded with radius c
      const double wx = vx + c;
      const double wy = vy + c;
      if (wx > 0.0 && wy > 0.0) return std::hypot(wx, wy) - c;
      return rect;
    }
    case 2:  // cut at 45 degrees, c along each side
      return std::max(rect, (vx + vy + c) * 0.70710678);
    case 3:  // a square c by c taken out
      return std::max(rect, std::min(vx + c, vy + c));
    default:  // two steps of c/2
      return std::max(rect, std::max(std::min(vx + c, vy + c / 2.0), std::min(vx + c / 2.0, vy + c)));
  }
}

DashLight marqueeLight(const Uniforms& u, double position, double length, double lag) {
  DashLight out;
  const double lit = u.marq[2];
  if (lit <= 0.0 || length <= 0.0) return out;
  const double period = length / u.marq[1];
  // A lagging box's clock stands `lag` periods back the way it runs; the offset, like the clock,
  // carries the pattern clockwise. With both at 0 a dash stands centred on position 0.
  const double x = position / period - (u.marq[3] + u.dashOffset - lag * u.marq2[3]) + lit / 2.0;
  const double into = x - std::floor(x);  // periods from the start of this period's dash
  // Signed px from the nearest end of a dash, positive within it, and whether that end is the
  // dash's far end (clockwise) rather than its start.
  const bool farEnd = into < lit ? into > lit - into : into - lit < 1.0 - into;
  const double edge = (into < lit ? std::min(into, lit - into) : -std::min(into - lit, 1.0 - into)) * period;
  const double rampWidth = std::max(u.marq2[1] * lit * period / 2.0, 1.0);
  out.lit = lit >= 1.0 ? 1.0 : clamp01(edge / rampWidth + 0.5);
  out.beyond = lit >= 1.0 ? -1.0 : rampWidth / 2.0 - edge;
  out.end = 1.0;
  if (u.marq[0] > 1.5) {
    // Comets: brightest at the head, which leads in the direction of travel.
    const double fromTail = into < lit ? into / lit : (into - lit < 1.0 - into ? 1.0 : 0.0);
    out.lit *= u.marq2[2] > 0.0 ? fromTail : 1.0 - fromTail;
    // Where the fully lit middle ends, rampWidth / 2 inside the dash's end, or its middle.
    const double inside = std::min(rampWidth / 2.0 / (lit * period), 0.5);
    const double endFromTail = farEnd ? 1.0 - inside : inside;
    out.end = u.marq2[2] > 0.0 ? endFromTail : 1.0 - endFromTail;
  }
  return out;
}

double dashGlow(const DashLight& light, double across, double sigma) {
  const double beside = light.lit * gaussian(across, sigma);
  if (light.beyond <= 0.0) return beside;
  return std::max(beside, light.end * gaussian(std::hypot(light.beyond, across), sigma));
}

DrawSpan drawSpan(const Uniforms& u, const Box& box) {
  DrawSpan span;
  const int mode = static_cast<int>(u.draw[0] + 0.5);
  // By hand the amount alone decides, the same on every box.
  if (mode == 3) {
    span.grow = clamp01(u.draw[3]);
    return span;
  }
  if (mode != 1 && mode != 2) return span;
  // A lagging box stands that much earlier in its cycle.
  const double shifted = u.draw[1] - box.lag;
  const double p = shifted - std::floor(shifted);
  const double hold = u.draw[2];
  if (mode == 1) {
    const double rise = 1.0 - hold;
    span.grow = rise > 0.0 ? clamp01(p / rise) : 1.0;
    return span;
  }
  // On and off: up over half of what the hold leaves, held, then erased from the anchor on.
  const double rise = (1.0 - hold) / 2.0;
  if (rise <= 0.0) return span;
  span.grow = clamp01(p / rise);
  span.erase = clamp01((p - rise - hold) / rise);
  return span;
}

DrawLight drawLight(const Uniforms& u, const DrawSpan& span, double position, double length) {
  constexpr double kNever = std::numeric_limits<double>::infinity();
  const double drawn = span.grow - span.erase;
  double past = 0.0;
  if (drawn >= 1.0) {
    past = -kNever;  // closed over: no ends anywhere
  } else if (drawn <= 0.0 || !(length > 0.0)) {
    past = kNever;
  } else if (u.drawFrom > 0.5) {
    // Two heads, mirrored about the anchor: a point is as far from an end as its mirror image,
    // and the shorter way round the line to an end is the way on its own side.
    const double from = std::min(position, length - position);
    const double head = span.grow * length / 2.0;
    const double tail = span.erase * length / 2.0;
    if (span.erase > 0.0) {
      const bool inside = from >= tail && from <= head;
      past = inside ? -std::min(from - tail, head - from) : (from > head ? from - head : tail - from);
    } else {
      // The anchor lies in the middle of the drawn part, no end.
      past = from - head;
    }
  } else {
    const double tail = span.erase * length;
    const double head = span.grow * length;
    // Outside, the nearest end may lie either way round the closed line.
    const auto round = [length](double a, double b) {
      const double d = std::fabs(a - b);
      return std::min(d, length - d);
    };
    const bool inside = position >= tail && position <= head;
    past = inside ? -std::min(position - tail, head - position) : std::min(round(position, tail), round(position, head));
  }
  DrawLight out;
  out.past = past;
  out.lit = clamp01(0.5 - past);
  out.glow = gaussian(std::max(past, 0.0), u.out[1]);
  return out;
}

double drawnShare(const DrawSpan& span) { return clamp01((span.grow - span.erase - 0.25) / 0.75); }

Outline levelLine(const std::function<double(double, double)>& distance, double depth, double reach) {
  constexpr int kRays = 16384;
  Outline out;
  if (distance(0.0, 0.0) >= -depth) return out;
  out.reserve(kRays);
  for (int i = 0; i < kRays; ++i) {
    const double angle = 2.0 * 3.14159265358979 * i / kRays;
    const double cx = std::cos(angle), cy = std::sin(angle);
    double inside = 0.0, outside = reach;
    for (int step = 0; step < 48; ++step) {
      const double mid = (inside + outside) / 2.0;
      (distance(mid * cx, mid * cy) < -depth ? inside : outside) = mid;
    }
    out.push_back({inside * cx, inside * cy});
  }
  // Rays miss the sharp corners, and every corner cut short shortens the line: where the line
  // turns sharply between two samples, the corner is where the lines through their neighbours meet.
  Outline sharp;
  sharp.reserve(out.size() + 64);
  const size_t n = out.size();
  for (size_t i = 0; i < n; ++i) {
    const Point& before = out[(i + n - 1) % n];
    const Point& a = out[i];
    const Point& b = out[(i + 1) % n];
    const Point& after = out[(i + 2) % n];
    sharp.push_back(a);
    const double e1x = a[0] - before[0], e1y = a[1] - before[1];
    const double e2x = after[0] - b[0], e2y = after[1] - b[1];
    const double cross = e1x * e2y - e1y * e2x;
    const double turn = std::fabs(cross) / (std::hypot(e1x, e1y) * std::hypot(e2x, e2y) + 1e-300);
    if (turn < 0.34) continue;  // under 20 degrees
    const double t = ((b[0] - a[0]) * e2y - (b[1] - a[1]) * e2x) / cross;
    const Point corner{a[0] + e1x * t, a[1] + e1y * t};
    const double gap = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (t > 0.0 && std::hypot(corner[0] - a[0], corner[1] - a[1]) < 2.0 * gap) sharp.push_back(corner);
  }
  return sharp;
}

Track::Track(Outline line) : points(std::move(line)) {
  const size_t n = points.size();
  along.assign(n + 1, 0.0);
  minX = minY = 1e300;
  double maxX = -1e300, maxY = -1e300;
  for (size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % n];
    along[i + 1] = along[i] + std::hypot(b[0] - a[0], b[1] - a[1]);
    minX = std::min(minX, a[0]);
    minY = std::min(minY, a[1]);
    maxX = std::max(maxX, a[0]);
    maxY = std::max(maxY, a[1]);
  }
  total = along[n];
  if (n == 0) return;
  columns = static_cast<int>((maxX - minX) / cell) + 1;
  rows = static_cast<int>((maxY - minY) / cell) + 1;
  buckets.assign(static_cast<size_t>(columns) * rows, {});
  // Each segment in every bucket its bounding box touches.
  for (size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % n];
    const int x0 = static_cast<int>((std::min(a[0], b[0]) - minX) / cell);
    const int x1 = static_cast<int>((std::max(a[0], b[0]) - minX) / cell);
    const int y0 = static_cast<int>((std::min(a[1], b[1]) - minY) / cell);
    const int y1 = static_cast<int>((std::max(a[1], b[1]) - minY) / cell);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) buckets[static_cast<size_t>(y) * columns + x].push_back(static_cast<int>(i));
    }
  }
}

double Track::clockwiseFromStart(double px, double py) const {
  const size_t n = points.size();
  double best = 1e300;
  double position = 0.0;
  const auto visit = [&](int i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % n];
    const double ex = b[0] - a[0], ey = b[1] - a[1];
    const double ll = ex * ex + ey * ey;
    const double t = ll > 0.0 ? clamp01(((px - a[0]) * ex + (py - a[1]) * ey) / ll) : 0.0;
    const double d2 = std::pow(px - a[0] - ex * t, 2) + std::pow(py - a[1] - ey * t, 2);
    if (d2 < best) {
      best = d2;
      position = along[i] + t * std::sqrt(ll);
    }
  };
  // Rings of buckets around the point's own, until the nearest found lies within the ring.
  const int cx = static_cast<int>(std::floor((px - minX) / cell));
  const int cy = static_cast<int>(std::floor((py - minY) / cell));
  const int far = std::max(columns, rows) + std::max(std::abs(cx), std::abs(cy)) + 2;
  for (int ring = 0; ring <= far; ++ring) {
    for (int y = cy - ring; y <= cy + ring; ++y) {
      for (int x = cx - ring; x <= cx + ring; ++x) {
        if (std::max(std::abs(x - cx), std::abs(y - cy)) != ring) continue;
        if (x < 0 || y < 0 || x >= columns || y >= rows) continue;
        for (int i : buckets[static_cast<size_t>(y) * columns + x]) visit(i);
      }
    }
    if (best < 1e300 && std::sqrt(best) <= ring * cell) break;
  }
  const double clockwise = start - position;
  return clockwise - total * std::floor(clockwise / total);
}

double Track::crossing(double ox, double oy, double dx, double dy, double sx, double sy) const {
  const size_t n = points.size();
  const auto side = [&](const Point& p) { return (p[0] - ox) * dy - (p[1] - oy) * dx; };
  for (size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % n];
    if ((side(a) < 0.0) == (side(b) < 0.0)) continue;
    const double t = side(a) / (side(a) - side(b));
    const double x = a[0] + (b[0] - a[0]) * t, y = a[1] + (b[1] - a[1]) * t;
    if ((sx == 0.0 || x * sx > 0.0) && (sy == 0.0 || y * sy > 0.0)) return along[i] + t * (along[i + 1] - along[i]);
  }
  return -1.0;
}

namespace {

// A cell's line, measured once for all the pixels that look it up: everything that shapes it is
// in the key.
using LineKey = std::array<double, 14>;

const Track& cachedTrack(const LineKey& key, const std::function<double(double, double)>& distance, double depth,
                         double hx, double hy) {
  static thread_local std::vector<std::pair<LineKey, Track>> cache;
  static thread_local size_t nextSlot = 0;
  for (const auto& known : cache) {
    if (known.first == key) return known.second;
  }
  if (cache.size() < 64) cache.emplace_back();
  auto& slot = cache[nextSlot++ % cache.size()];
  slot.first = key;
  slot.second = Track(levelLine(distance, depth, 2.0 * (hx + hy) + 10.0));
  // Positions start at the middle of the top side, where the line crosses the cell's upright axis.
  slot.second.setStart(std::max(slot.second.crossing(0.0, 0.0, 0.0, 1.0, 0.0, 1.0), 0.0));
  return slot.second;
}

}  // namespace

bool shade(const Uniforms& u, const Box& box, double px, double py, const Sampler& source, Vec4& out) {
  // Position in the box's frame: x along its axis, y along the axis turned a quarter left.
  const double dx = px - box.cx;
  const double dy = py - box.cy;
  const double localX = dx * box.ax + dy * box.ay;
  const double localY = -dx * box.ay + dy * box.ax;

  // Cells.
  const double inset = u.grid[3];
  const double gap = u.grid[2];
  const double boxHalf[2] = {box.halfWidth - inset, box.halfHeight - inset};
  const double local[2] = {localX, localY};
  double count[2], size[2], cellIndex[2], q[2], half[2];
  for (int i = 0; i < 2; ++i) {
    count[i] = std::max(u.grid[i], 1.0);
    size[i] = std::max((2.0 * boxHalf[i] - gap * (count[i] - 1.0)) / count[i], 0.0);
    const double pitch = size[i] + gap;
    cellIndex[i] = std::min(std::max(std::floor((local[i] + boxHalf[i]) / std::max(pitch, 0.001)), 0.0), count[i] - 1.0);
    q[i] = local[i] + boxHalf[i] - (cellIndex[i] * pitch + size[i] / 2.0);
    half[i] = size[i] / 2.0;
  }
  if (std::min(half[0], half[1]) < 0.5) return false;

  // Which corner's value applies.
  const bool left = q[0] < 0.0;
  const bool top = q[1] > 0.0;
  double a = top ? (left ? u.corner[0] : u.corner[1]) : (left ? u.corner[2] : u.corner[3]);

  const double wobble =
      u.lfo[0] * std::sin(6.2831853 * (u.lfo[1] - box.lag + (-box.place * 0.61 + cellIndex[0] * 0.37 + cellIndex[1] * 0.53) * u.lfo[2]));
  a = std::min(std::max(a * (1.0 + wobble) + 0.35 * wobble, -1.0), 1.0);

  // The outer shape.
  const int outerProfile = profileFor(static_cast<int>(u.shape[0] + 0.5), a);
  const double c = std::fabs(a) * std::min(half[0], half[1]);
  const double p[2] = {std::fabs(q[0]), std::fabs(q[1])};
  const double dA = cornerDistance(p[0], p[1], half[0], half[1], c, outerProfile);

  Lines lines;
  const bool marquee = u.marq[0] > 0.5;
  const DrawSpan span = drawSpan(u, box);
  const DrawSpan* const drawing = u.draw[0] > 0.5 ? &span : nullptr;

  // The whole cell's distance, each quarter cut by its own corner, for the marquee's lines.
  double sizes[4];
  int profiles[4];
  for (int i = 0; i < 4; ++i) {
    const double ai = std::min(std::max(u.corner[i] * (1.0 + wobble) + 0.35 * wobble, -1.0), 1.0);
    sizes[i] = std::fabs(ai) * std::min(half[0], half[1]);
    profiles[i] = profileFor(static_cast<int>(u.shape[0] + 0.5), ai);
  }
  const auto cellDistance = [&](double x, double y) {
    const int i = y > 0.0 ? (x < 0.0 ? 0 : 1) : (x < 0.0 ? 2 : 3);
    return cornerDistance(std::fabs(x), std::fabs(y), half[0], half[1], sizes[i], profiles[i]);
  };
  // A line is lit and drawn where its nearest point is: the line measured at the middle of its band.
  const auto lineAt = [&](const std::function<double(double, double)>& distance, double depth, double innerSize,
                          int innerProfile) {
    const LineKey key{depth, half[0], half[1], sizes[0], sizes[1], sizes[2], sizes[3],
                      double(profiles[0]), double(profiles[1]), double(profiles[2]), double(profiles[3]),
                      u.shape[3], innerSize, double(innerProfile)};
    const Track& track = cachedTrack(key, distance, depth, half[0], half[1]);
    return track.length() > 0.0 ? Along{track.clockwiseFromStart(q[0], q[1]), track.length()} : Along{};
  };

  // Outline and echoes: band k of width T starts k (T + gap) inside the edge, each measured along
  // its own middle.
  const double thick = u.line[0];
  if (thick > 0.01) {
    for (int k = 0; k <= 4 && k <= u.line[1] + 0.5; ++k) {
      const double depth = k * (thick + u.line[2]);
      const double d = dA + depth;
      const double weight = k == 0 ? 1.0 : 0.75;
      const double band = clamp01(std::min(-d, d + thick) + 0.5) * weight;
      const double bandGlow = std::max(std::max(d, -d - thick), 0.0);
      layLine(u, box, drawing, band, bandGlow, marquee && (k == 0 || u.marq2[0] > 0.5),
              [&] { return lineAt(cellDistance, depth + thick / 2.0, -1.0, -1); }, lines);
    }
  }

  // The inner line, kept inside the outer shape shrunk by the inset.
  const double innerThick = u.line[3];
  if (innerThick > 0.01) {
    const double ih[2] = {half[0] - u.shape[3], half[1] - u.shape[3]};
    if (std::min(ih[0], ih[1]) > 1.0) {
      const double ai = std::min(std::max(u.shape[2] * (1.0 + wobble), -1.0), 1.0);
      const int innerProfile = profileFor(static_cast<int>(u.shape[1] + 0.5), ai);
      const double own = cornerDistance(p[0], p[1], ih[0], ih[1], std::fabs(ai) * std::min(ih[0], ih[1]), innerProfile);
      const double dB = std::max(own, dA + u.shape[3]);
      const double band = clamp01(std::min(-dB, dB + innerThick) + 0.5);
      const double bandGlow = std::max(std::max(dB, -dB - innerThick), 0.0);
      const double innerSize = std::fabs(ai) * std::min(ih[0], ih[1]);
      // Measured along the inner shape's own outline, also where the line is held inside the
      // outer shape.
      const auto innerDistance = [&](double x, double y) {
        return cornerDistance(std::fabs(x), std::fabs(y), ih[0], ih[1], innerSize, innerProfile);
      };
      layLine(u, box, drawing, band, bandGlow, marquee && u.marq2[0] > 1.5,
              [&] { return lineAt(innerDistance, innerThick / 2.0, innerSize, innerProfile); }, lines);
    }
  }

  // Fans in the cut-away part of the corner.
  const double spokes = u.spoke[0];
  if (spokes > 0.5 && c > 2.0) {
    const double vx = half[0] - p[0];
    const double vy = half[1] - p[1];
    const double rho = std::hypot(vx, vy);
    const double across = std::atan2(vy, vx) / kQuarterTurn;
    const double turn = left == top ? 1.0 : -1.0;
    const double raw = across * spokes + (u.spoke[3] - box.lag * u.stageDirection[1]) * turn;
    const double sector = raw - std::floor(raw) - 0.5;
    const double lateral = rho * std::sin(std::fabs(sector) / spokes * kQuarterTurn);
    const double outer = outerProfile == 0 ? c : 1.5 * c;
    const double inner = c * (1.0 - u.spoke[1]);
    // The fans are not drawn along; they fade in as the lines close.
    const double fan = ramp(u.spoke[2] / 2.0 - lateral) * clamp01(std::min(rho - inner, outer - rho) + 0.5) *
                       ramp(dA - 0.5) * ramp(std::min(vx, vy)) * drawnShare(span);
    lines.coverage = std::max(lines.coverage, fan);
    if (fan > 0.0) lines.glowDistance = std::min(lines.glowDistance, 2.0 * (1.0 - fan));
  }

  finish(u, box, px, py, dA, lines, drawnShare(span), source, out);
  return true;
}

namespace {

void layLine(const Uniforms& u, const Box& box, const DrawSpan* span, double cover, double across, bool takenIn,
             const std::function<Along()>& at, Lines& lines) {
  if (!takenIn && span == nullptr) {
    lines.coverage = std::max(lines.coverage, cover);
    lines.glowDistance = std::min(lines.glowDistance, across);
    return;
  }
  // A line not drawn at all lays nothing, and one drawn whole has no ends to measure from.
  const double drawn = span == nullptr ? 1.0 : span->grow - span->erase;
  if (drawn <= 0.0) return;
  const Along where = takenIn || drawn < 1.0 ? at() : Along{};
  double lit = 1.0;
  double glow = 0.0;
  if (takenIn) {
    const DashLight dash = marqueeLight(u, where.position, where.length, box.lag);
    lit = dash.lit;
    glow = dashGlow(dash, across, u.out[1]);
  } else {
    glow = gaussian(across, u.out[1]);
  }
  if (span != nullptr) {
    // Round a head the glow is that of the distance to it: along the line times across it.
    const DrawLight trimmed = drawLight(u, *span, where.position, where.length);
    lit *= trimmed.lit;
    glow *= trimmed.glow;
  }
  lines.coverage = std::max(lines.coverage, cover * lit);
  lines.litGlow = std::max(lines.litGlow, glow);
}

void finish(const Uniforms& u, const Box& box, double px, double py, double dA, const Lines& lines, double shown,
            const Sampler& source, Vec4& out) {
  const double coverage = lines.coverage;
  // Stripes, laid in output pixels; a lagging box sees them where they were.
  const double phase = (px * u.stripe[0] + py * u.stripe[1]) * u.stripe[2] * 0.001 + u.stripe[3] +
                       box.lag * u.stageDirection[0];
  const double st = phase - std::floor(phase);
  const double softHalf = u.stripe2[1] / 2.0;
  const double m = (1.0 - smoothStep(u.stripe2[0] - softHalf - 0.001, u.stripe2[0] + softHalf + 0.001, std::fabs(2.0 * st - 1.0))) *
                   u.stripe2[2];
  double col[3];
  for (int i = 0; i < 3; ++i) col[i] = u.col1[i] + (u.col2[i] - u.col1[i]) * m;

  // Base: the masked source and the fill.
  const double inside = ramp(-dA);
  Vec4 base{0.0, 0.0, 0.0, 0.0};
  if (u.srcP[2] > 0.5) {
    const Vec4 texel = source(px / u.viewWidth * u.srcP[0], py / u.viewHeight * u.srcP[1]);
    for (int i = 0; i < 4; ++i) base[i] = texel[i] * inside;
  }
  const int fillMode = static_cast<int>(u.fill[0] + 0.5);
  if (fillMode > 0) {
    const double fa = inside * u.fill[1] * (fillMode == 1 ? u.fillCol[3] : 1.0);
    for (int i = 0; i < 3; ++i) {
      const double fc = fillMode == 1 ? u.fillCol[i] : col[i];
      base[i] = base[i] * (1.0 - fa) + fc * fa;
    }
    base[3] = base[3] * (1.0 - fa) + fa;
  }
  for (double& channel : base) channel *= shown;

  // Lines and glow over the base.
  // Lines the marquee lights or the draw trims glow as lit as their nearest point.
  const double g = std::max(gaussian(lines.glowDistance, u.out[1]), lines.litGlow) * u.out[0];
  double lineRgb[3];
  for (int i = 0; i < 3; ++i) lineRgb[i] = std::min(col[i] * (coverage * u.out[2] + 0.55 * g), 1.0);
  const double lineAlpha =
      std::max(clamp01(coverage + 0.45 * g), std::max(lineRgb[0], std::max(lineRgb[1], lineRgb[2])));
  for (int i = 0; i < 3; ++i) out[i] = (base[i] * (1.0 - lineAlpha) + lineRgb[i]) * u.out[3];
  out[3] = (base[3] * (1.0 - lineAlpha) + lineAlpha) * u.out[3];
}

}  // namespace

namespace {

// A cut outline as straight pieces and true arcs, for positions along it: where its points lie on
// an arc, the arc itself stands in for their chords.
class Contour {
 public:
  Contour() = default;
  Contour(const Outline& cut, const std::vector<ArcPiece>& arcs) {
    const size_t m = cut.size();
    size_t arc = 0;
    for (size_t i = 0; i < m;) {
      Piece p{};
      p.from = total;
      if (arc < arcs.size() && arcs[arc].first == i) {
        const ArcPiece& a = arcs[arc++];
        p.arc = true;
        p.ox = a.ox;
        p.oy = a.oy;
        p.r = a.r;
        p.a0 = a.a0;
        p.sweep = a.sweep;
        p.length = a.r * std::fabs(a.sweep);
        i = a.last;
      } else {
        p.a = cut[i];
        p.b = cut[(i + 1) % m];
        p.length = std::hypot(p.b[0] - p.a[0], p.b[1] - p.a[1]);
        ++i;
      }
      total += p.length;
      pieces.push_back(p);
    }
  }
  double length() const { return total; }
  // The position, in the order of the points, of the nearest point of the contour.
  double along(double px, double py) const {
    double best = 1e300;
    double position = 0.0;
    for (const Piece& p : pieces) {
      double d2 = 0.0;
      double at = 0.0;
      if (p.arc) {
        // The angle from the arc's start towards its end; past either end its end point is nearest.
        const double rho = std::hypot(px - p.ox, py - p.oy);
        double turn = std::atan2(py - p.oy, px - p.ox) - p.a0;
        turn = std::remainder(turn, 2.0 * 3.14159265358979) * (p.sweep < 0.0 ? -1.0 : 1.0);
        const double span = std::fabs(p.sweep);
        if (turn >= 0.0 && turn <= span) {
          d2 = (rho - p.r) * (rho - p.r);
          at = p.r * turn;
        } else {
          const double endAngle = p.a0 + p.sweep;
          const double sx = p.ox + p.r * std::cos(p.a0), sy = p.oy + p.r * std::sin(p.a0);
          const double ex = p.ox + p.r * std::cos(endAngle), ey = p.oy + p.r * std::sin(endAngle);
          const double ds = std::hypot(px - sx, py - sy), de = std::hypot(px - ex, py - ey);
          d2 = std::min(ds, de) * std::min(ds, de);
          at = ds <= de ? 0.0 : p.length;
        }
      } else {
        const double ex = p.b[0] - p.a[0], ey = p.b[1] - p.a[1];
        const double ll = ex * ex + ey * ey;
        const double t = ll > 0.0 ? clamp01(((px - p.a[0]) * ex + (py - p.a[1]) * ey) / ll) : 0.0;
        d2 = std::pow(px - p.a[0] - ex * t, 2) + std::pow(py - p.a[1] - ey * t, 2);
        at = t * p.length;
      }
      if (d2 < best) {
        best = d2;
        position = p.from + at;
      }
    }
    return position;
  }

 private:
  struct Piece {
    bool arc = false;
    Point a{}, b{};
    double ox = 0.0, oy = 0.0, r = 0.0, a0 = 0.0, sweep = 0.0;
    double from = 0.0, length = 0.0;
  };
  std::vector<Piece> pieces;
  double total = 0.0;
};

}  // namespace

bool shadePolygon(const Uniforms& u, const Box& box, const Outline& outline, double px, double py,
                  const Sampler& source, Vec4& out) {
  // The cut outlines depend on the box and the uniforms only; kept for the pixels that follow.
  struct Cached {
    Outline from;
    double share = -1.0;
    int profile = -1;
    Outline cut;
    // The cut outline measured from its first point, and whether its points run clockwise on
    // screen (y up).
    Contour contour;
    bool clockwise = false;
    double start = 0.0;  // where the middle of the first edge lies along the contour
  };
  static thread_local std::vector<Cached> cache;
  static thread_local size_t nextSlot = 0;
  const auto cachedCut = [&outline](double share, int profile) -> const Cached& {
    for (const Cached& c : cache) {
      if (c.share == share && c.profile == profile && c.from == outline) return c;
    }
    if (cache.size() < 32) cache.emplace_back();
    Cached& c = cache[nextSlot++ % cache.size()];
    const Outline shape = shapeOutline(outline);
    std::vector<ArcPiece> arcs;
    c.cut = cutOutline(shape, share, profile, nullptr, &arcs);
    c.from = outline;
    c.share = share;
    c.profile = profile;
    double twiceArea = 0.0;
    for (size_t i = 0; i < shape.size(); ++i) {
      const Point& a = shape[i];
      const Point& b = shape[(i + 1) % shape.size()];
      twiceArea += a[0] * b[1] - b[0] * a[1];
    }
    c.clockwise = twiceArea <= 0.0;
    c.contour = Contour(c.cut, arcs);
    // No cut reaches past the middle of an edge: it lies on the cut outline.
    c.start = shape.size() < 2 ? 0.0
                               : c.contour.along((shape[0][0] + shape[1][0]) / 2.0, (shape[0][1] + shape[1][1]) / 2.0);
    return c;
  };
  const auto cutFor = [&cachedCut](double share, int profile) -> const Outline& { return cachedCut(share, profile).cut; };
  // Where a line measured along the outline cut by `profile` at `share` has the pixel's nearest point.
  const auto measured = [&](double share, int profile) {
    const Cached& c = cachedCut(share, profile);
    const double total = c.contour.length();
    if (!(total > 0.0)) return Along{};
    const double along = c.contour.along(px, py) - c.start;
    const double clockwise = c.clockwise ? along : -along;
    return Along{clockwise - total * std::floor(clockwise / total), total};
  };
  const bool marquee = u.marq[0] > 0.5;
  const DrawSpan span = drawSpan(u, box);
  const DrawSpan* const drawing = u.draw[0] > 0.5 ? &span : nullptr;

  static thread_local std::vector<std::pair<Outline, double>> depths;
  double depth = -1.0;
  for (const auto& known : depths) {
    if (known.first == outline) depth = known.second;
  }
  if (depth < 0.0) {
    depth = deepest(shapeOutline(outline));
    depths.emplace_back(outline, depth);
  }
  // A shape the inset leaves under half a pixel deep draws nothing at all.
  if (depth - u.grid[3] < 0.5) return false;

  const double wobble = u.lfo[0] * std::sin(6.2831853 * (u.lfo[1] - box.lag - box.place * 0.61 * u.lfo[2]));
  const double a = std::min(std::max(u.poly[1] * (1.0 + wobble) + 0.35 * wobble, -1.0), 1.0);
  const int outerProfile = profileFor(static_cast<int>(u.shape[0] + 0.5), a);
  const double outerCut = polylineDistance(cutFor(std::fabs(a), outerProfile), px, py);
  const double dA = outerCut + u.grid[3];

  Lines lines;
  const auto band = [&](double d, double thickness, double weight, bool takenIn, const std::function<Along()>& at) {
    const double cover = clamp01(std::min(-d, d + thickness) + 0.5) * weight;
    layLine(u, box, drawing, cover, std::max(std::max(d, -d - thickness), 0.0), takenIn, at, lines);
  };
  // The echoes take the position of their nearest point of the outline itself, and its length.
  const auto outlineAt = [&] { return measured(std::fabs(a), outerProfile); };
  const double thick = u.line[0];
  if (thick > 0.01) {
    for (int k = 0; k <= 4 && k <= u.line[1] + 0.5; ++k) {
      band(dA + k * (thick + u.line[2]), thick, k == 0 ? 1.0 : 0.75, marquee && (k == 0 || u.marq2[0] > 0.5), outlineAt);
    }
  }
  const double innerThick = u.line[3];
  // The inner line is drawn only where it fits: more than a pixel deeper than both insets.
  if (innerThick > 0.01 && depth - u.grid[3] - u.shape[3] > 1.0) {
    // The outline cut by the inner profile, moved inwards by the inset and kept inside the shape
    // moved inwards as far.
    const double ai = std::min(std::max(u.shape[2] * (1.0 + wobble), -1.0), 1.0);
    const int innerProfile = profileFor(static_cast<int>(u.shape[1] + 0.5), ai);
    const double innerCut = polylineDistance(cutFor(std::fabs(ai), innerProfile), px, py);
    const double dB = std::max(innerCut, outerCut) + u.grid[3] + u.shape[3];
    band(dB, innerThick, 1.0, marquee && u.marq2[0] > 1.5, [&] { return measured(std::fabs(ai), innerProfile); });
  }
  finish(u, box, px, py, dA, lines, drawnShare(span), source, out);
  return true;
}

Vec4 composite(const Uniforms& u, const std::vector<Box>& boxes, const Vec4& background, double px, double py,
               const Sampler& source, const std::vector<Outline>& outlines) {
  Vec4 target = background;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& box = boxes[i];
    const double dx = px - box.cx;
    const double dy = py - box.cy;
    const double localX = dx * box.ax + dy * box.ay;
    const double localY = -dx * box.ay + dy * box.ax;
    if (std::fabs(localX) >= box.halfWidth + u.grow || std::fabs(localY) >= box.halfHeight + u.grow) continue;
    Vec4 fragment;
    const bool alongOutline = u.poly[0] > 0.5 && i < outlines.size() && !outlines[i].empty();
    if (alongOutline ? !shadePolygon(u, box, outlines[i], px, py, source, fragment)
                     : !shade(u, box, px, py, source, fragment)) {
      continue;
    }
    for (double& channel : fragment) channel = clamp01(channel * box.light);
    const double keep = 1.0 - fragment[3];
    for (int k = 0; k < 4; ++k) target[k] = clamp01(fragment[k] + target[k] * keep);
  }
  return target;
}

}  // namespace cutref
