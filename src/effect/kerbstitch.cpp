#include "effect/kerbstitch.h"

#include "effect/param_table.h"

Kerbstitch::Kerbstitch() : fx::FxPlugin(param::kParamTable, param::kParamCount) {}

Kerbstitch::~Kerbstitch() = default;

bool Kerbstitch::initEffectGL() { return true; }

void Kerbstitch::releaseEffectGL() {}

void Kerbstitch::renderEffect(const fx::FrameInfo& frame) { passThrough(frame.inputTexture, frame.maxUV); }
