/*
 * Picks and places the shapes of a layout, without keeping state between calls. For Advanced
 * Output, selectSlices narrows a set to indices and mapToOutput turns a chosen slice's points into
 * output pixels; layoutGrid and fullFramePolygon make rectangles from the viewport alone or with
 * the grid settings. The overloads that fill a caller's container reuse its storage, and those
 * that return a value wrap them.
 */
#include "geometry/slice_layout.h"

#include <algorithm>

namespace {

// Takes an unsigned char because UTF-8 bytes from 0x80 up would be negative in a signed one and
// count as blank.
bool isBlankOrControl(unsigned char c) { return c <= 0x20; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only A to Z change: names are UTF-8, and their other bytes must match as they stand.
void lowerInto(const std::string& in, std::string& out) {
  out.resize(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = lowerAscii(in[i]);
}

// A token may stand anywhere in the name: "led" matches "main led wall". With no tokens the result
// is false, so the caller has to skip the test when the filter is empty.
bool matchesAnyToken(const std::string& lowered, const std::vector<std::string>& tokens) {
  for (const std::string& t : tokens) {
    if (lowered.find(t) != std::string::npos) return true;
  }
  return false;
}

// The corners run clockwise from the top left with y up, so `top` is the larger value; the first
// three are consecutive, as isRect promises.
void setRect(SlicePolygon& p, float left, float top, float right, float bottom) {
  p.vertices.resize(4);
  p.vertices[0] = {left, top};
  p.vertices[1] = {right, top};
  p.vertices[2] = {right, bottom};
  p.vertices[3] = {left, bottom};
  p.isRect = true;
}

}  // namespace

void nameFilterTokens(const std::string& filter, std::vector<std::string>& tokens) {
  tokens.clear();
  const char* p = filter.data();
  const char* const end = p + filter.size();
  // The text ends as if a ',' followed it, so the last piece closes at the end.
  for (;;) {
    const char* cut = p;
    while (cut < end && *cut != ',' && *cut != ';') ++cut;
    const char* a = p;
    const char* b = cut;
    while (a < b && isBlankOrControl(static_cast<unsigned char>(*a))) ++a;
    while (b > a && isBlankOrControl(static_cast<unsigned char>(b[-1]))) --b;
    // An empty token would be found in any name and so switch the filter off; " Left ; ,RIGHT"
    // gives just "left" and "right".
    if (a < b) {
      tokens.emplace_back(a, b);
      for (char& c : tokens.back()) c = lowerAscii(c);
    }
    // Leaving here keeps p from stepping past the end of the text.
    if (cut == end) break;
    p = cut + 1;
  }
}

void selectSlices(const fx::SliceSet& set, int32_t screenFilter, int32_t sliceFrom, int32_t sliceTo,
                  const std::string& nameFilter, std::vector<int32_t>& taken, SelectScratch& scratch) {
  taken.clear();
  nameFilterTokens(nameFilter, scratch.tokens);
  const bool filterNames = !scratch.tokens.empty();
  int32_t position = 0;
  const int32_t count = static_cast<int32_t>(set.slices.size());
  for (int32_t i = 0; i < count; ++i) {
    const fx::Slice& s = set.slices[static_cast<size_t>(i)];
    if (!s.enabled) continue;
    if (screenFilter > 0 && s.screen != screenFilter) continue;
    if (filterNames) {
      lowerInto(s.name, scratch.loweredName);
      if (!matchesAnyToken(scratch.loweredName, scratch.tokens)) continue;
    }
    // Positions count only the slices that passed the filters, not their indices. With five
    // slices, index 1 disabled and a range of 2 to 3, indices 2 and 3 are taken.
    ++position;
    if (position >= sliceFrom && (sliceTo <= 0 || position <= sliceTo)) taken.push_back(i);
  }
}

std::vector<int32_t> selectSlices(const fx::SliceSet& set, int32_t screenFilter, int32_t sliceFrom,
                                  int32_t sliceTo, const std::string& nameFilter) {
  std::vector<int32_t> taken;
  SelectScratch scratch;
  selectSlices(set, screenFilter, sliceFrom, sliceTo, nameFilter, taken, scratch);
  return taken;
}

OutputMapping outputMapping(const fx::SliceSet& set, int32_t viewportWidth, int32_t viewportHeight) {
  const float w = static_cast<float>(viewportWidth);
  const float h = static_cast<float>(viewportHeight);
  // A composition size of 1 or less counts as absent: the viewport's size stands in, the scale
  // becomes 1 and only the y flip remains.
  const float cw = set.compWidth > 1.0f ? set.compWidth : w;
  const float ch = set.compHeight > 1.0f ? set.compHeight : h;
  return {w / cw, h / ch, ch};
}

void mapToOutput(const fx::Slice& slice, const fx::SliceSet& set, int32_t viewportWidth,
                 int32_t viewportHeight, std::vector<Vec2>& out) {
  const OutputMapping m = outputMapping(set, viewportWidth, viewportHeight);
  const size_t n = slice.points.size() / 2;
  out.resize(n);
  const float* src = slice.points.data();
  Vec2* dst = out.data();
  for (size_t i = 0; i < n; ++i) {
    // For a 1920 x 1080 composition in a 960 x 540 viewport, the point (100, 80) lands at (50,
    // (1080 - 80) * 0.5) = (50, 500).
    dst[i].x = src[2 * i] * m.sx;
    dst[i].y = (m.ch - src[2 * i + 1]) * m.sy;
  }
}

std::vector<Vec2> mapToOutput(const fx::Slice& slice, const fx::SliceSet& set, int32_t viewportWidth,
                              int32_t viewportHeight) {
  std::vector<Vec2> out;
  mapToOutput(slice, set, viewportWidth, viewportHeight, out);
  return out;
}

void layoutGrid(const SliceRequest& request, std::vector<SlicePolygon>& cells) {
  const float w = static_cast<float>(request.viewportWidth);
  const float h = static_cast<float>(request.viewportHeight);
  const int32_t columns = std::clamp(request.gridColumns, 1, 64);
  const int32_t rows = std::clamp(request.gridRows, 1, 64);
  // The comparison also turns a NaN gap into 0.
  float gap = request.gridGap > 0.0f ? request.gridGap : 0.0f;

  // There is one gap more than there are columns, as the outer edges get one too: 1000 pixels, 4
  // columns and a gap of 20 give (1000 - 100) / 4 = 225.
  float cellW = (w - static_cast<float>(columns + 1) * gap) / static_cast<float>(columns);
  float cellH = 0.0f;
  // A wide gap can leave cells tiny or even negative in size. If either axis falls under 2 pixels,
  // the gap goes on both, and both cell sizes are computed anew below.
  bool dropGap = cellW < 2.0f;
  if (!dropGap) {
    cellH = (h - static_cast<float>(rows + 1) * gap) / static_cast<float>(rows);
    dropGap = cellH < 2.0f;
  }
  if (dropGap) {
    gap = 0.0f;
    cellW = w / static_cast<float>(columns);
    cellH = h / static_cast<float>(rows);
  }

  // At 64 by 64 the cap of 1024 leaves the top 16 rows; cell sizes still come from all 64, so the
  // rest of the frame stays empty.
  const size_t total = std::min(static_cast<size_t>(columns) * static_cast<size_t>(rows), kMaxShapes);
  cells.resize(total);
  size_t n = 0;
  for (int32_t j = 0; j < rows && n < total; ++j) {
    // Row 0 hangs one gap below the upper edge, and later rows move down towards y = 0.
    const float top = h - gap - static_cast<float>(j) * (gap + cellH);
    for (int32_t k = 0; k < columns && n < total; ++k) {
      const float left = static_cast<float>(k) * (gap + cellW) + gap;
      setRect(cells[n++], left, top, left + cellW, top - cellH);
    }
  }
}

std::vector<SlicePolygon> layoutGrid(const SliceRequest& request) {
  std::vector<SlicePolygon> cells;
  layoutGrid(request, cells);
  return cells;
}

SlicePolygon fullFramePolygon(int32_t viewportWidth, int32_t viewportHeight) {
  SlicePolygon p;
  setRect(p, 0.0f, static_cast<float>(viewportHeight), static_cast<float>(viewportWidth), 0.0f);
  return p;
}
