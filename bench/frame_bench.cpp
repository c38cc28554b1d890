// The render thread's cost of one steady frame at 1920 by 1080, beside a bare copy pass of the
// same picture through the same GL path measured in the same run:
// - cpu/...: CPU time of the processing call alone (thread CPU clock); the GL work it queued is
//   finished outside the timed region.
// - gpu/...: the frame with glFinish, so the software rasteriser's shading is inside; the cut
//   pass with and without its early exits, on the default look over the full frame, a 16 by 16
//   grid, a 32 by 32 grid (1024 boxes) at the largest "Glow Size", and the full frame cut into
//   16 by 16 cells with wide gaps and no glow; a real mapping preset's slices as boxes, along
//   their outlines, and as boxes with a chase running.
#include <benchmark/benchmark.h>

#include <glad/gl.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

#include "bench/frame_rig.h"
#include "slices/slice_store.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

bench::FrameRig& rig() {
  static bench::FrameRig r;
  static const bool ready = [] {
    if (!r.open(kWidth, kHeight)) return false;
    perf::installPlainCutHook();
    return true;
  }();
  if (!ready) std::abort();
  return r;
}

enum Scene {
  kDefaultFull = 0,
  kGrid16 = 1,
  kGrid32Glow80 = 2,
  kGappedCellsNoGlow = 3,
  kTwoFacesBox = 4,
  kTwoFacesShape = 5,
  kTwoFacesChase = 6,
  kDefaultFullDashes = 7,
  kGrid16Dashes = 8,
  kTwoFacesShapeDashes = 9,
  kSceneCount
};
const char* const kSceneNames[] = {"default_full_frame", "grid_16x16", "grid_32x32_glow80",
                                   "full_frame_cells_16x16_gap40_no_glow", "two_faces_box", "two_faces_shape",
                                   "two_faces_box_chase", "default_full_frame_dashes", "grid_16x16_dashes",
                                   "two_faces_shape_dashes"};

// The host's own "2 Faces" mapping preset: 31 of its 38 slices are polygons.
const char* const kTwoFaces = KS_SHARED_FIXTURES "/documents/Resolume Arena/Presets/Advanced Output/2 Faces.xml";

// The slice watcher reads the preset on its own thread; the frames wait until it has published.
bool awaitTwoFaces(void* instance) {
  bench::FrameRig& r = rig();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    r.target.bind();
    r.pluginFrame(instance);
    const std::shared_ptr<const fx::SliceSet> set = SliceStore::instance().snapshot(kTwoFaces);
    if (set && set->slices.size() == 38) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void setScene(void* instance, Scene scene) {
  switch (scene) {
    case kDefaultFull:
      perf::setParam(instance, "Slices", 2.0f);  // "Full Frame": options take the item's number
      break;
    case kGrid16:
      perf::setParam(instance, "Slices", 1.0f);  // "Grid"
      perf::setParam(instance, "Grid Columns", bench::integerValue(16, 1, 64));
      perf::setParam(instance, "Grid Rows", bench::integerValue(16, 1, 64));
      break;
    case kGrid32Glow80:
      perf::setParam(instance, "Slices", 1.0f);
      perf::setParam(instance, "Grid Columns", bench::integerValue(32, 1, 64));
      perf::setParam(instance, "Grid Rows", bench::integerValue(32, 1, 64));
      perf::setParam(instance, "Glow Size", 1.0f);  // 80 px: every quad grows by 177 px
      break;
    case kTwoFacesBox:
    case kTwoFacesShape:
    case kTwoFacesChase:
      perf::setParam(instance, "Slices", 0.0f);  // "Advanced Output"
      perf::setText(instance, "Preset File", kTwoFaces);
      perf::setParam(instance, "Polygon Slices", scene == kTwoFacesShape ? 1.0f : 0.0f);
      if (scene == kTwoFacesChase) {
        // Two slices lit from left to right, a quarter beat a step with a fade, the others at a
        // fifth, and the corners staggered: every per-box path of the pass runs.
        perf::setParam(instance, "Slice Order", 1.0f);
        perf::setParam(instance, "Chase", 2.0f);
        perf::setParam(instance, "Chase Step", 0.0f);
        perf::setParam(instance, "Chase Fade", 0.5f);
        perf::setParam(instance, "Chase Dim", 0.2f);
        perf::setParam(instance, "Stagger", 1.0f);
        perf::setParam(instance, "Corner Animation", 0.5f);
      }
      break;
    case kDefaultFullDashes:
    case kGrid16Dashes:
    case kTwoFacesShapeDashes:
      setScene(instance, scene == kDefaultFullDashes ? kDefaultFull : (scene == kGrid16Dashes ? kGrid16 : kTwoFacesShape));
      perf::setParam(instance, "Marquee", 1.0f);  // "Dashes"
      break;
    case kSceneCount:
      break;
    case kGappedCellsNoGlow:
      // Half the frame is cell gaps where nothing is drawn: where the exit pays.
      perf::setParam(instance, "Slices", 2.0f);
      perf::setParam(instance, "Columns", 1.0f);  // 16
      perf::setParam(instance, "Rows", 1.0f);     // 16
      perf::setParam(instance, "Cell Gap", 40.0f / 200.0f);
      perf::setParam(instance, "Spokes", 0.0f);
      perf::setParam(instance, "Glow", 0.0f);
      break;
  }
}

// One instance per scene and shader variant, warmed up (program built, boxes uploaded).
void* sceneInstance(Scene scene, bool plain) {
  static void* made[kSceneCount][2] = {};
  void*& instance = made[scene][plain ? 1 : 0];
  if (!instance) {
    bench::FrameRig& r = rig();
    perf::plainCut() = plain;
    instance = r.instantiate();
    setScene(instance, scene);
    if ((scene == kTwoFacesBox || scene == kTwoFacesShape || scene == kTwoFacesChase || scene == kTwoFacesShapeDashes) &&
        !awaitTwoFaces(instance)) {
      std::fprintf(stderr, "frame_bench: the layout %s did not arrive\n", kTwoFaces);
      std::abort();
    }
    for (int i = 0; i < 3; ++i) {
      r.target.bind();
      r.pluginFrame(instance);
    }
    glFinish();
    perf::plainCut() = false;
  }
  return instance;
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// CPU time of the processing call alone.
void BM_CpuCopyPass(benchmark::State& state) {
  bench::FrameRig& r = rig();
  for (auto _ : state) {
    r.target.bind();
    const double t0 = threadCpuSeconds();
    r.copyFrame();
    const double t1 = threadCpuSeconds();
    glFinish();
    state.SetIterationTime(t1 - t0);
  }
}
// Fixed iteration counts: the software rasteriser needs up to seconds for a shaded frame, which a
// CPU-time figure would otherwise multiply. Repetitions, so the report can take the least of them
// on a machine that others share.
BENCHMARK(BM_CpuCopyPass)->Name("cpu/copy_pass")->UseManualTime()->Iterations(200)->Repetitions(3)->Unit(benchmark::kMicrosecond);

void BM_CpuPluginFrame(benchmark::State& state) {
  bench::FrameRig& r = rig();
  void* instance = sceneInstance(static_cast<Scene>(state.range(0)), false);
  for (auto _ : state) {
    r.target.bind();
    const double t0 = threadCpuSeconds();
    const uint32_t result = r.pluginFrame(instance);
    const double t1 = threadCpuSeconds();
    glFinish();
    if (result != ffgl::kSuccess) state.SkipWithError("frame failed");
    state.SetIterationTime(t1 - t0);
  }
  state.SetLabel(kSceneNames[state.range(0)]);
}
BENCHMARK(BM_CpuPluginFrame)->Name("cpu/plugin_frame")->Arg(kDefaultFull)->Arg(kGrid16)
    ->UseManualTime()->Iterations(30)->Repetitions(3)->Unit(benchmark::kMicrosecond);
// The same layout without and with a chase running.
BENCHMARK(BM_CpuPluginFrame)->Name("cpu/plugin_frame")->Arg(kTwoFacesBox)->Arg(kTwoFacesChase)
    ->UseManualTime()->Iterations(30)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// The whole frame, shading included.
void BM_GpuCopyPass(benchmark::State& state) {
  bench::FrameRig& r = rig();
  for (auto _ : state) {
    r.target.bind();
    r.copyFrame();
    glFinish();
  }
}
BENCHMARK(BM_GpuCopyPass)->Name("gpu/copy_pass")->UseRealTime()->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_GpuPluginFrame(benchmark::State& state) {
  bench::FrameRig& r = rig();
  const bool plain = state.range(1) != 0;
  void* instance = sceneInstance(static_cast<Scene>(state.range(0)), plain);
  for (auto _ : state) {
    r.target.bind();
    if (r.pluginFrame(instance) != ffgl::kSuccess) state.SkipWithError("frame failed");
    glFinish();
  }
  state.SetLabel(std::string(kSceneNames[state.range(0)]) + (plain ? " plain" : " early_exit"));
}
BENCHMARK(BM_GpuPluginFrame)->Name("gpu/plugin_frame")->ArgsProduct({{kDefaultFull, kGrid16, kGappedCellsNoGlow}, {1, 0}})
    ->UseRealTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpuPluginFrame)->Name("gpu/plugin_frame")->ArgsProduct({{kGrid32Glow80}, {1, 0}})
    ->UseRealTime()->Iterations(1)->Repetitions(2)->Unit(benchmark::kMillisecond);
// The polygon slices of a real mapping preset as their boxes and along their own outlines.
BENCHMARK(BM_GpuPluginFrame)->Name("gpu/plugin_frame")->ArgsProduct({{kTwoFacesBox, kTwoFacesShape, kTwoFacesChase}, {0}})
    ->UseRealTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
// The marquee's dashes on the default look, beside the same scenes without them above.
BENCHMARK(BM_GpuPluginFrame)->Name("gpu/plugin_frame")->ArgsProduct({{kDefaultFullDashes, kGrid16Dashes, kTwoFacesShapeDashes}, {0}})
    ->UseRealTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
