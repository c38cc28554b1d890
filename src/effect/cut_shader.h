// The slice-cut program: a vertex stage that turns each box instance into an oriented quad grown
// for the glow, and a fragment body that cuts, lines, fans, stripes, fills and glows every cell.
// Their text is shaders/cut_common.glsl (both stages), shaders/box_vertex.glsl and
// shaders/cut_fragment.glsl, compiled in by the build.
#pragma once

#include <string>

#include "gl/gl_toolkit.h"

extern const char* const kCutCommonSource;
extern const char* const kBoxVertexSource;
extern const char* const kCutFragmentBody;

// The cut is drawn by one of several programs, each built with only what the frame needs: a driver
// that runs every instruction of a branch no pixel takes would otherwise charge every frame for
// the polygon outlines and the marquee.
enum class CutMarquee {
  kOff,
  kOneLine,  // one line dashed, measured once per box by the vertex stage, with no loop over lines
  kPerBox,   // the marquee's lines measured once per box by the vertex stage
  kPerCell,  // measured per cell by the fragment stage, for cells the corner animation sets apart
};
constexpr int kCutMarqueeKinds = 4;

struct CutVariant {
  bool shapes = false;  // polygons drawn along their own outlines
  CutMarquee marquee = CutMarquee::kOff;
};

inline std::string cutDefines(CutVariant variant) {
  std::string defines;
  if (variant.shapes) defines += "#define KS_SHAPES\n";
  if (variant.marquee != CutMarquee::kOff) defines += "#define KS_MARQUEE\n";
  if (variant.marquee == CutMarquee::kOneLine) defines += "#define KS_MARQUEE_ONE_LINE\n";
  if (variant.marquee == CutMarquee::kPerCell) defines += "#define KS_MARQUEE_CELLWISE\n";
  return defines;
}

// The whole vertex stage, version line first.
inline std::string cutVertexSource(CutVariant variant) {
  return kGlslVersionLine + cutDefines(variant) + kCutCommonSource + kBoxVertexSource;
}

// The fragment stage without its version line (buildProgram adds it).
inline std::string cutFragmentBody(CutVariant variant) {
  return cutDefines(variant) + kCutCommonSource + kCutFragmentBody;
}
