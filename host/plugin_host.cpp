/*
 * Drives an FFGL plug-in from the host's side by turning typed C++ calls into numbered calls on
 * its exported plugMain. load() opens the library and looks up two function pointers; the other
 * methods build an input value or a record and pass it through call(), which answers FF_FAIL while
 * nothing is loaded. Within one run the order is load, initialise, instantiate, parameters and
 * frames, deinstantiate, deinitialise, unload. The object keeps no instance itself: the pointer
 * from instantiate() belongs to the caller, who hands it back with each call about that instance.
 */
#include "host/plugin_host.h"

#include <cstring>

#include "host/gl_objects.h"

namespace kshost {

namespace {

// Copies the bits of a symbol address into a function pointer, because standard C++ gives no
// guaranteed cast between object and function pointers. Both must have the same size. A null
// symbol comes out as a null function pointer, which is what load() tests for.
template <typename Fn>
Fn functionFrom(void* symbol) {
  Fn fn = nullptr;
  std::memcpy(&fn, &symbol, sizeof symbol);
  return fn;
}

}  // namespace

// Whatever was loaded before is dropped first, so after a failed load the object is empty rather
// than still holding the old plug-in. SetLogCallback is optional and may stay null; plugMain is
// required.
bool PluginHost::load(const std::string& path, std::string* error) {
  unload();
  if (!library.open(path, error)) return false;
  plugMain = functionFrom<ffgl::PlugMainFn>(library.symbol("plugMain"));
  setLog = functionFrom<ffgl::SetLogCallbackFn>(library.symbol("SetLogCallback"));
  if (plugMain == nullptr) {
    if (error != nullptr) *error = "the library does not export plugMain";
    // Closes the library that did open, so that loaded() being false also means no library is
    // held.
    unload();
    return false;
  }
  return true;
}

// The pointers lead into the library's code, so they are cleared together with it; calling this
// with nothing loaded does no harm.
void PluginHost::unload() {
  plugMain = nullptr;
  setLog = nullptr;
  library.close();
}

ffgl::FFMixed PluginHost::call(uint32_t code, ffgl::FFMixed input, void* instance) const {
  if (plugMain == nullptr) return ffgl::mixedFromUInt(ffgl::FF_FAIL);
  return plugMain(code, input, instance);
}

bool PluginHost::setLogCallback(ffgl::LogFn log) const {
  if (setLog == nullptr) return false;
  setLog(log);
  return true;
}

const ffgl::PluginInfo* PluginHost::info() const {
  // Without this test, call() would answer FF_FAIL and its bits would be read as an address.
  // parameterName() and instantiate() test for the same reason.
  if (!loaded()) return nullptr;
  return static_cast<const ffgl::PluginInfo*>(call(ffgl::kGetInfo, ffgl::mixedFromUInt(0)).PointerValue);
}

const ffgl::PluginExtendedInfo* PluginHost::extendedInfo() const {
  if (!loaded()) return nullptr;
  return static_cast<const ffgl::PluginExtendedInfo*>(call(ffgl::kGetExtendedInfo, ffgl::mixedFromUInt(0)).PointerValue);
}

uint32_t PluginHost::initialise() const { return callCode(ffgl::kInitialise, ffgl::mixedFromUInt(0)); }

uint32_t PluginHost::deinitialise() const { return callCode(ffgl::kDeinitialise, ffgl::mixedFromUInt(0)); }

uint32_t PluginHost::parameterCount() const {
  const uint32_t count = callCode(ffgl::kGetNumParameters, ffgl::mixedFromUInt(0));
  // FF_FAIL taken as a count would send the loop in findParameter() through a huge range of
  // indices; 0 makes it end at once.
  return count == ffgl::FF_FAIL ? 0 : count;
}

std::string PluginHost::parameterName(uint32_t index) const {
  if (!loaded()) return std::string();
  const auto* name = static_cast<const char*>(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(index)).PointerValue);
  return name != nullptr ? std::string(name) : std::string();
}

uint32_t PluginHost::parameterType(uint32_t index) const {
  return callCode(ffgl::kGetParameterType, ffgl::mixedFromUInt(index));
}

// Asks the plug-in for each name in turn on every lookup, with nothing cached, and the first match
// wins: for the names A, B, B, looking up B gives 1. The comparison is exact, including case.
int32_t PluginHost::findParameter(const std::string& name) const {
  const uint32_t count = parameterCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (parameterName(i) == name) return static_cast<int32_t>(i);
  }
  return -1;
}

void* PluginHost::instantiate(const ffgl::Viewport& viewport) const {
  if (!loaded()) return nullptr;
  const ffgl::FFMixed answer = call(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport));
  // Failure arrives as an integer in the same union as the instance pointer, so it is tested
  // before the pointer is read.
  if (answer.UIntValue == ffgl::FF_FAIL) return nullptr;
  return answer.PointerValue;
}

uint32_t PluginHost::deinstantiate(void* instance) const {
  return callCode(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
}

uint32_t PluginHost::setParameter(void* instance, uint32_t index, float value) const {
  // The record lives on this stack frame, so its address is good only until the call returns. The
  // same holds for the records in setParameterText(), setBeat() and processFrame().
  ffgl::SetParameterRecord record{index, ffgl::mixedFromFloat(value)};
  return callCode(ffgl::kSetParameter, ffgl::mixedFromPointer(&record), instance);
}

uint32_t PluginHost::setParameterText(void* instance, uint32_t index, const char* text) const {
  ffgl::SetParameterRecord record{index, ffgl::mixedFromPointer(text)};
  return callCode(ffgl::kSetParameter, ffgl::mixedFromPointer(&record), instance);
}

uint32_t PluginHost::setParameter(void* instance, const std::string& name, float value) const {
  const int32_t index = findParameter(name);
  if (index < 0) return ffgl::FF_FAIL;
  return setParameter(instance, static_cast<uint32_t>(index), value);
}

uint32_t PluginHost::setParameterText(void* instance, const std::string& name, const std::string& text) const {
  const int32_t index = findParameter(name);
  if (index < 0) return ffgl::FF_FAIL;
  return setParameterText(instance, static_cast<uint32_t>(index), text.c_str());
}

float PluginHost::getParameter(void* instance, uint32_t index) const {
  return ffgl::floatFromMixed(call(ffgl::kGetParameter, ffgl::mixedFromUInt(index), instance));
}

std::string PluginHost::getParameterText(void* instance, uint32_t index) const {
  const ffgl::FFMixed answer = call(ffgl::kGetParameter, ffgl::mixedFromUInt(index), instance);
  // The answer is copied into a string at once, so the caller's text does not depend on how long
  // the plug-in keeps its buffer.
  if (answer.UIntValue == ffgl::FF_FAIL || answer.PointerValue == nullptr) return std::string();
  return std::string(static_cast<const char*>(answer.PointerValue));
}

uint32_t PluginHost::setBeat(void* instance, float bpm, float barPhase) const {
  ffgl::BeatInfo record{bpm, barPhase};
  return callCode(ffgl::kSetBeatInfo, ffgl::mixedFromPointer(&record), instance);
}

uint32_t PluginHost::setTime(void* instance, double seconds) const {
  // The time travels as the address of the parameter itself, valid for this call only.
  return callCode(ffgl::kSetTime, ffgl::mixedFromPointer(&seconds), instance);
}

uint32_t PluginHost::processFrame(void* instance, const ffgl::ProcessOpenGLRecord* record) const {
  return callCode(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(record), instance);
}

uint32_t PluginHost::processFrame(void* instance, const HostTexture* input, uint32_t hostFbo) const {
  ffgl::Texture texture{};
  ffgl::Texture* inputs[1] = {&texture};
  // Starts with a count of 0 for the case without input; the pointer array is still valid then,
  // with one zeroed texture behind it. With an input, the texture is filled in and the count
  // becomes 1.
  ffgl::ProcessOpenGLRecord record{0, inputs, hostFbo};
  if (input != nullptr) {
    texture = input->record();
    record.inputCount = 1;
  }
  return processFrame(instance, &record);
}

}  // namespace kshost
