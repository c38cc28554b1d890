// Each polygon outline's edges sorted into square bins at a rebuild, so that a pixel walks only
// the edges that can matter to it: those within the reach of its bin, with the even-odd inside
// state at one known point of the bin to count crossings from.
#include <algorithm>
#include <cmath>

#include "geometry/polygon_texels.h"
#include "geometry/polygon_texture.h"

namespace fx {

namespace {

// Bins start at this many output pixels a side and double until an outline has at most kMaxBins.
constexpr float kBinPixels = 16.0f;
constexpr int64_t kMaxBins = 1024;

double segmentDistance(double px, double py, const OutlinePoint& a, const OutlinePoint& b) {
  const double ex = b.x - a.x, ey = b.y - a.y;
  const double len2 = ex * ex + ey * ey;
  double t = len2 > 0.0 ? ((px - a.x) * ex + (py - a.y) * ey) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (a.x + t * ex), py - (a.y + t * ey));
}

// The even-odd state at (x, y) by the rule the cut program's whole walk uses: crossings of the
// row to the right, each edge half-open at its upper end.
bool insideAt(const std::vector<OutlinePoint>& p, double x, double y) {
  bool inside = false;
  const size_t n = p.size();
  for (size_t k = 0; k < n; ++k) {
    const OutlinePoint& a = p[k];
    const OutlinePoint& b = p[k + 1 < n ? k + 1 : 0];
    if ((a.y > y) != (b.y > y) && x < a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y)) inside = !inside;
  }
  return inside;
}

}  // namespace

void PolygonTexture::sortEdgesIntoBins(int64_t& texels) {
  if (!(binReach > 0.0f)) return;
  std::vector<OutlinePoint>& p = binPoints;
  for (const Entry& entry : entries) {
    float* slot = &data[static_cast<size_t>(entry.box) * 4];
    if (slot[1] < 2.5f) continue;  // left as a box
    const size_t first = static_cast<size_t>(slot[0]) * 4;
    const size_t n = static_cast<size_t>(slot[1]);
    p.clear();
    double most = 0.0;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (size_t k = 0; k < n; ++k) {
      const float* t = &data[first + k * 4];
      // The farthest a vertex's cut and the piece of outline it leaves reach from the vertex.
      const double cut = t[3] > 0.0f ? std::min(2.0 * t[2], static_cast<double>(t[3])) : 0.0;
      p.push_back({t[0], t[1], binReach + cut});
      most = std::max(most, binReach + cut);
      x0 = std::min(x0, p.back().x);
      y0 = std::min(y0, p.back().y);
      x1 = std::max(x1, p.back().x);
      y1 = std::max(y1, p.back().y);
    }
    x0 -= most;
    y0 -= most;
    x1 += most;
    y1 += most;
    double size = kBinPixels;
    int64_t cols = 0, rows = 0;
    for (;;) {
      cols = static_cast<int64_t>(std::ceil((x1 - x0) / size));
      rows = static_cast<int64_t>(std::ceil((y1 - y0) / size));
      if (cols * rows <= kMaxBins) break;
      size *= 2.0;
    }
    cols = std::max<int64_t>(cols, 1);
    rows = std::max<int64_t>(rows, 1);
    const size_t bins = static_cast<size_t>(cols * rows);
    const double halfDiagonal = size * 0.7072;

    // Edge k (from point k to k + 1) goes to every bin whose centre lies within its reach plus
    // half the bin's diagonal: each pixel of the bin is then within reach of every edge it needs.
    binStart.assign(bins + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        for (size_t b = 0; b < bins; ++b) binStart[b + 1] += binStart[b];
        binEdges.assign(binStart[bins], 0);
        binFill.assign(binStart.begin(), binStart.end() - 1);
      }
      for (size_t k = 0; k < n; ++k) {
        const OutlinePoint& a = p[k];
        const OutlinePoint& b = p[k + 1 < n ? k + 1 : 0];
        const double r = a.reach + halfDiagonal;
        const int64_t c0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor((std::min(a.x, b.x) - r - x0) / size)));
        const int64_t c1 = std::min<int64_t>(cols - 1, static_cast<int64_t>(std::floor((std::max(a.x, b.x) + r - x0) / size)));
        const int64_t r0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor((std::min(a.y, b.y) - r - y0) / size)));
        const int64_t r1 = std::min<int64_t>(rows - 1, static_cast<int64_t>(std::floor((std::max(a.y, b.y) + r - y0) / size)));
        for (int64_t row = r0; row <= r1; ++row) {
          for (int64_t col = c0; col <= c1; ++col) {
            const double cx = x0 + (static_cast<double>(col) + 0.5) * size;
            const double cy = y0 + (static_cast<double>(row) + 0.5) * size;
            if (segmentDistance(cx, cy, a, b) > r) continue;
            const size_t bin = static_cast<size_t>(row * cols + col);
            if (pass == 0) {
              ++binStart[bin + 1];
            } else {
              binEdges[binFill[bin]++] = static_cast<int32_t>(k);
            }
          }
        }
      }
    }

    const int64_t indexTexels =
        (static_cast<int64_t>(binEdges.size()) + KS_BIN_INDICES_PER_TEXEL - 1) / KS_BIN_INDICES_PER_TEXEL;
    const int64_t need = KS_BIN_CELLS + static_cast<int64_t>(bins) + indexTexels;
    // An outline whose bins do not fit keeps its whole walk.
    if (texels + need > maxTexels) continue;
    const int64_t header = texels;
    const int64_t indexBase = header + KS_BIN_CELLS + static_cast<int64_t>(bins);
    slot[3] = (slot[3] < 0.0f ? -1.0f : 1.0f) * static_cast<float>(header + 1);
    const size_t at = data.size();
    data.resize(at + static_cast<size_t>(need) * 4, 0.0f);
    float* grid = &data[at + KS_BIN_GRID * 4];
    grid[0] = static_cast<float>(x0);
    grid[1] = static_cast<float>(y0);
    grid[2] = static_cast<float>(size);
    grid[3] = static_cast<float>(cols);
    float* sort = &data[at + KS_BIN_SORT * 4];
    sort[0] = static_cast<float>(rows);
    sort[1] = binReach;
    sort[2] = static_cast<float>(indexBase);
    float* out = &data[at + KS_BIN_CELLS * 4];
    for (size_t b = 0; b < bins; ++b) {
      const double cx = x0 + (static_cast<double>(b % static_cast<size_t>(cols)) + 0.5) * size;
      const double cy = y0 + (static_cast<double>(b / static_cast<size_t>(cols)) + 0.5) * size;
      // The known point: off the bin's centre by odd fractions, and moved again while it lies
      // almost on an edge, where a float test on the GPU could put it on the other side.
      static constexpr double kOffsets[][2] = {{0.137, 0.291}, {-0.213, 0.173}, {0.311, -0.229}, {-0.067, -0.347}};
      double rx = cx, ry = cy;
      for (const auto& o : kOffsets) {
        rx = cx + o[0] * size;
        ry = cy + o[1] * size;
        double nearest = 1e300;
        for (uint32_t j = binStart[b]; j < binStart[b + 1]; ++j) {
          const size_t k = static_cast<size_t>(binEdges[j]);
          nearest = std::min(nearest, segmentDistance(rx, ry, p[k], p[k + 1 < n ? k + 1 : 0]));
        }
        if (nearest > 0.05) break;
      }
      const bool inside = insideAt(p, rx, ry);
      const float start = static_cast<float>(binStart[b] + 1);
      out[b * 4 + 0] = inside ? -start : start;
      out[b * 4 + 1] = static_cast<float>(binStart[b + 1] - binStart[b]);
      out[b * 4 + 2] = static_cast<float>(rx);
      out[b * 4 + 3] = static_cast<float>(ry);
    }
    float* index = &data[at + static_cast<size_t>(KS_BIN_CELLS + bins) * 4];
    for (size_t j = 0; j < binEdges.size(); ++j) index[j] = static_cast<float>(binEdges[j]);
    texels += need;
  }
}

}  // namespace fx
