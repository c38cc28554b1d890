// A processed frame through plugMain allocates nothing once warm: same parameters, no new layout.
// Counts every operator new on this thread (the slice store's watcher thread may allocate as it
// reads files; that is not the render thread's cost).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effect/kerbstitch.h"
#include "ffgl/ffgl_abi.h"
#include "patience.h"
#include "slices/slice_store.h"
#include "host/allocation_counter.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "missing.h"
#include "tests/perf/gl_call_counter.h"
#include "tests/perf/plugin_frames.h"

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

// Polygon slices along their outlines: the outlines are uploaded with the layout, and a steady
// frame neither rebuilds nor allocates.
TEST(SteadyFrame, PolygonShapesAllocateNothingOnceWarm) {
  if (!KS_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are counted in builds without sanitizers";
  kshost::GlContext context;
  std::string error;
  if (!context.create(4, 1, &error)) KS_SKIP_FOR_MISSING() << "no GL context: " << error;
  const std::string path = (std::filesystem::current_path() / "steady_polygons.xml").string();
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("<XmlState name=\"Polygons\"><ScreenSetup name=\"ScreenSetup\">"
             "<CurrentCompositionTextureSize width=\"160\" height=\"90\"/><screens><Screen name=\"A\"><layers>"
             "<Polygon><InputContour closed=\"1\"><points><v x=\"10\" y=\"10\"/><v x=\"80\" y=\"10\"/>"
             "<v x=\"80\" y=\"40\"/><v x=\"40\" y=\"40\"/><v x=\"40\" y=\"80\"/><v x=\"10\" y=\"80\"/>"
             "</points></InputContour></Polygon>"
             "<Polygon><InputContour closed=\"1\"><points><v x=\"90\" y=\"10\"/><v x=\"150\" y=\"50\"/>"
             "<v x=\"100\" y=\"85\"/></points></InputContour></Polygon>"
             "<Slice><InputRect><v x=\"50\" y=\"50\"/><v x=\"90\" y=\"50\"/><v x=\"90\" y=\"85\"/>"
             "<v x=\"50\" y=\"85\"/></InputRect></Slice>"
             "</layers></Screen></screens></ScreenSetup></XmlState>\n",
             file);
  ASSERT_EQ(std::fclose(file), 0);

  const uint32_t w = 160, h = 90;
  std::vector<uint8_t> picture(w * h * 4, 200);
  kshost::HostTexture input = kshost::createTexture(picture.data(), w, h, 256, 128);
  kshost::HostFramebuffer target;
  ASSERT_TRUE(target.create(w, h));
  ffgl::Viewport viewport{0, 0, w, h};
  void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(reinterpret_cast<uintptr_t>(instance), uintptr_t{ffgl::FF_FAIL});
  setFloat(instance, 0, 0.0f);    // "Slices": Advanced Output
  setFloat(instance, 64, 1.0f);   // "Polygon Slices": Shape
  setFloat(instance, 22, 1.0f);   // "Echo Lines": 4
  setFloat(instance, 41, 0.5f);   // "Fill"
  setText(instance, 8, path.c_str());

  ffgl::Texture record = input.record();
  ffgl::Texture* inputs[1] = {&record};
  ffgl::ProcessOpenGLRecord frame{1, inputs, target.fbo};
  const auto draw = [&] {
    target.bind();
    return plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), instance).UIntValue;
  };
  const auto& geometry = static_cast<Kerbstitch*>(instance)->geometry;
  ASSERT_TRUE(kstest::eventually([&] { return draw() == 0u && geometry.polygonCount() == 2; },
                                 std::chrono::seconds(5)))
      << "the layout did not arrive";
  for (int i = 0; i < 20; ++i) ASSERT_EQ(draw(), 0u);

  const uint64_t rebuilds = geometry.rebuildCount();
  kshost::allocationCount = 0;
  kshost::countingAllocations = true;
  for (int i = 0; i < 200; ++i) draw();
  kshost::countingAllocations = false;
  EXPECT_EQ(kshost::allocationCount, 0) << "heap allocations in 200 steady frames";
  EXPECT_EQ(geometry.rebuildCount(), rebuilds);
  EXPECT_EQ(geometry.polygonCount(), 2);

  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
  plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr);
  target.release();
  kshost::releaseTexture(input);
  std::remove(path.c_str());
}

// A steady frame makes no more GL calls than the frame's own work needs: the state guard's save
// and restore, the state the draw sets for itself, the background, one program's values and one
// draw. The budgets are the counts of
// the frames as they stand, so a change that adds calls to every frame is seen here.
TEST(SteadyFrame, GlCallsWithinBudget) {
  kshost::GlContext context;
  std::string error;
  if (!context.create(4, 1, &error)) KS_SKIP_FOR_MISSING() << "no GL context: " << error;
  struct Case {
    const char* label;
    std::vector<std::pair<const char*, float>> settings;  // host name, normalised value
    int budget;
  };
  const std::vector<Case> cases = {
      {"grid, every line feature", {{"Slices", 0.5f}, {"Echo Lines", 1.0f}, {"Fill", 0.5f}}, 132},
      {"grid under the marquee", {{"Slices", 0.5f}, {"Echo Lines", 1.0f}, {"Marquee", 0.5f}}, 132},
      {"full frame, the source masked", {{"Slices", 1.0f}, {"Mask Source", 1.0f}}, 125},
  };
  const uint32_t w = 160, h = 90;
  std::vector<uint8_t> picture(w * h * 4, 200);
  kshost::HostTexture input = kshost::createTexture(picture.data(), w, h, 256, 128);
  kshost::HostFramebuffer target;
  ASSERT_TRUE(target.create(w, h));
  const std::string missingPreset = (std::filesystem::current_path() / "no-such-budget-layout.xml").string();
  for (const Case& c : cases) {
    ffgl::Viewport viewport{0, 0, w, h};
    void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(reinterpret_cast<uintptr_t>(instance), uintptr_t{ffgl::FF_FAIL});
    for (const auto& [name, value] : c.settings) ASSERT_TRUE(perf::setParam(instance, name, value)) << name;
    ffgl::Texture record = input.record();
    ffgl::Texture* inputs[1] = {&record};
    ffgl::ProcessOpenGLRecord frame{1, inputs, target.fbo};
    const auto draw = [&] {
      target.bind();
      return plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), instance).UIntValue;
    };
    // The layout's key holds the store's generation in every slice mode: counting starts once the
    // store has finished its first load of the (missing) file, which a busy machine delays past
    // any fixed number of frames, or that frame would count the layout's rebuild.
    ASSERT_TRUE(perf::setText(instance, "Preset File", missingPreset.c_str()));
    ASSERT_TRUE(kstest::eventually([&] { return draw() == 0u && SliceStore::instance().snapshot(missingPreset)->generation != 0; },
                                   std::chrono::seconds(5)))
        << c.label << ": the store never finished loading";
    // Steady frames come after the warm-up, which draws each program once, a frame at a time.
    const int warmUpFrames = CutVariant::kCount + 2;
    for (int i = 0; i < 5 + warmUpFrames; ++i) ASSERT_EQ(draw(), 0u);
    ASSERT_TRUE(static_cast<Kerbstitch*>(instance)->effectWarm()) << c.label << ": the warm-up did not end";
    std::vector<int> counts;
    for (int i = 0; i < 3; ++i) {
      target.bind();
      const perf::GlCalls calls;  // after the instantiation has loaded the entry points
      plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), instance);
      counts.push_back(calls.total());
    }
    std::printf("%s: %d GL calls per steady frame\n", c.label, counts[0]);
    EXPECT_GT(counts[0], 0) << c.label << ": the counter saw no call";
    EXPECT_EQ(counts[1], counts[0]) << c.label;
    EXPECT_EQ(counts[2], counts[0]) << c.label;
    EXPECT_LE(counts[0], c.budget) << c.label;
    plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
  }
  plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr);
  target.release();
  kshost::releaseTexture(input);
}

}  // namespace
