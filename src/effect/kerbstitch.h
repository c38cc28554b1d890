// The effect itself: the one concrete plug-in class the host instantiates.
#pragma once

#include "shell/fx_plugin.h"

class Kerbstitch : public fx::FxPlugin {
 public:
  Kerbstitch();
  ~Kerbstitch() override;

  bool initEffectGL() override;
  void releaseEffectGL() override;
  void renderEffect(const fx::FrameInfo& frame) override;
};
