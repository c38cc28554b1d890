#include "effect/kerbstitch.h"

#include <glad/gl.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "effect/clocks.h"
#include "effect/cut_shader.h"
#include "effect/looks.h"
#include "effect/param_table.h"

namespace {

// The texture unit of the polygon outlines; the source picture is on unit 0.
constexpr int kPolygonUnit = 1;

float rounded(float x) { return static_cast<float>(fx::roundToInt(x)); }

// Which way a clock runs: a box behind the first is moved back along it; a still one has no behind.
float direction(float speed) { return speed > 0.0f ? 1.0f : (speed < 0.0f ? -1.0f : 0.0f); }

}  // namespace

Kerbstitch::Kerbstitch() : fx::FxPlugin(param::kParamTable, param::kParamCount) {}

// No GL here: the host has ended the GL side before it destroys an instance.
Kerbstitch::~Kerbstitch() = default;

bool Kerbstitch::initEffectGL() {
  geometry.initGl();
  // All built here, so turning the marquee or the polygon outlines on mid-show never waits on a
  // compile.
  for (int shapes = 0; shapes < 2; ++shapes) {
    for (int kind = 0; kind < kCutMarqueeKinds; ++kind) {
      const CutVariant variant{shapes == 1, static_cast<CutMarquee>(kind)};
      const std::string vertex = cutVertexSource(variant);
      const std::string fragment = cutFragmentBody(variant);
      if (!buildProgram(cutPrograms[shapes][kind], fragment.c_str(), vertex.c_str())) {
        releaseEffectGL();
        return false;
      }
    }
  }
  return true;
}

void Kerbstitch::releaseEffectGL() {
  geometry.releaseGl();
  for (auto& programs : cutPrograms) {
    for (GlProgram& program : programs) program.release();
  }
}

void Kerbstitch::renderEffect(const fx::FrameInfo& frame) {
  const auto v = [this](int32_t i) { return paramValue(i); };

  // A look applies when the user changes "Look", never over the values a host restored before
  // the first frame.
  const int32_t look = fx::roundToInt(v(param::kLook));
  if (look != lastLook) {
    if (lastLook >= 0 && look > 0) applyLook(*this, look);
    lastLook = look;
  }

  const float glowSize = v(param::kGlow) > 0.001f ? v(param::kGlowSize) : 0.0f;

  buildSliceRequest(*this, frame, request, presetText);
  geometry.update(request, presetText);

  const bool mask = v(param::kMaskSource) > 0.5f && frame.inputTexture != 0;

  glDisable(GL_BLEND);
  if (v(param::kFrameOnly) > 0.5f || frame.inputTexture == 0 || mask) {
    clearTarget(0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    drawSourceCopy(frame.inputTexture, frame.maxUV, v(param::kSourceMix));
  }

  lfoPhase = advanceLfoPhase(lfoPhase, fx::roundToInt(v(param::kBpmSync)), v(param::kAnimationSpeed),
                             frame.deltaTime, frame.beat);
  stripePhase = advanceStripePhase(stripePhase, v(param::kStripeSpeed), frame.deltaTime);
  spokePhase = advanceSpokePhase(spokePhase, v(param::kSpokeRotation), frame.deltaTime);
  marqueePhase = advanceMarqueePhase(marqueePhase, fx::roundToInt(v(param::kMarqueeSync)),
                                     v(param::kMarqueeSpeed), frame.deltaTime, frame.beat);

  // Premultiplied colour over what the background left.
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // The outlines are there only while the request asks for them (the layout key holds the mode).
  const bool shapes = request.polygonShapes == 1 && geometry.bindPolygons(kPolygonUnit);
  // Cells of one box keep alike corners unless the corner animation spreads its phase over them.
  const bool cellsApart = v(param::kCornerAnimation) != 0.0f && v(param::kAnimationSpread) != 0.0f &&
                          (fx::roundToInt(v(param::kColumns)) > 1 || fx::roundToInt(v(param::kRows)) > 1);
  // At most the outline and its echoes and the inner line, as many as "Marquee Lines" takes in.
  const int32_t lines = fx::roundToInt(v(param::kMarqueeLines));
  const int32_t bands = v(param::kThickness) > 0.01f ? std::clamp(fx::roundToInt(v(param::kEchoLines)), 0, 4) + 1 : 0;
  const int32_t dashed = std::min(bands, lines >= 1 ? 5 : 1) + (v(param::kInnerLine) > 0.5f && lines >= 2 ? 1 : 0);
  const CutMarquee marquee = fx::roundToInt(v(param::kMarquee)) == 0 ? CutMarquee::kOff
                             : cellsApart                            ? CutMarquee::kPerCell
                             : dashed <= 1                           ? CutMarquee::kOneLine
                                                                     : CutMarquee::kPerBox;
  GlProgram& program = cutPrograms[shapes ? 1 : 0][static_cast<int>(marquee)];
  glUseProgram(program.id);
  bindTexture(0, mask ? frame.inputTexture : 0);
  setUniforms(program, frame, mask, glowSize, shapes);

  geometry.drawTiles(program, 2.2f * glowSize + 1.0f);
  if (shapes) geometry.unbindPolygons(kPolygonUnit);
  glDisable(GL_BLEND);
}

void Kerbstitch::setUniforms(GlProgram& p, const fx::FrameInfo& frame, bool mask, float glowSize, bool shapes) {
  const auto v = [this](int32_t i) { return paramValue(i); };
  const fx::Rgba c1 = paramColor(param::kColor1);
  const fx::Rgba c2 = paramColor(param::kColor2);
  const fx::Rgba cf = paramColor(param::kFillColor);
  const float all = v(param::kCornersAll);
  const float angle = v(param::kStripeDirection) * 0.01745329f;
  const float sigma = 0.7f * glowSize > 0.5f ? 0.7f * glowSize : 0.5f;

  glUniform1i(p.uniform("uSrc"), 0);
  glUniform4f(p.uniform("uSrcP"), frame.maxUV[0], frame.maxUV[1], mask ? 1.0f : 0.0f, 0.0f);
  glUniform2f(p.uniform("uView"), static_cast<float>(frame.viewport[2]), static_cast<float>(frame.viewport[3]));
  glUniform4f(p.uniform("uCorner"), v(param::kTopLeft) * all, v(param::kTopRight) * all,
              v(param::kBottomLeft) * all, v(param::kBottomRight) * all);
  glUniform4f(p.uniform("uShape"), rounded(v(param::kCornerShape)), rounded(v(param::kInnerShape)),
              v(param::kInnerCorners), v(param::kInnerInset));
  glUniform4f(p.uniform("uGrid"), rounded(v(param::kColumns)), rounded(v(param::kRows)), v(param::kCellGap),
              v(param::kInset));
  glUniform4f(p.uniform("uLine"), v(param::kThickness), rounded(v(param::kEchoLines)), v(param::kEchoGap),
              v(param::kInnerLine) > 0.5f ? v(param::kInnerThickness) : 0.0f);
  glUniform4f(p.uniform("uSpoke"), rounded(v(param::kSpokes)), v(param::kSpokeLength), v(param::kSpokeWidth),
              spokePhase);
  glUniform4f(p.uniform("uStripe"), std::cos(angle), std::sin(angle), v(param::kStripeDensity), stripePhase);
  glUniform4f(p.uniform("uStripe2"), v(param::kStripeWidth), v(param::kStripeSoftness), v(param::kStripeAmount),
              0.0f);
  glUniform4f(p.uniform("uLfo"), v(param::kCornerAnimation), lfoPhase, v(param::kAnimationSpread), 0.0f);
  glUniform4f(p.uniform("uCol1"), c1.r, c1.g, c1.b, c1.a);
  glUniform4f(p.uniform("uCol2"), c2.r, c2.g, c2.b, c2.a);
  glUniform4f(p.uniform("uFillCol"), cf.r, cf.g, cf.b, cf.a);
  glUniform2f(p.uniform("uFill"), rounded(v(param::kFill)), v(param::kFillOpacity));
  glUniform4f(p.uniform("uOut"), v(param::kGlow), sigma, v(param::kBrightness), v(param::kFxOpacity));
  // Set even without polygons: two samplers of different types must never share a unit.
  glUniform1i(p.uniform("uPolyPts"), kPolygonUnit);
  glUniform4f(p.uniform("uPoly"), shapes ? 1.0f : 0.0f, all, 0.0f, 0.0f);

  const int32_t boxCount = static_cast<int32_t>(geometry.boxList().size());
  const ChaseFrame chase = chaseFrame(fx::roundToInt(v(param::kChase)), fx::roundToInt(v(param::kChaseStep)),
                                      v(param::kChaseFade), frame.beat, boxCount);
  const auto window = [](const ChaseWindow& w) {
    return std::array<float, 3>{static_cast<float>(w.start), static_cast<float>(w.length),
                                static_cast<float>(w.stride)};
  };
  const std::array<float, 3> now = window(chase.now);
  const std::array<float, 3> before = window(chase.before);
  glUniform4f(p.uniform("uChase"), now[0], now[1], now[2], static_cast<float>(boxCount > 1 ? boxCount : 1));
  glUniform4f(p.uniform("uChasePrev"), before[0], before[1], before[2], chase.fading);
  glUniform4f(p.uniform("uStage"), v(param::kStagger), direction(v(param::kStripeSpeed)),
              direction(v(param::kSpokeRotation)), 1.0f - std::clamp(v(param::kChaseDim), 0.0f, 1.0f));
  glUniform4f(p.uniform("uMarq"), rounded(v(param::kMarquee)), std::fmax(rounded(v(param::kDashCount)), 1.0f),
              v(param::kDashLength), marqueePhase);
  glUniform4f(p.uniform("uMarq2"), rounded(v(param::kMarqueeLines)), v(param::kDashSoftness),
              v(param::kMarqueeSpeed) < 0.0f ? -1.0f : 1.0f, direction(v(param::kMarqueeSpeed)));
}
