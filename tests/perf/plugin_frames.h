// An in-process host for measuring and comparing frames of the plug-in: parameters set by host
// name through plugMain, and a switch that builds the cut program without its early exit, so the
// plain pass can be put beside the one the plug-in ships.
#pragma once

#include <glad/gl.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ffgl/ffgl_abi.h"

FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace perf {

// Host index of the parameter with this name, or -1.
inline int32_t paramIndex(const char* name) {
  for (uint32_t i = 0; i < 128; ++i) {
    const ffgl::FFMixed answer = plugMain(ffgl::kGetParameterName, ffgl::mixedFromUInt(i), nullptr);
    if (answer.PointerValue == nullptr) return -1;
    if (std::strcmp(static_cast<const char*>(answer.PointerValue), name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// Sets a parameter by name to a value already normalised to 0..1; false for an unknown name.
inline bool setParam(void* instance, const char* name, float value) {
  const int32_t index = paramIndex(name);
  if (index < 0) return false;
  ffgl::SetParameterRecord r{static_cast<uint32_t>(index), ffgl::mixedFromFloat(value)};
  return plugMain(ffgl::kSetParameter, ffgl::mixedFromPointer(&r), instance).UIntValue == ffgl::kSuccess;
}

inline bool setText(void* instance, const char* name, const char* text) {
  const int32_t index = paramIndex(name);
  if (index < 0) return false;
  ffgl::SetParameterRecord r{static_cast<uint32_t>(index), ffgl::mixedFromPointer(text)};
  return plugMain(ffgl::kSetParameter, ffgl::mixedFromPointer(&r), instance).UIntValue == ffgl::kSuccess;
}

// While `plainCut()` is true, a cut program being built gets "#define KS_PLAIN_CUT" after its
// version line. Install after the plug-in has loaded its GL entry points (the first GL
// instantiation), since loading them overwrites the hook.
inline bool& plainCut() {
  static bool on = false;
  return on;
}

// While `wholeBoxes()` is true, a box vertex stage being built gets "#define KS_WHOLE_BOXES", which
// keeps every tile, and the cut program's fragment stage "#define KS_WHOLE_OUTLINES", which walks
// every edge of a polygon: the pass as it was before tiles and bins, to put beside the one with them.
inline bool& wholeBoxes() {
  static bool on = false;
  return on;
}

inline int& wholeBoxBuilds() {
  static int builds = 0;
  return builds;
}

// How many cut programs were given the switch: a comparison that saw none compared nothing.
inline int& plainCutBuilds() {
  static int builds = 0;
  return builds;
}

inline PFNGLSHADERSOURCEPROC& originalShaderSource() {
  static PFNGLSHADERSOURCEPROC fn = nullptr;
  return fn;
}

// A source holding `marker` with `define` after its version line; empty for any other source.
inline std::string switchedSource(const char* source, const char* marker, const char* define) {
  static const char kVersion[] = "#version 410 core\n";
  if (source == nullptr || !std::strstr(source, marker) || std::strncmp(source, kVersion, sizeof kVersion - 1) != 0) {
    return std::string();
  }
  std::string text = source;
  text.insert(sizeof kVersion - 1, define);
  return text;
}

// The cut program's fragment source with the switch after its version line; empty for any other
// source.
inline std::string plainCutSource(const char* source) {
  return switchedSource(source, "cornerSD(", "#define KS_PLAIN_CUT\n");
}

// The box vertex stage that keeps every tile; empty for any other source.
inline std::string wholeBoxesSource(const char* source) {
  return switchedSource(source, "tileShowsNothing(", "#define KS_WHOLE_BOXES\n");
}

// The cut fragment stage with whichever of its two switches are on; empty when none applies.
inline std::string switchedCutSource(const char* source) {
  std::string text = plainCut() ? plainCutSource(source) : std::string(source ? source : "");
  if (wholeBoxes()) {
    const std::string whole = switchedSource(text.c_str(), "cornerSD(", "#define KS_WHOLE_OUTLINES\n");
    if (!whole.empty()) return whole;
  }
  return plainCut() ? text : std::string();
}

inline void GLAD_API_PTR shaderSourceHook(GLuint shader, GLsizei count, const GLchar* const* strings,
                                          const GLint* lengths) {
  if ((plainCut() || wholeBoxes()) && count == 1 && strings && !lengths) {
    const std::string vertex = wholeBoxes() ? wholeBoxesSource(strings[0]) : std::string();
    const std::string fragment = vertex.empty() ? switchedCutSource(strings[0]) : std::string();
    if (!vertex.empty() || !fragment.empty()) {
      if (!vertex.empty()) ++wholeBoxBuilds();
      if (plainCut() && !fragment.empty()) ++plainCutBuilds();
      const GLchar* changed = vertex.empty() ? fragment.c_str() : vertex.c_str();
      originalShaderSource()(shader, 1, &changed, nullptr);
      return;
    }
  }
  originalShaderSource()(shader, count, strings, lengths);
}

inline void installPlainCutHook() {
  if (glad_glShaderSource == &shaderSourceHook) return;
  originalShaderSource() = glad_glShaderSource;
  glad_glShaderSource = &shaderSourceHook;
}

inline void removePlainCutHook() {
  if (glad_glShaderSource != &shaderSourceHook) return;
  glad_glShaderSource = originalShaderSource();
}

}  // namespace perf
