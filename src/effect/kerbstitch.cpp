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
  // Programs built with other switches have other sources: they never share a set.
  const CutSwitches switches = CutVariant::switches();
  const uint64_t key = 0x100u | (switches.plainCut ? 1u : 0u) | (switches.wholeBoxes ? 2u : 0u) |
                       (switches.wholeOutlines ? 4u : 0u);
  if (cutPrograms == nullptr) cutPrograms = acquireProgramSet(key, CutVariant::kCount);
  if (cutPrograms == nullptr) {
    releaseEffectGL();
    return false;
  }
  // Every variant started here by the context's first instance, and none waited for: a frame
  // finishes only the one it draws with, and the warm-up the others, so turning the marquee, the
  // draw or the polygon outlines on mid-show finds its program built.
  for (int index = 0; index < CutVariant::kCount; ++index) {
    SharedProgram& program = cutPrograms->programs[static_cast<size_t>(index)];
    if (program.state != SharedProgram::State::kIdle) continue;
    const CutVariant variant = CutVariant::at(index);
    const std::string vertex = variant.vertexSource();
    const std::string fragment = fragmentSource(variant.fragmentBody().c_str());
    program.start(vertex.c_str(), fragment.c_str());
  }
  return true;
}

GlProgram* Kerbstitch::readyCutProgram(int index) {
  if (cutPrograms == nullptr) return nullptr;
  SharedProgram& program = cutPrograms->programs[static_cast<size_t>(index)];
  if (!program.finish()) return nullptr;
  if (!program.prepared) {
    // Fixed for the program's life: where its values and its two pictures are read from. Two
    // samplers of different types must never share a unit, so the outlines' unit is set even for
    // a program without polygons.
    const uint32_t id = program.program.id;
    glUniformBlockBinding(id, glGetUniformBlockIndex(id, kCutValuesBlock), fx::kEffectUniformBinding);
    glProgramUniform1i(id, program.program.uniform("uSrc"), 0);
    glProgramUniform1i(id, program.program.uniform("uPolyPts"), kPolygonUnit);
    program.prepared = true;
  }
  return &program.program;
}

void Kerbstitch::releaseEffectGL() {
  geometry.releaseGl();
  valuesBuffer.release();
  releaseProgramSet(cutPrograms);
}

bool Kerbstitch::effectWarm() const { return cutPrograms == nullptr || cutPrograms->firstCold() < 0; }

void Kerbstitch::warmEffect(const fx::FrameInfo& frame) {
  if (cutPrograms == nullptr) return;
  // Where the driver builds in the background, a program still building is left for a later
  // frame; otherwise the warm-up is where its build is finished.
  int index = -1;
  for (int i = 0; i < CutVariant::kCount; ++i) {
    const SharedProgram& candidate = cutPrograms->programs[static_cast<size_t>(i)];
    if (candidate.warm) continue;
    if (!cutPrograms->backgroundBuilds || candidate.finishedWithoutWaiting(true)) {
      index = i;
      break;
    }
  }
  if (index < 0) return;
  SharedProgram& shared = cutPrograms->programs[static_cast<size_t>(index)];
  const GlProgram* program = readyCutProgram(index);
  // A program that did not build has nothing to warm; the frame that needs it falls back.
  shared.warm = true;
  if (program == nullptr) return;
  // The state, buffers and textures of a frame's cut draw, so that the driver's machine code for
  // this draw is the code a frame's draw asks for.
  const CutVariant variant = CutVariant::at(index);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const bool shapes = variant.shapes && geometry.bindPolygons(kPolygonUnit);
  glUseProgram(program->id);
  const bool mask = paramValue(param::kMaskSource) > 0.5f && frame.inputTexture != 0;
  bindTexture(0, mask ? frame.inputTexture : 0);
  glBindBufferBase(GL_UNIFORM_BUFFER, fx::kEffectUniformBinding, valuesBuffer.id);
  if (!geometry.tileList().empty()) {
    geometry.drawTiles();
  } else {
    // Without tiles the vertex stage reads its attributes' constant values.
    glBindVertexArray(fullscreenTriangle.vao);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, 1);
    glBindVertexArray(0);
  }
  if (shapes) geometry.unbindPolygons(kPolygonUnit);
  glDisable(GL_BLEND);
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
  drawPhase = advanceDrawPhase(drawPhase, fx::roundToInt(v(param::kDrawCycle)), v(param::kDrawSpeed), frame.deltaTime,
                               frame.beat);

  // Premultiplied colour over what the background left.
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // The outlines are there only while the request asks for them (the layout key holds the mode).
  const bool shapes = request.polygonShapes == 1 && geometry.bindPolygons(kPolygonUnit);
  const int variant = CutVariant::forFrame(*this, shapes).index();
  const GlProgram* program = readyCutProgram(variant);
  if (program == nullptr) {
    if (shapes) geometry.unbindPolygons(kPolygonUnit);
    effectBroken = true;
    return;
  }
  cutPrograms->programs[static_cast<size_t>(variant)].warm = true;
  glUseProgram(program->id);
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
  cut.drawPhase = drawPhase;
  const CutValues cutValuesNow = cutValues(*this, cut);
  valuesBuffer.upload(GL_UNIFORM_BUFFER, &cutValuesNow, static_cast<int64_t>(sizeof cutValuesNow), GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, fx::kEffectUniformBinding, valuesBuffer.id);

  geometry.drawTiles();
  if (shapes) geometry.unbindPolygons(kPolygonUnit);
  glDisable(GL_BLEND);
}
