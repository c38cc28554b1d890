/*
 * Chooses which cut program a frame needs and assembles that program's shader text. forFrame
 * reduces the parameters to a CutVariant, index and at convert between a variant and its number
 * from 0 to 19, and both stage builders start from the same defines so that the two stages match.
 * The comparison switches are process-wide and sit outside the variant, so its number doesn't tell
 * whether one was on.
 */
#include <algorithm>
#include <atomic>

#include "effect/cut_shader.h"
#include "effect/param_table.h"
#include "shell/fx_plugin.h"

namespace {

// Each flag is atomic by itself, but setSwitches stores the three one after another, so reading
// them as a set relies on staying on the render thread.
std::atomic<bool> plainCutOn{false};
std::atomic<bool> wholeBoxesOn{false};
std::atomic<bool> wholeOutlinesOn{false};
std::atomic<int64_t> plainCutBuilds{0};
std::atomic<int64_t> wholeBoxesBuilds{0};
std::atomic<int64_t> wholeOutlinesBuilds{0};

}  // namespace

CutVariant CutVariant::forFrame(const fx::FxPlugin& plugin, bool shapes) {
  const auto v = [&plugin](int32_t i) { return plugin.paramValue(i); };
  // Cells of one box keep alike corners unless the corner animation spreads its phase over them.
  const bool cellsApart = v(param::kCornerAnimation) != 0.0f && v(param::kAnimationSpread) != 0.0f &&
                          (fx::roundToInt(v(param::kColumns)) > 1 || fx::roundToInt(v(param::kRows)) > 1);
  const bool marquee = fx::roundToInt(v(param::kMarquee)) != 0;
  const bool draw = fx::roundToInt(v(param::kDraw)) != 0;
  // The lines measured: every one while the draw trims them, else as many of the outline, its
  // echoes and the inner line as "Marquee Lines" takes in. Counting one too many only costs a loop.
  const bool innerLine = v(param::kInnerLine) > 0.5f;
  // With "Marquee Lines" at 0 and three echoes, only the outline counts, giving 1; with the draw
  // on, the same frame counts 4, plus 1 for an inner line.
  const int32_t measured =
      draw ? bandCount(v(param::kThickness), v(param::kEchoLines)) + (innerLine ? 1 : 0)
           : dashedBandCount(v(param::kThickness), v(param::kEchoLines), v(param::kMarqueeLines)) +
                 (innerLine && fx::roundToInt(v(param::kMarqueeLines)) >= 2 ? 1 : 0);
  // Cells set apart are tested before the count, since one measurement per box can't serve cells
  // whose corners differ. A count of 0 also lands on kOneLine.
  const LineMeasure measure = !marquee && !draw ? LineMeasure::kOff
                              : cellsApart      ? LineMeasure::kPerCell
                              : measured <= 1   ? LineMeasure::kOneLine
                                                : LineMeasure::kPerBox;
  return CutVariant{shapes, measure, draw, marquee};
}

// Between 0 and 5: a thickness of 0.01 or less draws no lines, otherwise the outline plus up to
// four echoes.
int CutVariant::bandCount(float thickness, float echoLines) {
  return thickness > 0.01f ? std::clamp(fx::roundToInt(echoLines), 0, 4) + 1 : 0;
}

// The 5 is the most bandCount can return, so it sets no limit; it must grow if more echoes are
// allowed.
int CutVariant::dashedBandCount(float thickness, float echoLines, float marqueeLines) {
  return std::min(bandCount(thickness, echoLines), fx::roundToInt(marqueeLines) >= 1 ? 5 : 1);
}

// The variants without the draw first, as they were numbered before it; a draw variant always
// measures its lines.
CutVariant CutVariant::at(int index) {
  // Numbers 0 to 3 are without shapes, 4 to 7 with them.
  if (index < 2 * kLineMeasures) {
    const LineMeasure measure = static_cast<LineMeasure>(index % kLineMeasures);
    return CutVariant{index >= kLineMeasures, measure, false, measure != LineMeasure::kOff};
  }
  // Numbers 8 to 19 hold four kinds of three measures each: 15 leaves 7, which is kind 2 (dashes,
  // no shapes) and measure 2, kPerBox.
  const int drawn = index - 2 * kLineMeasures;
  const int kind = drawn / (kLineMeasures - 1);  // shapes, then dashes
  return CutVariant{kind % 2 == 1, static_cast<LineMeasure>(drawn % (kLineMeasures - 1) + 1), true, kind >= 2};
}

// Inverse of at. A draw variant marked kOff shares the number of kOneLine, as the draw has no
// unmeasured slot.
int CutVariant::index() const {
  const int way = static_cast<int>(measure);
  if (!draw) return (shapes ? kLineMeasures : 0) + way;
  const int kind = (dashes ? 2 : 0) + (shapes ? 1 : 0);
  return 2 * kLineMeasures + kind * (kLineMeasures - 1) + std::max(way, 1) - 1;
}

std::string CutVariant::defines() const {
  std::string text;
  if (shapes) text += "#define KS_SHAPES\n";
  if (measure != LineMeasure::kOff) text += "#define KS_MEASURED\n";
  if (measure == LineMeasure::kOneLine) text += "#define KS_MEASURED_ONE_LINE\n";
  if (measure == LineMeasure::kPerCell) text += "#define KS_MEASURED_CELLWISE\n";
  if (draw) text += "#define KS_DRAW\n";
  // Without the draw, KS_MEASURED already implies dashes.
  if (draw && dashes) text += "#define KS_DASHES\n";
  return text;
}

std::string CutVariant::vertexSource() const {
  // GLSL wants the version line ahead of everything else, and the defines must precede the sources
  // that test them.
  std::string text = kGlslVersionLine;
  if (wholeBoxesOn) {
    text += "#define KS_WHOLE_BOXES\n";
    ++wholeBoxesBuilds;
  }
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
  // Needed for any measuring, so a draw without dashes takes it too.
  if (measure != LineMeasure::kOff) text += kCutMarqueeSource;
  if (shapes) text += kCutPolygonSource;
  return text + kCutBoxSource;
}

// Affects only stages assembled afterwards; programs already built keep their text.
void CutVariant::setSwitches(const CutSwitches& switches) {
  plainCutOn = switches.plainCut;
  wholeBoxesOn = switches.wholeBoxes;
  wholeOutlinesOn = switches.wholeOutlines;
}

CutSwitches CutVariant::switches() { return CutSwitches{plainCutOn, wholeBoxesOn, wholeOutlinesOn}; }

CutSwitchBuilds CutVariant::switchedBuilds() {
  return CutSwitchBuilds{plainCutBuilds, wholeBoxesBuilds, wholeOutlinesBuilds};
}
