// The host side of the FFGL boundary: everything reaches the plug-in through its exported
// plugMain (and SetLogCallback), with the records a live video host sends.
#pragma once

#include <cstdint>
#include <string>

#include "ffgl/ffgl_abi.h"
#include "host/plugin_library.h"

namespace kshost {

struct HostTexture;

class PluginHost {
 public:
  // Loads the library and finds plugMain; fails (and unloads) when it is not exported.
  bool load(const std::string& path, std::string* error = nullptr);
  void unload();
  bool loaded() const { return plugMain != nullptr; }

  // One raw call; FF_FAIL when nothing is loaded.
  ffgl::FFMixed call(uint32_t code, ffgl::FFMixed input, void* instance = nullptr) const;
  uint32_t callCode(uint32_t code, ffgl::FFMixed input, void* instance = nullptr) const {
    return call(code, input, instance).UIntValue;
  }
  // Hands the log function to the plug-in; false when the library does not export SetLogCallback.
  bool setLogCallback(ffgl::LogFn log) const;

  const ffgl::PluginInfo* info() const;                  // code 0
  const ffgl::PluginExtendedInfo* extendedInfo() const;  // code 13
  uint32_t initialise() const;                           // code 34
  uint32_t deinitialise() const;                         // code 2
  uint32_t parameterCount() const;                       // code 4; 0 on failure
  std::string parameterName(uint32_t index) const;       // code 5; empty for a null answer
  uint32_t parameterType(uint32_t index) const;          // code 15
  // Host index of the parameter with this name, or -1.
  int32_t findParameter(const std::string& name) const;

  // Code 18: the new instance, or null when the plug-in answers FF_FAIL.
  void* instantiate(const ffgl::Viewport& viewport) const;
  uint32_t deinstantiate(void* instance) const;  // code 19

  // Code 8, by host index or by host name (FF_FAIL for an unknown name): a float travels in the
  // low 32 bits, a text as a pointer.
  uint32_t setParameter(void* instance, uint32_t index, float value) const;
  uint32_t setParameterText(void* instance, uint32_t index, const char* text) const;
  uint32_t setParameter(void* instance, const std::string& name, float value) const;
  uint32_t setParameterText(void* instance, const std::string& name, const std::string& text) const;
  // Code 9.
  float getParameter(void* instance, uint32_t index) const;
  std::string getParameterText(void* instance, uint32_t index) const;

  uint32_t setBeat(void* instance, float bpm, float barPhase) const;  // code 38
  uint32_t setTime(void* instance, double seconds) const;             // code 20

  // Code 17 with the given record.
  uint32_t processFrame(void* instance, const ffgl::ProcessOpenGLRecord* record) const;
  // Code 17 with one input texture (or none) and the host framebuffer name, as a host sends it.
  uint32_t processFrame(void* instance, const HostTexture* input, uint32_t hostFbo) const;

 private:
  PluginLibrary library;
  ffgl::PlugMainFn plugMain = nullptr;
  ffgl::SetLogCallbackFn setLog = nullptr;
};

}  // namespace kshost
