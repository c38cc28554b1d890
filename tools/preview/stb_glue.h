// The C side of stb: image reading and writing and the label font, compiled once in stb_glue.c
// without our warning flags (third-party code).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// One axis-aligned rectangle of a label, in pixels from the text's top left, y down.
typedef struct KsGlyphRect {
  float x0, y0, x1, y1;
} KsGlyphRect;

// Breaks ASCII text into the rectangles of stb_easy_font's strokes; answers how many were
// written (at most `capacity`).
int ksLabelRects(const char* text, KsGlyphRect* rects, int capacity);
// zlib level of the PNG files written from now on (stb uses 8 unless told).
void ksPngCompression(int level);
// Width and height of the text in font pixels (before any scaling).
int ksLabelWidth(const char* text);
int ksLabelHeight(const char* text);

#ifdef __cplusplus
}
#endif
