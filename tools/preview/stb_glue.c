// stb's implementations. On Windows its file names are taken as UTF-8, like every path here.
#define STBI_WINDOWS_UTF8
#define STBIW_WINDOWS_UTF8
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <stb/stb_easy_font.h>

#include "stb_glue.h"

int ksLabelRects(const char* text, KsGlyphRect* rects, int capacity) {
  /* stb_easy_font writes four vertices of 16 bytes per quad. */
  static char vertices[16 * 4 * 4096];
  int quads = stb_easy_font_print(0.0f, 0.0f, (char*)text, 0, vertices, (int)sizeof vertices);
  int i;
  if (quads > capacity) quads = capacity;
  for (i = 0; i < quads; ++i) {
    const float* a = (const float*)(vertices + (size_t)i * 64);
    const float* c = (const float*)(vertices + (size_t)i * 64 + 32);
    rects[i].x0 = a[0];
    rects[i].y0 = a[1];
    rects[i].x1 = c[0];
    rects[i].y1 = c[1];
  }
  return quads;
}

int ksLabelWidth(const char* text) { return stb_easy_font_width((char*)text); }
int ksLabelHeight(const char* text) { return stb_easy_font_height((char*)text); }

void ksPngCompression(int level) { stbi_write_png_compression_level = level; }
