// A tiny FFGL plug-in for testing the headless host: six parameters, a solid colour or a copy of
// the input per frame, drawn with the GL toolkit from its own GL loader.
#include <glad/gl.h>

#include <new>
#include <string>

#include "ffgl/ffgl_abi.h"
#include "gl/gl_toolkit.h"

namespace {

using namespace ffgl;

// The values are the indices the host passes, so their order must match kNames and kTypes, and
// kParamCount bounds every lookup. The last three cannot be set as parameters: they report what
// kSetBeatInfo and kSetTime stored.
enum Param : uint32_t { kRed, kLabel, kCopy, kLastBpm, kLastBarPhase, kLastTime, kParamCount };
const char* const kNames[kParamCount] = {"Red", "Label", "Copy", "Last Bpm", "Last Bar Phase", "Last Time"};
const uint32_t kTypes[kParamCount] = {kParamStandard, kParamText,     kParamBoolean,
                                      kParamStandard, kParamStandard, kParamStandard};

// The id and name fill FFGL's fixed 4 and 16 characters with no closing zero, so neither can be
// read as a C string.
PluginInfo info{2, 1, {'T', 's', 't', 'P'}, {'H', 'o', 's', 't', ' ', 'T', 'e', 's', 't', ' ', 'P', 'l', 'u', 'g', 'i', 'n'},
                kTypeEffect};
LogFn hostLog = nullptr;

struct Instance {
  float red = 0.0f;
  std::string label = "none";
  float copy = 0.0f;
  float bpm = 0.0f;
  float barPhase = 0.0f;
  double time = 0.0;
  GlProgram copyProgram;
  FullscreenTriangle triangle;
};

FFMixed fail() { return mixedFromUInt(FF_FAIL); }
FFMixed success() { return mixedFromUInt(kSuccess); }

// The part of a texture's side that holds picture: 320 of 512 gives 0.625. The casts come before
// the division, which would otherwise truncate to 0, and a zero hardware size gives 1 instead of
// dividing by it.
float ratio(uint32_t size, uint32_t hardware) {
  return hardware == 0 ? 1.0f : static_cast<float>(size) / static_cast<float>(hardware);
}

FFMixed processFrame(Instance& self, const ProcessOpenGLRecord* record) {
  if (record == nullptr) return fail();
  const Texture* input = record->inputCount > 0 ? record->inputs[0] : nullptr;
  // Bound before the branch because both the copy and the clear write to whatever framebuffer is
  // current; it stays bound on return.
  glBindFramebuffer(GL_FRAMEBUFFER, record->hostFbo);
  if (self.copy > 0.5f && input != nullptr) {
    // An id of 0 means not built yet, so the first copying frame pays for the build and later ones
    // reuse it.
    if (self.copyProgram.id == 0) {
      self.triangle.create();
      if (!buildProgram(self.copyProgram, kCopyFragmentBody)) return fail();
    }
    glUseProgram(self.copyProgram.id);
    bindTexture(0, input->glName);
    glUniform1i(self.copyProgram.uniform("uTex"), 0);
    glUniform2f(self.copyProgram.uniform("uMaxUV"), ratio(input->width, input->hardwareWidth),
                ratio(input->height, input->hardwareHeight));
    glUniform1f(self.copyProgram.uniform("uOp"), 1.0f);
    self.triangle.draw();
    glUseProgram(0);
    bindTexture(0, 0);
  } else {
    glClearColor(self.red, 0.25f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  return success();
}

FFMixed setParameter(Instance& self, const SetParameterRecord* record) {
  if (record == nullptr || record->index >= kParamCount) return fail();
  switch (record->index) {
    case kRed:
      self.red = floatFromMixed(record->value);
      return success();
    case kLabel:
      // The assignment copies the text, so the host's buffer need not outlive the call; null
      // becomes an empty label.
      self.label = record->value.PointerValue != nullptr ? static_cast<const char*>(record->value.PointerValue) : "";
      return success();
    case kCopy:
      self.copy = floatFromMixed(record->value);
      return success();
    default:
      return fail();
  }
}

FFMixed getParameter(const Instance& self, uint32_t index) {
  switch (index) {
    case kRed: return mixedFromFloat(self.red);
    // This points into the instance's own string, so it holds only until the label is next set or
    // the instance is deleted.
    case kLabel: return mixedFromPointer(self.label.c_str());
    case kCopy: return mixedFromFloat(self.copy);
    case kLastBpm: return mixedFromFloat(self.bpm);
    case kLastBarPhase: return mixedFromFloat(self.barPhase);
    case kLastTime: return mixedFromFloat(static_cast<float>(self.time));
    default: return fail();
  }
}

}  // namespace

// Codes that need no instance are answered in the first switch; the rest fall through to the null
// check and then the second. The code decides which member of input is meaningful.
FF_EXPORT FFMixed FF_CALL plugMain(uint32_t code, FFMixed input, void* instanceHandle) {
  auto* self = static_cast<Instance*>(instanceHandle);
  const uint32_t index = input.UIntValue;
  switch (code) {
    case kGetInfo: return mixedFromPointer(&info);
    case kInitialise:
    case kDeinitialise: return success();
    case kGetNumParameters: return mixedFromUInt(kParamCount);
    case kGetParameterName: return mixedFromPointer(index < kParamCount ? kNames[index] : nullptr);
    case kGetParameterType: return index < kParamCount ? mixedFromUInt(kTypes[index]) : fail();
    case kInstantiateGL: {
      // The GL entry points must be loaded before an instance can draw. The viewport pointer is
      // only tested for null, its contents are not read.
      if (input.PointerValue == nullptr || !loadGl()) return fail();
      // The nothrow form turns a failed allocation into a fail result, so no exception from it
      // crosses the C interface.
      auto* made = new (std::nothrow) Instance;
      return made != nullptr ? mixedFromPointer(made) : fail();
    }
    default: break;
  }
  if (self == nullptr) return fail();
  switch (code) {
    case kDeinstantiateGL:
      // The GL objects go first, while the instance still holds their names.
      self->copyProgram.release();
      self->triangle.release();
      delete self;
      return success();
    case kProcessOpenGL: return processFrame(*self, static_cast<const ProcessOpenGLRecord*>(input.PointerValue));
    case kSetParameter: return setParameter(*self, static_cast<const SetParameterRecord*>(input.PointerValue));
    case kGetParameter: return getParameter(*self, index);
    case kSetBeatInfo: {
      const auto* beat = static_cast<const BeatInfo*>(input.PointerValue);
      if (beat == nullptr) return fail();
      self->bpm = beat->bpm;
      self->barPhase = beat->barPhase;
      return success();
    }
    case kSetTime: {
      const auto* time = static_cast<const double*>(input.PointerValue);
      if (time == nullptr) return fail();
      self->time = *time;
      return success();
    }
    default: return fail();
  }
}

// Each call replaces the previous callback.
FF_EXPORT void FF_CALL SetLogCallback(LogFn log) { hostLog = log; }
