// The slice-cut program: a vertex stage that places each tile of a box, grown for the glow, and
// drops the tiles where nothing shows, and a fragment body that cuts, lines, fans, stripes, fills
// and glows every cell. Their text is the GLSL files in shaders/, compiled in by the build; a
// variant's fragment stage takes only the parts it draws with.
#pragma once

#include <cstdint>
#include <string>

#include "gl/gl_toolkit.h"

namespace fx {
class FxPlugin;
}

extern const char* const kPolygonTexelsSource;
extern const char* const kCutCommonSource;
extern const char* const kBoxVertexSource;
extern const char* const kCutFragmentSource;
extern const char* const kCutMarqueeSource;
extern const char* const kCutPolygonSource;
extern const char* const kCutBoxSource;

// The cut is drawn by one of several programs, each built with only what the frame needs: a driver
// that runs every instruction of a branch no pixel takes would otherwise charge every frame for
// the polygon outlines, the marquee and the draw.
//
// How a program finds where a pixel lies along its line, which the marquee's dashes and the draw's
// trimmed lines both need.
enum class LineMeasure {
  kOff,      // not at all: no marquee and no draw
  kOneLine,  // one line, measured once per box by the vertex stage, with no loop over lines
  kPerBox,   // the lines measured once per box by the vertex stage
  kPerCell,  // measured per cell by the fragment stage, for cells the corner animation sets apart
};
constexpr int kLineMeasures = 4;

// Ways of building the cut that only a comparison wants: the pass as it was before each way of
// skipping work, to put beside the one that skips it. Every program built while one is on has it.
struct CutSwitches {
  bool plainCut = false;       // the fragment stage without its early exits
  bool wholeBoxes = false;     // the vertex stage keeps every tile
  bool wholeOutlines = false;  // a polygon's every edge walked, its bins left aside
};

// How many stages have been assembled with each switch on: a comparison that saw none compared
// nothing.
struct CutSwitchBuilds {
  int64_t plainCut = 0;
  int64_t wholeBoxes = 0;
  int64_t wholeOutlines = 0;
};

struct CutVariant {
  // Without the draw, the marquee is on exactly when lines are measured; with it, lines are always
  // measured, with or without the marquee's dashes.
  static constexpr int kCount = 2 * kLineMeasures + 4 * (kLineMeasures - 1);

  bool shapes = false;  // polygons drawn along their own outlines
  LineMeasure measure = LineMeasure::kOff;
  bool draw = false;    // every line trimmed to the part "Draw" has drawn of it
  bool dashes = false;  // the marquee's dashes; without the draw, whenever lines are measured

  // The variant a frame with these parameters draws with; shapes: polygon outlines are bound.
  static CutVariant forFrame(const fx::FxPlugin& plugin, bool shapes);
  // How many of the outline and its echo lines are drawn, as the shaders' bandCount finds it:
  // thickness and echo count of the lines.
  static int bandCount(float thickness, float echoLines);
  // How many of them the marquee lights, from the outline in, as the shaders' dashedBandCount
  // finds it: "Marquee Lines" as well.
  static int dashedBandCount(float thickness, float echoLines, float marqueeLines);
  static CutVariant at(int index);
  int index() const;

  // The defines choosing this variant.
  std::string defines() const;
  // The whole vertex stage, version line first.
  std::string vertexSource() const;
  // The fragment stage without its version line (buildProgram adds it).
  std::string fragmentBody() const;

  // Process-wide, read whenever a stage is assembled; render thread only.
  static void setSwitches(const CutSwitches& switches);
  static CutSwitches switches();
  static CutSwitchBuilds switchedBuilds();
};
