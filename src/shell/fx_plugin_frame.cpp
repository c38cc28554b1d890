// Per-frame processing: the input check, the host GL state borrowed and given back on every way
// out, the frame and beat clocks, the one-time effect setup, and the fallback picture.
#include <glad/gl.h>

#include <chrono>
#include <cmath>

#include "shell/fx_plugin.h"

namespace fx {

namespace {

void discardGlErrors() {
  for (int n = 0; n < 8 && glGetError() != GL_NO_ERROR; ++n) {
  }
}

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void restoreHostState(const HostGlState& state) {
  glUseProgram(0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Counting down leaves unit 0 active.
  for (int unit = 7; unit >= 0; --unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, state.framebuffer);
  glViewport(state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]);
  glDisable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  discardGlErrors();
}

// Gives the host its GL state back however the frame ends, an exception included.
class HostStateGuard {
 public:
  explicit HostStateGuard(const HostGlState& s) : state(s) {}
  ~HostStateGuard() { restoreHostState(state); }
  HostStateGuard(const HostStateGuard&) = delete;
  HostStateGuard& operator=(const HostStateGuard&) = delete;

 private:
  const HostGlState& state;
};

}  // namespace

uint32_t FxPlugin::initGL(const ffgl::Viewport*) {
  glReady = loadGl();
  effectSetupDone = false;
  effectReady = false;
  lastWallTime = 0.0;
  return ffgl::kSuccess;
}

uint32_t FxPlugin::deInitGL() {
  if (glReady) {
    try {
      releaseEffectGL();
    } catch (...) {
    }
    copyProgram.release();
    fullscreenTriangle.release();
    discardGlErrors();
  }
  effectSetupDone = false;
  effectReady = false;
  return ffgl::kSuccess;
}

uint32_t FxPlugin::processOpenGL(const ffgl::ProcessOpenGLRecord* record) {
  if (!record) return ffgl::FF_FAIL;
  FrameInfo frame;
  if (record->inputCount >= 1 && record->inputs && record->inputs[0]) {
    const ffgl::Texture& t = *record->inputs[0];
    frame.inputTexture = t.glName;
    frame.maxUV[0] = t.hardwareWidth ? static_cast<float>(t.width) / static_cast<float>(t.hardwareWidth) : 1.0f;
    frame.maxUV[1] = t.hardwareHeight ? static_cast<float>(t.height) / static_cast<float>(t.hardwareHeight) : 1.0f;
  }
  if (frame.inputTexture == 0) return ffgl::FF_FAIL;
  if (!glReady) return ffgl::FF_FAIL;

  discardGlErrors();
  HostGlState state;
  state.framebuffer = record->hostFbo;
  glGetIntegerv(GL_VIEWPORT, state.viewport);
  frame.hostFbo = state.framebuffer;
  for (int k = 0; k < 4; ++k) frame.viewport[k] = state.viewport[k];
  HostStateGuard guard(state);

  if (frame.viewport[2] < 1 || frame.viewport[3] < 1) return ffgl::FF_FAIL;

  const double now = frameClock ? frameClock() : steadySeconds();
  double step = 0.0;
  if (lastWallTime > 0.0) step = std::fmin(std::fmax(now - lastWallTime, 0.0), 0.1);
  lastWallTime = now;
  frame.deltaTime = static_cast<float>(step);

  // The host's bar phase, once it has moved, drives the beat; before that the clock runs free.
  const float hostBpm = bpm;
  const double beatsPerMinute = std::isfinite(hostBpm) && hostBpm > 1.0f && hostBpm < 1000.0f ? hostBpm : 120.0;
  const float phase = barPhase;
  if (std::isfinite(phase) && std::fabs(phase - lastBarPhase) > 1e-6f) {
    if (phase < lastBarPhase - 0.5f) barCount += 1.0;
    hostBeatSeen = true;
    lastBarPhase = phase;
    beatPosition = (static_cast<double>(phase) + barCount) * 4.0;
  } else if (!hostBeatSeen) {
    beatPosition += beatsPerMinute * step / 60.0;
  }
  frame.beat = beatPosition;

  if (!effectSetupDone) setupEffectOnce(frame);
  drawFrame(frame);
  return ffgl::kSuccess;
}

void FxPlugin::setupEffectOnce(const FrameInfo& frame) {
  effectSetupDone = true;
  try {
    fullscreenTriangle.create();
    const bool built = buildProgram(copyProgram, kCopyFragmentBody);
    effectReady = built && fullscreenTriangle.vao != 0 ? initEffectGL() : false;
  } catch (...) {
    effectReady = false;
  }
  if (!effectReady) {
    try {
      releaseEffectGL();
    } catch (...) {
    }
  }
  // The setup may have bound its own framebuffer or viewport.
  glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFbo);
  glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
}

void FxPlugin::drawFrame(const FrameInfo& frame) {
  bool drawn = false;
  if (effectReady) {
    try {
      renderEffect(frame);
      drawn = true;
    } catch (...) {
    }
  }
  // After a drawn frame the state restore that follows binds the same again.
  if (!drawn) {
    if (effectReady) {
      glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFbo);
      glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
      glDisable(GL_SCISSOR_TEST);
    }
    passThrough(frame.inputTexture, frame.maxUV);
  }
}

void FxPlugin::clearTarget(float r, float g, float b, float a) {
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
}

void FxPlugin::drawSourceCopy(uint32_t texture, const float maxUV[2], float opacity) {
  if (texture == 0 || copyProgram.id == 0) return;
  glUseProgram(copyProgram.id);
  bindTexture(0, texture);
  glUniform1i(copyProgram.uniform("uTex"), 0);
  glUniform2f(copyProgram.uniform("uMaxUV"), maxUV[0], maxUV[1]);
  glUniform1f(copyProgram.uniform("uOp"), opacity);
  fullscreenTriangle.draw();
}

void FxPlugin::passThrough(uint32_t texture, const float maxUV[2]) {
  glDisable(GL_BLEND);
  if (texture != 0 && copyProgram.id != 0) {
    drawSourceCopy(texture, maxUV, 1.0f);
  } else {
    clearTarget(0.0f, 0.0f, 0.0f, 0.0f);
  }
}

}  // namespace fx
