/*
 * Picks which cut program a frame draws with and puts together the GLSL text of each. forFrame
 * boils the parameters down to a shapes flag and a marquee kind, whose index is the program's slot
 * in the shared set. The defines select code inside the common parts, and fragmentBody also leaves
 * out the marquee or polygon text a variant has no use for. The switches are read while text is
 * assembled, so they must be set before Kerbstitch::initEffectGL starts the programs.
 */
#include <algorithm>
#include <atomic>

#include "effect/cut_shader.h"
#include "effect/param_table.h"
#include "shell/fx_plugin.h"

namespace {

std::atomic<bool> plainCutOn{false};
std::atomic<bool> wholeBoxesOn{false};
std::atomic<bool> wholeOutlinesOn{false};
// Counted when a stage's text is assembled, whether or not it then compiles.
std::atomic<int64_t> plainCutBuilds{0};
std::atomic<int64_t> wholeBoxesBuilds{0};
std::atomic<int64_t> wholeOutlinesBuilds{0};

}  // namespace

CutVariant CutVariant::forFrame(const fx::FxPlugin& plugin, bool shapes) {
  const auto v = [&plugin](int32_t i) { return plugin.paramValue(i); };
  // Cells of one box keep alike corners unless the corner animation spreads its phase over them.
  const bool cellsApart = v(param::kCornerAnimation) != 0.0f && v(param::kAnimationSpread) != 0.0f &&
                          (fx::roundToInt(v(param::kColumns)) > 1 || fx::roundToInt(v(param::kRows)) > 1);
  // At most the outline and its echoes and the inner line, as many as "Marquee Lines" takes in.
  const int32_t lines = fx::roundToInt(v(param::kMarqueeLines));
  // With a visible outline, 3 echo lines and the inner line on, "Marquee Lines" 2 gives 4 + 1 = 5
  // and so kPerBox; 0 gives 1 and so kOneLine.
  const int32_t dashed = dashedBandCount(v(param::kThickness), v(param::kEchoLines), v(param::kMarqueeLines)) +
                         (v(param::kInnerLine) > 0.5f && lines >= 2 ? 1 : 0);
  // The order matters: cells set apart need kPerCell even for a single line, since one measurement
  // per box would not fit them all. A count of 0 also lands on kOneLine.
  const CutMarquee marquee = fx::roundToInt(v(param::kMarquee)) == 0 ? CutMarquee::kOff
                             : cellsApart                            ? CutMarquee::kPerCell
                             : dashed <= 1                           ? CutMarquee::kOneLine
                                                                     : CutMarquee::kPerBox;
  return CutVariant{shapes, marquee};
}

int CutVariant::dashedBandCount(float thickness, float echoLines, float marqueeLines) {
  // The outline is the first band, so there are at most 5 and the limit of 5 below takes in all of
  // them.
  const int bands = thickness > 0.01f ? std::clamp(fx::roundToInt(echoLines), 0, 4) + 1 : 0;
  return std::min(bands, fx::roundToInt(marqueeLines) >= 1 ? 5 : 1);
}

// kPerBox has no define of its own: it is KS_MARQUEE without the other two.
std::string CutVariant::defines() const {
  std::string text;
  if (shapes) text += "#define KS_SHAPES\n";
  if (marquee != CutMarquee::kOff) text += "#define KS_MARQUEE\n";
  if (marquee == CutMarquee::kOneLine) text += "#define KS_MARQUEE_ONE_LINE\n";
  if (marquee == CutMarquee::kPerCell) text += "#define KS_MARQUEE_CELLWISE\n";
  return text;
}

std::string CutVariant::vertexSource() const {
  std::string text = kGlslVersionLine;
  if (wholeBoxesOn) {
    text += "#define KS_WHOLE_BOXES\n";
    ++wholeBoxesBuilds;
  }
  // The version line must stay first, as GLSL demands, and the defines must precede the sources
  // that test them.
  return text + defines() + kCutCommonSource + kBoxVertexSource;
}

std::string CutVariant::fragmentBody() const {
  std::string text;
  if (plainCutOn) {
    text += "#define KS_PLAIN_CUT\n";
    ++plainCutBuilds;
  }
  if (wholeOutlinesOn) {
    text += "#define KS_WHOLE_OUTLINES\n";
    ++wholeOutlinesBuilds;
  }
  text += defines();
  text += kPolygonTexelsSource;
  text += kCutCommonSource;
  text += kCutFragmentSource;
  if (marquee != CutMarquee::kOff) text += kCutMarqueeSource;
  if (shapes) text += kCutPolygonSource;
  return text + kCutBoxSource;
}

// Programs already started keep their text; initEffectGL puts the switches in the set's key to
// keep the kinds apart.
void CutVariant::setSwitches(const CutSwitches& switches) {
  plainCutOn = switches.plainCut;
  wholeBoxesOn = switches.wholeBoxes;
  wholeOutlinesOn = switches.wholeOutlines;
}

CutSwitches CutVariant::switches() { return CutSwitches{plainCutOn, wholeBoxesOn, wholeOutlinesOn}; }

CutSwitchBuilds CutVariant::switchedBuilds() {
  return CutSwitchBuilds{plainCutBuilds, wholeBoxesBuilds, wholeOutlinesBuilds};
}
