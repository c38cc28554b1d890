// The render thread of a host, in process: a GL context, a 1920 by 1080 input picture and host
// framebuffer, plug-in instances driven through plugMain, and the reference every frame figure
// is put beside: a copy pass of the input picture done here, through the same GL toolkit, as a
// minimal plug-in would do it (viewport read, program, texture, three uniforms, one triangle,
// bindings given back).
#pragma once

#include <glad/gl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gl/gl_toolkit.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "tests/perf/plugin_frames.h"

namespace bench {

// What a host hands every frame: a GL 4.1 context, an input picture and a framebuffer of one size,
// and the frame record naming them.
struct HostTarget {
  bool openTarget(int32_t width, int32_t height) {
    std::string error;
    if (!context.create(4, 1, &error)) {
      std::fprintf(stderr, "no GL context: %s\n", error.c_str());
      return false;
    }
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>((i * 7) >> 3);
    input = kshost::createTexture(picture.data(), width, height, width, height);
    if (!target.create(width, height)) return false;
    record = input.record();
    inputs[0] = &record;
    frame = ffgl::ProcessOpenGLRecord{1, inputs, target.fbo};
    return true;
  }

  void closeTarget() {
    target.release();
    kshost::releaseTexture(input);
    context.destroy();
  }

  kshost::GlContext context;
  kshost::HostTexture input;
  kshost::HostFramebuffer target;
  ffgl::Texture record{};
  ffgl::Texture* inputs[1] = {nullptr};
  ffgl::ProcessOpenGLRecord frame{};
};

class FrameRig : public HostTarget {
 public:
  bool open(int32_t width, int32_t height) {
    if (!openTarget(width, height)) return false;
    // The plug-in loads its GL entry points at its first GL instantiation; the copy pass here
    // uses the same ones.
    void* first = instantiate();
    if (!first) return false;
    if (!buildProgram(copyProgram, kCopyFragmentBody)) return false;
    triangle.create();
    return true;
  }

  void* instantiate() {
    target.bind();
    ffgl::Viewport viewport{0, 0, static_cast<uint32_t>(target.width), static_cast<uint32_t>(target.height)};
    void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
    if (!instance || reinterpret_cast<uintptr_t>(instance) == uintptr_t{ffgl::FF_FAIL}) return nullptr;
    instances.push_back(instance);
    return instance;
  }

  uint32_t pluginFrame(void* instance) {
    return plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), instance).UIntValue;
  }

  void copyFrame() {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glDisable(GL_BLEND);
    glUseProgram(copyProgram.id);
    bindTexture(0, input.id);
    glUniform1i(copyProgram.uniform("uTex"), 0);
    glUniform2f(copyProgram.uniform("uMaxUV"), 1.0f, 1.0f);
    glUniform1f(copyProgram.uniform("uOp"), 1.0f);
    triangle.draw();
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }

  void close() {
    for (void* instance : instances) plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
    instances.clear();
    plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr);
    copyProgram.release();
    triangle.release();
    closeTarget();
  }

  GlProgram copyProgram;
  FullscreenTriangle triangle;
  std::vector<void*> instances;
};

// Normalised value of an integer parameter of range [lo, hi].
inline float integerValue(int value, int lo, int hi) {
  return static_cast<float>(value - lo) / static_cast<float>(hi - lo);
}

}  // namespace bench
