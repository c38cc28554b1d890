// The framework class between the host ABI layer and the effect: the parameter registry, the
// guarded per-frame processing and the full-frame passes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ffgl/plugin_base.h"
#include "gl/gl_toolkit.h"
#include "gl/shared_programs.h"
#include "shell/param_desc.h"

namespace fx {

// Process-wide: set once the host has asked for a parameter range, never cleared. From then on
// float values arrive in real units instead of 0..1.
void setRangeAwareHost();
bool isRangeAwareHost();

// Process-wide: the host's log function (null: none). Only what a user must know to make sense of
// what they see goes there, each thing once.
void setHostLog(ffgl::LogFn log);
void logToHost(const char* line);

// What the framework hands to the effect's render each frame.
struct FrameInfo {
  uint32_t inputTexture = 0;
  float maxUV[2] = {1.0f, 1.0f};
  int32_t viewport[4] = {0, 0, 0, 0};
  // The framebuffer bound when the host called: every frame draws there, and every pass that
  // binds one of its own returns to it.
  uint32_t hostFbo = 0;
  float deltaTime = 0.0f;
  double beat = 0.0;
};

// The uniform buffer binding point an effect reads its values from; the frame hands the host's
// binding there back.
constexpr uint32_t kEffectUniformBinding = 0;

// The framework's own programs (the copy) among the sets shared per context; an effect keys its
// own sets apart from it.
constexpr uint64_t kShellProgramsKey = 1;

// Everything of the host's GL state that a frame can touch, as the host left it; the frame
// hands back exactly this, not a default the host may not be using.
struct HostGlState {
  static constexpr int kUnits = 8;
  int32_t viewport[4] = {0, 0, 0, 0};
  int32_t drawFramebuffer = 0;
  int32_t readFramebuffer = 0;
  int32_t program = 0;
  int32_t vertexArray = 0;
  int32_t arrayBuffer = 0;
  int32_t textureBuffer = 0;
  int32_t uniformBuffer = 0;  // bound to the GL_UNIFORM_BUFFER target
  // Bound at kEffectUniformBinding: the buffer, and the range of it (size 0: the whole buffer).
  int32_t effectUniformBuffer = 0;
  int64_t effectUniformStart = 0;
  int64_t effectUniformSize = 0;
  int32_t activeTexture = 0;
  int32_t texture2D[kUnits] = {};
  int32_t textureBufferOf[kUnits] = {};
  // The host's active unit when it lies beyond the ones above: uploads bind on it.
  int32_t activeTexture2D = 0;
  int32_t activeTextureBufferOf = 0;
  bool blend = false;
  bool scissor = false;
  int32_t scissorBox[4] = {0, 0, 0, 0};
  bool depthTest = false;
  bool stencilTest = false;
  bool cullFace = false;
  bool framebufferSrgb = false;
  int32_t blendEquation[2] = {0, 0};
  int32_t blendFunc[4] = {0, 0, 0, 0};
  uint8_t colorMask[4] = {1, 1, 1, 1};
  int32_t unpackAlignment = 4;
  float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The next bar's start becomes beat 0 for every instance in the process: a chase lined up with a
// musical phrase. An instance without the host's beat restarts at its own next bar.
void restartBeatAtNextBar();
// How many restarts have been asked for in the process, so a new instance ignores those before it.
uint64_t beatRestartsAsked();

class FxPlugin : public ffgl::CFFGLPlugin {
 public:
  FxPlugin(const ParamDesc* table, int32_t count);
  ~FxPlugin() override;

  // Host-facing slots.
  uint32_t initGL(const ffgl::Viewport* viewport) override;
  uint32_t deInitGL() override;
  const char* paramDisplay(uint32_t index) override;
  uint32_t setFloatParam(uint32_t index, float value) override;
  uint32_t setTextParam(uint32_t index, const char* text) override;
  float getFloatParam(uint32_t index) override;
  const char* getTextParam(uint32_t index) override;
  uint32_t processOpenGL(const ffgl::ProcessOpenGLRecord* record) override;

  // The effect's side of the frame.
  virtual bool initEffectGL() = 0;
  virtual void releaseEffectGL() = 0;
  virtual void renderEffect(const FrameInfo& frame) = 0;
  // Programs the effect has not drawn with yet are drawn with once each, one a frame, in frames
  // that waited for no build, into a small target of the framework's (the frame's viewport and
  // framebuffer) that the host never sees: the driver's work at a first draw is done before a
  // frame needs the program.
  virtual bool effectWarm() const { return true; }
  virtual void warmEffect(const FrameInfo&) {}

  // Effect-facing services, by descriptor index.
  float paramValue(int32_t i) const { return values[static_cast<size_t>(i)]; }
  Rgba paramColor(int32_t i) const;
  std::string paramText(int32_t i) const;
  // Same as paramText into a buffer the caller keeps, so a warm per-frame read allocates nothing.
  void copyParamText(int32_t i, std::string& out) const;
  bool consumeEvent(int32_t i);
  void setParamValue(int32_t i, float v);
  void setParamColor(int32_t i, uint32_t rgb);

  int32_t firstHostIndexOf(int32_t i) const { return firstHostIndex[static_cast<size_t>(i)]; }

  // Full-frame passes into whatever framebuffer and viewport are current.
  void clearTarget(float r, float g, float b, float a);
  void drawSourceCopy(uint32_t texture, const float maxUV[2], float opacity);
  void passThrough(uint32_t texture, const float maxUV[2]);
  // The input picture over the current viewport without any program: a context too old for the
  // shaders still shows the picture.
  void blitInput(uint32_t texture, const float maxUV[2]);

 protected:
  struct HostSlot {
    int32_t descriptor;
    int32_t component;
  };

  const ParamDesc* descTable = nullptr;
  int32_t descCount = 0;
  std::vector<HostSlot> hostMap;
  std::vector<int32_t> firstHostIndex;
  std::vector<float> values;
  std::vector<float> colors;
  std::vector<std::string> texts;
  std::vector<std::atomic<int32_t>> eventCounts;
  std::vector<int32_t> eventsSeen;
  mutable std::mutex textLock;
  char displayBuffer[32] = {};

  // Frame processing.
  FullscreenTriangle fullscreenTriangle;
  // The copy program, shared with the other instances in the context.
  ProgramSet* shellPrograms = nullptr;
  // The copy program once linked (waiting for the build if it must), null when it did not build.
  GlProgram* copyProgram();
  uint32_t copyProgramId() {
    const GlProgram* copy = copyProgram();
    return copy != nullptr ? copy->id : 0;
  }
  // Set by the effect when a program it needs did not build: it falls back to the input picture
  // as an effect that failed its setup does.
  bool effectBroken = false;
  // Warm-up found no target to draw into and is not tried again.
  bool warmingGaveUp = false;
  uint32_t copyFramebuffer = 0;  // reads the input for blitInput; made on first need
  bool glReady = false;
  bool effectSetupDone = false;
  bool effectReady = false;
  double lastWallTime = 0.0;
  // Monotonic seconds; a test can stand in its own clock.
  double (*frameClock)() = nullptr;
  double beatPosition = 0.0;
  float lastBarPhase = 0.0f;
  bool hostBeatSeen = false;
  uint64_t restartsSeen = beatRestartsAsked();

 private:
  void declareParameters();
  const ParamDesc& desc(int32_t i) const { return descTable[i]; }
  void setupEffectOnce(const FrameInfo& frame);
  // True when the effect drew the frame.
  bool drawFrame(const FrameInfo& frame);
  void warmAhead(const FrameInfo& frame);
};

}  // namespace fx
