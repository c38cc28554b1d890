// The effect itself: the one concrete plug-in class the host instantiates. It owns the geometry
// engine and the slice-cut programs and turns parameters and clocks into one instanced draw.
#pragma once

#include <string>

#include "effect/cut_shader.h"
#include "effect/slice_request.h"
#include "geometry/slice_geom.h"
#include "gl/gl_toolkit.h"
#include "gl/shared_programs.h"
#include "shell/fx_plugin.h"

class Kerbstitch : public fx::FxPlugin {
 public:
  Kerbstitch();
  ~Kerbstitch() override;

  bool initEffectGL() override;
  void releaseEffectGL() override;
  void renderEffect(const fx::FrameInfo& frame) override;
  bool effectWarm() const override;
  void warmEffect(const fx::FrameInfo& frame) override;

  fx::SliceGeom geometry;
  // The cut programs, by CutVariant::index, shared with every instance in the context that
  // builds them with the same CutSwitches.
  ProgramSet* cutPrograms = nullptr;
  float lfoPhase = 0.0f;
  float stripePhase = 0.0f;
  float spokePhase = 0.0f;
  float marqueePhase = 0.0f;
  float drawPhase = 0.0f;
  int32_t lastLook = -1;

 private:
  // The program linked and its fixed uniforms set, waiting for its build if it must; null when it
  // did not build.
  GlProgram* readyCutProgram(int index);

  // The frame's CutValues, read by every cut program.
  GrowBuffer valuesBuffer;
  // Kept from frame to frame so a steady frame allocates nothing.
  SliceRequest request;
  std::string presetText;
};
