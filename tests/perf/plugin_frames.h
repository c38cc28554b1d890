// An in-process host for measuring and comparing frames of the plug-in: parameters set by host
// name through plugMain. The cut's plain passes are built through CutVariant's switches.
#pragma once

#include <cstdint>
#include <cstring>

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

}  // namespace perf
