// Pictures in memory, PNG/JPEG files through stb, the built-in test pattern and label drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace preview {

struct Rgba8 {
  uint8_t r, g, b, a;
};

// RGBA8, rows top first, colour premultiplied by alpha (what the effect draws into the host's
// framebuffer).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Picture() = default;
  Picture(int w, int h, Rgba8 fill = {0, 0, 0, 0});
  uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4]; }
  const uint8_t* at(int x, int y) const {
    return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  }
};

// Reads a PNG or JPEG (by content, not by name) and premultiplies its alpha.
bool loadPicture(const std::string& path, Picture& picture, std::string& error);
// Writes a PNG with straight alpha, as picture files carry it.
bool savePng(const std::string& path, const Picture& picture, std::string& error);
// The pixels with straight alpha, as picture files carry them.
std::vector<uint8_t> straightAlpha(const Picture& picture);

// A dark stage-like picture with soft colour, a grid and its own size written on it, so that
// scaling, orientation and the effect's lines are easy to tell apart.
Picture testPattern(int width, int height);

// GL reads rows bottom first; pictures keep them top first.
Picture fromBottomUpRows(const std::vector<uint8_t>& rows, int width, int height);
std::vector<uint8_t> toBottomUpRows(const Picture& picture);

void fillRect(Picture& picture, int x, int y, int w, int h, Rgba8 color);
// `source` drawn over `target` with its top left at (x, y), premultiplied "over".
void drawOver(Picture& target, const Picture& source, int x, int y);

// ASCII text (other bytes show as '?') with its top left at (x, y), each font pixel drawn as a
// scale-by-scale square. Answers the width drawn.
int drawText(Picture& picture, int x, int y, const std::string& text, int scale, Rgba8 color);
int textWidth(const std::string& text, int scale);
int textHeight(int scale);

}  // namespace preview
