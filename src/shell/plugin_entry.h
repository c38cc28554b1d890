// The plug-in description and its hooks, registered once at library load, and the dispatch of
// the host's function codes behind the exported entry point.
#pragma once

#include <cstdint>

#include "ffgl/plugin_base.h"

namespace fx {

using FactoryHook = uint32_t (*)(ffgl::CFFGLPlugin** instance);
using InitialiseHook = uint32_t (*)();
using ShutdownHook = void (*)();

struct PluginDescription {
  const char* uniqueId;
  const char* name;
  uint32_t apiMajor;
  uint32_t apiMinor;
  uint32_t type;
  uint32_t pluginMajor;
  uint32_t pluginMinor;
  const char* description;
  const char* about;
  FactoryHook factory;
  InitialiseHook initialise;  // may be null
  ShutdownHook shutdown;      // may be null
};

// Called from the library's static initialisation, before the host can call anything.
void registerPlugin(const PluginDescription& description);

ffgl::FFMixed dispatch(uint32_t functionCode, ffgl::FFMixed input, void* instance);

}  // namespace fx
