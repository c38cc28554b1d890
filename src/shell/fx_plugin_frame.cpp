// Per-frame processing: the input check, the host GL state borrowed and given back on every way
// out, the frame and beat clocks, the one-time effect setup, and the fallback picture.
#include <glad/gl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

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

GLint integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

void enable(GLenum capability, bool on) {
  if (on) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

void captureHostState(HostGlState& state) {
  glGetIntegerv(GL_VIEWPORT, state.viewport);
  state.drawFramebuffer = integer(GL_DRAW_FRAMEBUFFER_BINDING);
  state.readFramebuffer = integer(GL_READ_FRAMEBUFFER_BINDING);
  state.program = integer(GL_CURRENT_PROGRAM);
  state.vertexArray = integer(GL_VERTEX_ARRAY_BINDING);
  state.arrayBuffer = integer(GL_ARRAY_BUFFER_BINDING);
  // The buffer bound to the texture buffer target (the query shares the target's name).
  state.textureBuffer = integer(GL_TEXTURE_BUFFER);
  state.uniformBuffer = integer(GL_UNIFORM_BUFFER_BINDING);
  GLint indexed = 0;
  glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, kEffectUniformBinding, &indexed);
  state.effectUniformBuffer = indexed;
  GLint64 range = 0;
  glGetInteger64i_v(GL_UNIFORM_BUFFER_START, kEffectUniformBinding, &range);
  state.effectUniformStart = range;
  range = 0;
  glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, kEffectUniformBinding, &range);
  state.effectUniformSize = range;
  state.activeTexture = integer(GL_ACTIVE_TEXTURE);
  state.activeTexture2D = integer(GL_TEXTURE_BINDING_2D);
  state.activeTextureBufferOf = integer(GL_TEXTURE_BINDING_BUFFER);
  for (int unit = 0; unit < HostGlState::kUnits; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    state.texture2D[unit] = integer(GL_TEXTURE_BINDING_2D);
    state.textureBufferOf[unit] = integer(GL_TEXTURE_BINDING_BUFFER);
  }
  glActiveTexture(static_cast<GLenum>(state.activeTexture));
  state.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
  state.scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  glGetIntegerv(GL_SCISSOR_BOX, state.scissorBox);
  state.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  state.stencilTest = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
  state.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
  state.framebufferSrgb = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
  state.blendEquation[0] = integer(GL_BLEND_EQUATION_RGB);
  state.blendEquation[1] = integer(GL_BLEND_EQUATION_ALPHA);
  state.blendFunc[0] = integer(GL_BLEND_SRC_RGB);
  state.blendFunc[1] = integer(GL_BLEND_DST_RGB);
  state.blendFunc[2] = integer(GL_BLEND_SRC_ALPHA);
  state.blendFunc[3] = integer(GL_BLEND_DST_ALPHA);
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (int k = 0; k < 4; ++k) state.colorMask[k] = mask[k];
  state.unpackAlignment = integer(GL_UNPACK_ALIGNMENT);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, state.clearColor);
}

void restoreHostState(const HostGlState& state) {
  glUseProgram(static_cast<GLuint>(state.program));
  glBindVertexArray(static_cast<GLuint>(state.vertexArray));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(state.arrayBuffer));
  glBindBuffer(GL_TEXTURE_BUFFER, static_cast<GLuint>(state.textureBuffer));
  // A range binding given back as a range; binding either way also binds the generic target, so
  // that comes after.
  if (state.effectUniformBuffer != 0 && state.effectUniformSize > 0) {
    glBindBufferRange(GL_UNIFORM_BUFFER, kEffectUniformBinding, static_cast<GLuint>(state.effectUniformBuffer),
                      static_cast<GLintptr>(state.effectUniformStart), static_cast<GLsizeiptr>(state.effectUniformSize));
  } else {
    glBindBufferBase(GL_UNIFORM_BUFFER, kEffectUniformBinding, static_cast<GLuint>(state.effectUniformBuffer));
  }
  glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(state.uniformBuffer));
  for (int unit = HostGlState::kUnits - 1; unit >= 0; --unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(state.texture2D[unit]));
    glBindTexture(GL_TEXTURE_BUFFER, static_cast<GLuint>(state.textureBufferOf[unit]));
  }
  glActiveTexture(static_cast<GLenum>(state.activeTexture));
  if (state.activeTexture >= GL_TEXTURE0 + HostGlState::kUnits) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(state.activeTexture2D));
    glBindTexture(GL_TEXTURE_BUFFER, static_cast<GLuint>(state.activeTextureBufferOf));
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(state.drawFramebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(state.readFramebuffer));
  glViewport(state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]);
  enable(GL_BLEND, state.blend);
  glBlendEquationSeparate(static_cast<GLenum>(state.blendEquation[0]), static_cast<GLenum>(state.blendEquation[1]));
  glBlendFuncSeparate(static_cast<GLenum>(state.blendFunc[0]), static_cast<GLenum>(state.blendFunc[1]),
                      static_cast<GLenum>(state.blendFunc[2]), static_cast<GLenum>(state.blendFunc[3]));
  enable(GL_SCISSOR_TEST, state.scissor);
  glScissor(state.scissorBox[0], state.scissorBox[1], state.scissorBox[2], state.scissorBox[3]);
  enable(GL_DEPTH_TEST, state.depthTest);
  enable(GL_STENCIL_TEST, state.stencilTest);
  enable(GL_CULL_FACE, state.cullFace);
  enable(GL_FRAMEBUFFER_SRGB, state.framebufferSrgb);
  glColorMask(state.colorMask[0], state.colorMask[1], state.colorMask[2], state.colorMask[3]);
  glPixelStorei(GL_UNPACK_ALIGNMENT, state.unpackAlignment);
  glClearColor(state.clearColor[0], state.clearColor[1], state.clearColor[2], state.clearColor[3]);
  discardGlErrors();
}

// Whatever the host left set, the frame draws the same picture: every test and mask that could
// hide, clip or change a pixel is set here, blending by each pass. The scissor box keeps clears
// inside the viewport, since a host may draw other layers into the rest of its framebuffer.
void takeDrawState(const FrameInfo& frame) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Back to the host's framebuffer and viewport and the state the draw needs, after work that may
// have changed them.
void returnToHostTarget(const FrameInfo& frame) {
  glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFbo);
  glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
  takeDrawState(frame);
}

// The host's record carries a phase within the bar but no bar number, so bars are counted once
// for the process: an instance made later, or one whose frames were skipped for a while, reads
// the same beat as one that has run since the show began (chases and synced clocks agree).
struct ProcessBars {
  std::mutex lock;
  float last = 0.0f;
  double count = 0.0;
  double origin = 0.0;          // the bar that reads as bar 0
  bool restartPending = false;  // the next counted bar becomes the origin
  std::atomic<uint64_t> restartsAsked{0};
};

ProcessBars& processBars() {
  static ProcessBars bars;
  return bars;
}

// A wrap counts once, seen by the instance that was there before it, whichever instance sees it
// first; a fresh instance's first phase counts nothing.
double followHostBar(float phase, float instanceLast) {
  ProcessBars& bars = processBars();
  std::lock_guard<std::mutex> hold(bars.lock);
  if (phase < instanceLast - 0.5f && phase < bars.last - 0.5f) {
    bars.count += 1.0;
    if (bars.restartPending) {
      bars.origin = bars.count;
      bars.restartPending = false;
    }
  }
  bars.last = phase;
  return static_cast<double>(phase) + bars.count - bars.origin;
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

void restartBeatAtNextBar() {
  ProcessBars& bars = processBars();
  std::lock_guard<std::mutex> hold(bars.lock);
  bars.restartPending = true;
  bars.restartsAsked.fetch_add(1, std::memory_order_relaxed);
}

uint64_t beatRestartsAsked() { return processBars().restartsAsked.load(std::memory_order_relaxed); }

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
    releaseProgramSet(shellPrograms);
    fullscreenTriangle.release();
    if (copyFramebuffer != 0) glDeleteFramebuffers(1, &copyFramebuffer);
    copyFramebuffer = 0;
    discardGlErrors();
  }
  effectSetupDone = false;
  effectReady = false;
  effectBroken = false;
  warmingGaveUp = false;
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
  captureHostState(state);
  // What the host bound, not what its record names: a host whose record names another
  // framebuffer than it bound sees every frame, the first included, where it looks.
  frame.hostFbo = static_cast<uint32_t>(state.drawFramebuffer);
  for (int k = 0; k < 4; ++k) frame.viewport[k] = state.viewport[k];
  HostStateGuard guard(state);

  if (frame.viewport[2] < 1 || frame.viewport[3] < 1) return ffgl::FF_FAIL;
  takeDrawState(frame);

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
    beatPosition = followHostBar(phase, hostBeatSeen ? lastBarPhase : phase) * 4.0;
    hostBeatSeen = true;
    lastBarPhase = phase;
  } else if (!hostBeatSeen) {
    // Without the host's beat each instance keeps its own bars, and restarts at its own next one.
    const double next = beatPosition + beatsPerMinute * step / 60.0;
    const uint64_t asked = processBars().restartsAsked.load(std::memory_order_relaxed);
    const double bar = std::floor(next / 4.0);
    if (asked != restartsSeen && bar > std::floor(beatPosition / 4.0)) {
      beatPosition = next - 4.0 * bar;
      restartsSeen = asked;
    } else {
      beatPosition = next;
    }
  }
  frame.beat = beatPosition;

  const uint64_t waitsBefore = programWaits();
  if (!effectSetupDone) setupEffectOnce(frame);
  const bool drawn = drawFrame(frame);
  // A frame that paid for a build has had its stall, and one that failed its trouble; the warm-up
  // waits for a steady one.
  if (drawn && programWaits() == waitsBefore) warmAhead(frame);
  return ffgl::kSuccess;
}

namespace {

// Every shader is GLSL 4.10: an older context gets the input picture, and the user a word on why.
bool drawsShaders() {
  GLint major = 0;
  GLint minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major > 4 || (major == 4 && minor >= 1)) return true;
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "Kerbstitch needs OpenGL 4.1 and the host's context is %d.%d: the input is shown unchanged",
                  static_cast<int>(major), static_cast<int>(minor));
    logToHost(line);
  }
  return false;
}

}  // namespace

void FxPlugin::setupEffectOnce(const FrameInfo& frame) {
  effectSetupDone = true;
  if (!drawsShaders()) {
    effectReady = false;
    return;
  }
  try {
    fullscreenTriangle.create();
    if (shellPrograms == nullptr) shellPrograms = acquireProgramSet(kShellProgramsKey, 1);
    if (shellPrograms != nullptr && shellPrograms->programs[0].state == SharedProgram::State::kIdle) {
      shellPrograms->programs[0].start(kFullFrameVertexSource, fragmentSource(kCopyFragmentBody).c_str());
    }
    // The effect starts its own builds before the copy is waited for, so a driver that builds in
    // the background has them all under way together.
    effectReady = shellPrograms != nullptr && fullscreenTriangle.vao != 0 ? initEffectGL() : false;
    effectReady = effectReady && copyProgram() != nullptr;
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
  returnToHostTarget(frame);
}

bool FxPlugin::drawFrame(const FrameInfo& frame) {
  bool drawn = false;
  const bool tried = effectReady;
  if (tried) {
    try {
      renderEffect(frame);
      drawn = !effectBroken;
    } catch (...) {
    }
  }
  if (effectBroken && effectReady) {
    effectReady = false;
    try {
      releaseEffectGL();
    } catch (...) {
    }
  }
  // After a drawn frame the state restore that follows binds the same again.
  if (!drawn) {
    if (tried) returnToHostTarget(frame);
    passThrough(frame.inputTexture, frame.maxUV);
  }
  return drawn;
}

GlProgram* FxPlugin::copyProgram() {
  if (shellPrograms == nullptr) return nullptr;
  SharedProgram& copy = shellPrograms->programs[0];
  return copy.finish() ? &copy.program : nullptr;
}

void FxPlugin::warmAhead(const FrameInfo& frame) {
  SharedProgram* copy = shellPrograms != nullptr ? &shellPrograms->programs[0] : nullptr;
  const bool copyCold = copy != nullptr && copy->state == SharedProgram::State::kReady && !copy->warm;
  if ((!copyCold && effectWarm()) || warmingGaveUp || shellPrograms == nullptr) return;
  const uint32_t target = shellPrograms->warmTarget();
  if (target == 0) {
    warmingGaveUp = true;
    returnToHostTarget(frame);
    return;
  }
  FrameInfo small = frame;
  small.hostFbo = target;
  small.viewport[0] = 0;
  small.viewport[1] = 0;
  small.viewport[2] = ProgramSet::kWarmSize;
  small.viewport[3] = ProgramSet::kWarmSize;
  returnToHostTarget(small);
  try {
    if (copyCold) {
      glDisable(GL_BLEND);
      drawSourceCopy(frame.inputTexture, frame.maxUV, 1.0f);
    } else {
      warmEffect(small);
    }
  } catch (...) {
  }
  returnToHostTarget(frame);
}

void FxPlugin::clearTarget(float r, float g, float b, float a) {
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
}

void FxPlugin::drawSourceCopy(uint32_t texture, const float maxUV[2], float opacity) {
  GlProgram* copy = texture != 0 ? copyProgram() : nullptr;
  if (copy == nullptr) return;
  glUseProgram(copy->id);
  bindTexture(0, texture);
  glUniform1i(copy->uniform("uTex"), 0);
  glUniform2f(copy->uniform("uMaxUV"), maxUV[0], maxUV[1]);
  glUniform1f(copy->uniform("uOp"), opacity);
  fullscreenTriangle.draw();
  shellPrograms->programs[0].warm = true;
}

void FxPlugin::passThrough(uint32_t texture, const float maxUV[2]) {
  glDisable(GL_BLEND);
  if (texture != 0 && copyProgram() != nullptr) {
    drawSourceCopy(texture, maxUV, 1.0f);
  } else if (texture != 0) {
    blitInput(texture, maxUV);
  } else {
    clearTarget(0.0f, 0.0f, 0.0f, 0.0f);
  }
}

void FxPlugin::blitInput(uint32_t texture, const float maxUV[2]) {
  if (copyFramebuffer == 0) glGenFramebuffers(1, &copyFramebuffer);
  if (copyFramebuffer == 0) {
    clearTarget(0.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  GLint size[2] = {0, 0};
  bindTexture(0, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &size[0]);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &size[1]);
  bindTexture(0, 0);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, copyFramebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    const auto picture = [](GLint hardware, float share) {
      return static_cast<GLint>(std::lround(static_cast<double>(hardware) * share));
    };
    glBlitFramebuffer(0, 0, picture(size[0], maxUV[0]), picture(size[1], maxUV[1]), viewport[0], viewport[1],
                      viewport[0] + viewport[2], viewport[1] + viewport[3], GL_COLOR_BUFFER_BIT, GL_LINEAR);
  } else {
    clearTarget(0.0f, 0.0f, 0.0f, 0.0f);
  }
  // The host's texture stays attached nowhere once the frame is over.
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

}  // namespace fx
