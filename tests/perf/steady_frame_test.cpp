// A processed frame through plugMain allocates nothing once warm: same parameters, no new layout.
// Counts every operator new on this thread (the slice store's watcher thread may allocate as it
// reads files; that is not the render thread's cost).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ffgl/ffgl_abi.h"
#include "host/allocation_counter.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "missing.h"

FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace {

uint32_t setFloat(void* instance, uint32_t index, float value) {
  ffgl::SetParameterRecord r{index, ffgl::mixedFromFloat(value)};
  return plugMain(ffgl::kSetParameter, ffgl::mixedFromPointer(&r), instance).UIntValue;
}
uint32_t setText(void* instance, uint32_t index, const char* text) {
  ffgl::SetParameterRecord r{index, ffgl::mixedFromPointer(text)};
  return plugMain(ffgl::kSetParameter, ffgl::mixedFromPointer(&r), instance).UIntValue;
}

TEST(SteadyFrame, AllocatesNothingOnceWarm) {
  if (!KS_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are counted in builds without sanitizers";
  kshost::GlContext context;
  std::string error;
  if (!context.create(4, 1, &error)) KS_SKIP_FOR_MISSING() << "no GL context: " << error;
  const uint32_t w = 160, h = 90;
  std::vector<uint8_t> picture(w * h * 4, 200);
  kshost::HostTexture input = kshost::createTexture(picture.data(), w, h, 256, 128);
  kshost::HostFramebuffer target;
  ASSERT_TRUE(target.create(w, h));
  target.bind();

  ffgl::Viewport viewport{0, 0, w, h};
  void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(reinterpret_cast<uintptr_t>(instance), uintptr_t{ffgl::FF_FAIL});

  // A grid with every line, fan, stripe and glow feature on, and texts in both text parameters.
  setFloat(instance, 0, 0.5f);   // "Slices": Grid
  setFloat(instance, 22, 1.0f);  // "Echo Lines": 4
  setFloat(instance, 41, 0.5f);  // "Fill"
  setText(instance, 4, "left;top;cell");
  setText(instance, 8, "no-such-preset-file.xml");

  ffgl::Texture record = input.record();
  ffgl::Texture* inputs[1] = {&record};
  ffgl::ProcessOpenGLRecord frame{1, inputs, target.fbo};
  for (int i = 0; i < 20; ++i) {
    target.bind();
    ASSERT_EQ(plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), instance).UIntValue, 0u);
  }

  kshost::allocationCount = 0;
  kshost::countingAllocations = true;
  for (int i = 0; i < 200; ++i) {
    target.bind();
    plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), instance);
  }
  kshost::countingAllocations = false;
  EXPECT_EQ(kshost::allocationCount, 0) << "heap allocations in 200 steady frames";

  // The counter does see a frame's allocations: twelve times the grid cells need more room.
  setFloat(instance, 5, 0.75f);  // "Grid Columns": 48
  kshost::allocationCount = 0;
  kshost::countingAllocations = true;
  target.bind();
  plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), instance);
  kshost::countingAllocations = false;
  EXPECT_GT(kshost::allocationCount, 0);

  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
  plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr);
  target.release();
  kshost::releaseTexture(input);
}

}  // namespace
