/*
 * Loads, saves, generates and composes RGBA pictures on the CPU. In memory the colour is
 * premultiplied: loadPicture converts on the way in, and savePng goes through straightAlpha on the
 * way out. The test pattern and the labels are built from fillRect, which clips to the picture.
 * Two row converters bridge to GL's bottom-first order.
 */
#include "picture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "stb_glue.h"

namespace preview {

namespace {

// Clamps before rounding, so sums of light above 1 become 255 and do not wrap around. 0.5 gives
// 128.
uint8_t toByte(double x) { return static_cast<uint8_t>(std::lround(std::min(std::max(x, 0.0), 1.0) * 255.0)); }

// Works byte by byte, so a UTF-8 character of two bytes becomes two question marks. Line breaks
// are kept.
std::string printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c != '\n' && (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)) c = '?';
  }
  return out;
}

}  // namespace

// The factors are widened before multiplying, so a large picture does not overflow int.
Picture::Picture(int w, int h, Rgba8 fill) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = fill.r;
    pixels[i + 1] = fill.g;
    pixels[i + 2] = fill.b;
    pixels[i + 3] = fill.a;
  }
}

namespace {

bool looksLikePngOrJpeg(const std::string& path) {
  unsigned char head[8] = {};
  std::FILE* f = tools::openFile(path, "rb");
  if (f == nullptr) return true;  // stb names the reason
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const bool isPng = n == 8 && std::memcmp(head, png, 8) == 0;
  const bool isJpeg = n >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff;
  return isPng || isJpeg;
}

}  // namespace

bool loadPicture(const std::string& path, Picture& picture, std::string& error) {
  if (!tools::isFile(path)) {
    error = "the picture " + path + (tools::isDirectory(path) ? " is a folder" : " was not found");
    return false;
  }
  if (!looksLikePngOrJpeg(path)) {
    error = path + " is not a PNG or JPEG picture";
    return false;
  }
  int w = 0;
  int h = 0;
  int channels = 0;
  // The last argument asks for four channels whatever the file holds; a picture without alpha gets
  // 255.
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (data == nullptr) {
    const char* reason = stbi_failure_reason();
    error = "cannot read the picture " + path + (reason ? std::string(": ") + reason : std::string());
    return false;
  }
  picture = Picture();
  picture.width = w;
  picture.height = h;
  picture.pixels.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(data);
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    const unsigned a = picture.pixels[i + 3];
    if (a == 255) continue;
    // Adding 127 rounds to the nearest value: 200 at alpha 128 is 25600 + 127, divided by 255,
    // which gives 100.
    for (size_t c = 0; c < 3; ++c) picture.pixels[i + c] = static_cast<uint8_t>((picture.pixels[i + c] * a + 127) / 255);
  }
  return true;
}

// The inverse of the premultiplying in loadPicture, up to rounding: 100 at alpha 128 comes back as
// 199 where the file had 200.
std::vector<uint8_t> straightAlpha(const Picture& picture) {
  std::vector<uint8_t> straight = picture.pixels;
  for (size_t i = 0; i < straight.size(); i += 4) {
    const unsigned a = straight[i + 3];
    if (a == 255) continue;
    for (size_t c = 0; c < 3; ++c) {
      // Alpha 0 has no colour to recover and would divide by zero. Colour may exceed alpha where
      // light was added: 200 at alpha 100 works out at 510 and is held at 255.
      straight[i + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (straight[i + c] * 255u + a / 2) / a));
    }
  }
  return straight;
}

bool savePng(const std::string& path, const Picture& picture, std::string& error) {
  // Cleared so that a failure below does not report a code left over from an earlier call.
  errno = 0;
  const std::vector<uint8_t> straight = straightAlpha(picture);
  ksPngCompression(9);
  if (stbi_write_png(path.c_str(), picture.width, picture.height, 4, straight.data(), picture.width * 4) == 0) {
    const int code = errno;
    error = "cannot write " + path + (code != 0 ? ": " + tools::systemReason(code) : std::string());
    return false;
  }
  return true;
}

Picture testPattern(int width, int height) {
  Picture p(width, height);
  const double w = width;
  const double h = height;
  struct Blob {
    double x, y, radius, r, g, b;
  };
  const Blob blobs[] = {{0.22, 0.30, 0.30, 0.55, 0.10, 0.45},
                        {0.78, 0.35, 0.26, 0.05, 0.35, 0.55},
                        {0.55, 0.78, 0.34, 0.55, 0.28, 0.06}};
  // About nine cells fit the height, each at least 8 pixels: 80 at a height of 720, 20 at 180.
  const double cell = std::max(8.0, std::round(h / 9.0));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = (x + 0.5) / w;
      const double v = (y + 0.5) / h;
      double r = 0.04 + 0.10 * v;
      double g = 0.05 + 0.03 * u;
      double b = 0.14 + 0.08 * (1.0 - v);
      for (const Blob& blob : blobs) {
        // Scaled by the aspect ratio, so the blobs stay round in a wide picture.
        const double dx = (u - blob.x) * w / h;
        const double dy = v - blob.y;
        const double f = std::exp(-(dx * dx + dy * dy) / (blob.radius * blob.radius));
        r += blob.r * f;
        g += blob.g * f;
        b += blob.b * f;
      }
      // A faint grid centred on the picture.
      const double gx = std::fabs(std::remainder(x + 0.5 - w / 2, cell));
      // remainder gives the distance to the nearest grid line. With an even size the pixels beside
      // the centre lie 0.5 away on both sides, so that line is two pixels wide; with an odd size
      // it is one.
      const double gy = std::fabs(std::remainder(y + 0.5 - h / 2, cell));
      if (gx < 0.75 || gy < 0.75) {
        r += 0.07;
        g += 0.07;
        b += 0.09;
      }
      // Six bits per channel: no banding to speak of, and the PNG files stay small.
      uint8_t* px = p.at(x, y);
      px[0] = static_cast<uint8_t>(toByte(r) & 0xfc);
      px[1] = static_cast<uint8_t>(toByte(g) & 0xfc);
      px[2] = static_cast<uint8_t>(toByte(b) & 0xfc);
      px[3] = 255;
    }
  }
  // Centre cross and a label in the top left corner, so a flipped or stretched picture shows.
  const int cx = width / 2;
  const int cy = height / 2;
  const int arm = std::max(4, height / 20);
  const Rgba8 mark{200, 200, 220, 255};
  fillRect(p, cx - arm, cy, 2 * arm + 1, 1, mark);
  fillRect(p, cx, cy - arm, 1, 2 * arm + 1, mark);
  const int scale = std::max(1, height / 360);
  const std::string label = "TEST PATTERN " + std::to_string(width) + "x" + std::to_string(height) + "  TOP LEFT";
  drawText(p, 4 * scale, 4 * scale, label, scale, Rgba8{150, 150, 170, 255});
  return p;
}

// Expects tightly packed rows of width * 4 bytes; row 0 of the picture comes from the last one.
Picture fromBottomUpRows(const std::vector<uint8_t>& rows, int width, int height) {
  Picture p(width, height);
  const size_t stride = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    std::memcpy(p.at(0, y), rows.data() + static_cast<size_t>(height - 1 - y) * stride, stride);
  }
  return p;
}

std::vector<uint8_t> toBottomUpRows(const Picture& picture) {
  std::vector<uint8_t> rows(picture.pixels.size());
  const size_t stride = static_cast<size_t>(picture.width) * 4;
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(rows.data() + static_cast<size_t>(picture.height - 1 - y) * stride, picture.at(0, y), stride);
  }
  return rows;
}

// Replaces pixels, alpha included, without blending, so a translucent colour must come
// premultiplied. Parts outside are cut off, and an empty or negative size draws nothing.
void fillRect(Picture& picture, int x, int y, int w, int h, Rgba8 color) {
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  const int x1 = std::min(x + w, picture.width);
  const int y1 = std::min(y + h, picture.height);
  for (int yy = y0; yy < y1; ++yy) {
    for (int xx = x0; xx < x1; ++xx) {
      uint8_t* px = picture.at(xx, yy);
      px[0] = color.r;
      px[1] = color.g;
      px[2] = color.b;
      px[3] = color.a;
    }
  }
}

void drawOver(Picture& target, const Picture& source, int x, int y) {
  for (int sy = 0; sy < source.height; ++sy) {
    const int ty = y + sy;
    if (ty < 0 || ty >= target.height) continue;
    for (int sx = 0; sx < source.width; ++sx) {
      const int tx = x + sx;
      if (tx < 0 || tx >= target.width) continue;
      const uint8_t* s = source.at(sx, sy);
      uint8_t* t = target.at(tx, ty);
      const unsigned keep = 255u - s[3];
      // The source is added whole because it is already premultiplied, and alpha follows the same
      // formula. Source 100 at alpha 128 over 200 keeps 127/255 of the target, about 100, and
      // gives 200.
      for (int c = 0; c < 4; ++c) t[c] = static_cast<uint8_t>(std::min(255u, s[c] + (t[c] * keep + 127u) / 255u));
    }
  }
}

int drawText(Picture& picture, int x, int y, const std::string& text, int scale, Rgba8 color) {
  const std::string clean = printable(text);
  std::vector<KsGlyphRect> rects(clean.size() * 40 + 16);
  const int count = ksLabelRects(clean.c_str(), rects.data(), static_cast<int>(rects.size()));
  for (int i = 0; i < count; ++i) {
    const KsGlyphRect& r = rects[static_cast<size_t>(i)];
    const int x0 = x + static_cast<int>(std::lround(r.x0 * scale));
    const int y0 = y + static_cast<int>(std::lround(r.y0 * scale));
    const int x1 = x + static_cast<int>(std::lround(r.x1 * scale));
    // Each edge is rounded by itself and the size taken as the difference, so rectangles that
    // share an edge meet without a gap.
    const int y1 = y + static_cast<int>(std::lround(r.y1 * scale));
    fillRect(picture, x0, y0, x1 - x0, y1 - y0, color);
  }
  return textWidth(clean, scale);
}

// Replaces characters just as drawText does, so the measured width matches the drawn one.
int textWidth(const std::string& text, int scale) { return ksLabelWidth(printable(text).c_str()) * scale; }

// A fixed sample, so the height does not depend on the label.
int textHeight(int scale) { return ksLabelHeight("Ag") * scale; }

}  // namespace preview
