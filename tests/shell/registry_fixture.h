// An effect-less plug-in over the real parameter table, for registry tests.
#pragma once

#include <string>

#include "effect/param_table.h"
#include "shell/fx_plugin.h"

class RegistryPlugin : public fx::FxPlugin {
 public:
  RegistryPlugin() : fx::FxPlugin(param::kParamTable, param::kParamCount) {}
  bool initEffectGL() override { return true; }
  void releaseEffectGL() override {}
  void renderEffect(const fx::FrameInfo&) override {}

  // Host index of a parameter by its host name; -1 when there is none.
  int hostIndex(const std::string& name) const {
    for (uint32_t i = 0; i < paramCount(); ++i) {
      if (param(i)->name == name) return static_cast<int>(i);
    }
    return -1;
  }
  uint32_t at(const std::string& name) const { return static_cast<uint32_t>(hostIndex(name)); }
};
