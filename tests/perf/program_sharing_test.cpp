// Instances drawing in one GL context share their programs: the first one builds them, a second
// one builds nothing, and the last one to end its GL side deletes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/kerbstitch.h"
#include "ffgl/ffgl_abi.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "missing.h"
#include "tests/gl/gl_hooks.h"
#include "tests/perf/plugin_frames.h"

namespace {

constexpr uint32_t kWidth = 64, kHeight = 36;

struct Builds {
  int compiles = 0;
  int links = 0;
};

class ProgramSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!context.create(4, 1, &error)) KS_SKIP_FOR_MISSING() << "no GL context: " << error;
    std::vector<uint8_t> picture(kWidth * kHeight * 4, 180);
    input = kshost::createTexture(picture.data(), kWidth, kHeight, 64, 64);
    ASSERT_TRUE(target.create(kWidth, kHeight));
  }
  void TearDown() override {
    if (!context.valid()) return;
    plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr);
    target.release();
    kshost::releaseTexture(input);
  }

  void* instantiate() {
    target.bind();
    ffgl::Viewport viewport{0, 0, kWidth, kHeight};
    void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
    EXPECT_TRUE(instance != nullptr && reinterpret_cast<uintptr_t>(instance) != uintptr_t{ffgl::FF_FAIL});
    return instance != nullptr && reinterpret_cast<uintptr_t>(instance) != uintptr_t{ffgl::FF_FAIL} ? instance
                                                                                                    : nullptr;
  }
  void frames(void* instance, int count) {
    ffgl::Texture record = input.record();
    ffgl::Texture* inputs[1] = {&record};
    ffgl::ProcessOpenGLRecord frame{1, inputs, target.fbo};
    for (int i = 0; i < count; ++i) {
      target.bind();
      EXPECT_EQ(plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), instance).UIntValue, 0u);
    }
  }
  // Builds counted over the first frames of a new instance (the instantiation loads the entry
  // points the counters swap; the programs are built at the first frame).
  Builds firstFramesOf(void*& instance, int count) {
    instance = instantiate();
    if (instance == nullptr) return {};
    const GlCallCount<glad_glCompileShader> compiles;
    const GlCallCount<glad_glLinkProgram> links;
    frames(instance, count);
    return Builds{compiles.count(), links.count()};
  }
  static void release(void* instance) {
    if (instance != nullptr) plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
  }
  static std::vector<uint32_t> cutProgramIds(void* instance) {
    std::vector<uint32_t> ids;
    const ProgramSet* set = static_cast<Kerbstitch*>(instance)->cutPrograms;
    if (set == nullptr) return ids;
    for (const SharedProgram& program : set->programs) ids.push_back(program.program.id);
    return ids;
  }

  kshost::GlContext context;
  kshost::HostTexture input;
  kshost::HostFramebuffer target;
};

TEST_F(ProgramSharing, ASecondInstanceInTheContextBuildsNothing) {
  // Past the warm-up, so every program has been finished and drawn with.
  const int manyFrames = CutVariant::kCount + 4;
  void* first = nullptr;
  const Builds firstBuilds = firstFramesOf(first, manyFrames);
  ASSERT_NE(first, nullptr);
  EXPECT_GT(firstBuilds.compiles, 0);
  EXPECT_GT(firstBuilds.links, CutVariant::kCount - 1) << "every cut variant is built with the first instance";
  EXPECT_EQ(firstBuilds.compiles, 2 * firstBuilds.links) << "two stages a program";
  EXPECT_TRUE(static_cast<Kerbstitch*>(first)->effectWarm());

  void* second = nullptr;
  const Builds secondBuilds = firstFramesOf(second, manyFrames);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(secondBuilds.compiles, 0);
  EXPECT_EQ(secondBuilds.links, 0);
  EXPECT_EQ(cutProgramIds(second), cutProgramIds(first));

  // "Marquee" on in the second instance: its program is there already.
  {
    const GlCallCount<glad_glLinkProgram> links;
    ASSERT_TRUE(perf::setParam(second, "Marquee", 0.5f));
    frames(second, 2);
    EXPECT_EQ(links.count(), 0);
  }

  const std::vector<uint32_t> ids = cutProgramIds(first);
  release(first);
  for (const uint32_t id : ids) {
    ASSERT_NE(id, 0u);
    EXPECT_EQ(glIsProgram(id), GL_TRUE) << "deleted while an instance still draws with it";
  }
  frames(second, 2);
  release(second);
  for (const uint32_t id : ids) EXPECT_EQ(glIsProgram(id), GL_FALSE) << "left behind by the last instance";

  void* third = nullptr;
  const Builds thirdBuilds = firstFramesOf(third, manyFrames);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(thirdBuilds.compiles, firstBuilds.compiles) << "built again after the last instance ended";
  EXPECT_EQ(thirdBuilds.links, firstBuilds.links);
  release(third);
}

// Programs built with the comparisons' switches on have other sources: an instance set up while
// they are on gets programs of its own, built with them, beside an instance already running.
TEST_F(ProgramSharing, OtherSwitchesGetProgramsOfTheirOwn) {
  // Past the warm-up, so every program is linked.
  const int manyFrames = CutVariant::kCount + 4;
  void* shipped = nullptr;
  firstFramesOf(shipped, manyFrames);
  ASSERT_NE(shipped, nullptr);
  const CutSwitchBuilds before = CutVariant::switchedBuilds();
  CutVariant::setSwitches(CutSwitches{true, false, false});
  void* plain = nullptr;
  const Builds plainBuilds = firstFramesOf(plain, manyFrames);
  CutVariant::setSwitches(CutSwitches{});
  ASSERT_NE(plain, nullptr);
  EXPECT_GT(plainBuilds.links, CutVariant::kCount - 1);
  EXPECT_EQ(CutVariant::switchedBuilds().plainCut, before.plainCut + CutVariant::kCount);
  const std::vector<uint32_t> plainIds = cutProgramIds(plain);
  for (const uint32_t id : cutProgramIds(shipped)) {
    ASSERT_NE(id, 0u);
    EXPECT_EQ(std::count(plainIds.begin(), plainIds.end(), id), 0) << "program " << id << " handed to both";
  }
  // And one set up again without them shares the first one's.
  void* again = nullptr;
  const Builds againBuilds = firstFramesOf(again, 2);
  EXPECT_EQ(againBuilds.links, 0);
  release(again);
  release(plain);
  release(shipped);
}

}  // namespace
