#include "effect/kerbstitch.h"

#include <glad/gl.h>

#include "effect/clocks.h"
#include "effect/cut_shader.h"
#include "effect/cut_values.h"
#include "effect/looks.h"
#include "effect/param_table.h"

namespace {

// The texture unit of the polygon outlines; the source picture is on unit 0.
constexpr int kPolygonUnit = 1;

}  // namespace

Kerbstitch::Kerbstitch() : fx::FxPlugin(param::kParamTable, param::kParamCount) {}

// No GL here: the host has ended the GL side before it destroys an instance.
Kerbstitch::~Kerbstitch() = default;

bool Kerbstitch::initEffectGL() {
  geometry.initGl();
  if (!valuesBuffer.create()) {
    releaseEffectGL();
    return false;
  }
  // All built here, so turning the marquee or the polygon outlines on mid-show never waits on a
  // compile.
  for (int index = 0; index < CutVariant::kCount; ++index) {
    const CutVariant variant = CutVariant::at(index);
    const std::string vertex = variant.vertexSource();
    const std::string fragment = variant.fragmentBody();
    GlProgram& program = cutPrograms[index];
    if (!buildProgram(program, fragment.c_str(), vertex.c_str())) {
      releaseEffectGL();
      return false;
    }
    // Fixed for the program's life: where its values and its two pictures are read from. Two
    // samplers of different types must never share a unit, so the outlines' unit is set even for
    // a program without polygons.
    glUniformBlockBinding(program.id, glGetUniformBlockIndex(program.id, kCutValuesBlock), fx::kEffectUniformBinding);
    glProgramUniform1i(program.id, program.uniform("uSrc"), 0);
    glProgramUniform1i(program.id, program.uniform("uPolyPts"), kPolygonUnit);
  }
  return true;
}

void Kerbstitch::releaseEffectGL() {
  geometry.releaseGl();
  valuesBuffer.release();
  for (GlProgram& program : cutPrograms) program.release();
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

  // Takes hold at the next bar, for every instance: this frame's beat is already counted.
  if (consumeEvent(param::kResync)) fx::restartBeatAtNextBar();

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
  GlProgram& program = cutPrograms[CutVariant::forFrame(*this, shapes).index()];
  glUseProgram(program.id);
  bindTexture(0, mask ? frame.inputTexture : 0);
  CutFrame cut;
  cut.viewWidth = static_cast<float>(frame.viewport[2]);
  cut.viewHeight = static_cast<float>(frame.viewport[3]);
  cut.maxU = frame.maxUV[0];
  cut.maxV = frame.maxUV[1];
  cut.mask = mask;
  cut.shapes = shapes;
  cut.placeCount = geometry.placeCount();
  cut.beat = frame.beat;
  cut.lfoPhase = lfoPhase;
  cut.stripePhase = stripePhase;
  cut.spokePhase = spokePhase;
  cut.marqueePhase = marqueePhase;
  const CutValues cutValuesNow = cutValues(*this, cut);
  valuesBuffer.upload(GL_UNIFORM_BUFFER, &cutValuesNow, static_cast<int64_t>(sizeof cutValuesNow), GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, fx::kEffectUniformBinding, valuesBuffer.id);

  geometry.drawTiles();
  if (shapes) geometry.unbindPolygons(kPolygonUnit);
  glDisable(GL_BLEND);
}
