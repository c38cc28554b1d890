// The render thread's cost of one steady frame at 1920 by 1080, beside a bare copy pass of the
// same picture through the same GL path measured in the same run:
// - cpu/...: CPU time of the processing call alone (thread CPU clock); the GL work it queued is
//   finished outside the timed region.
// - gpu/...: the frame with glFinish, so the software rasteriser's shading is inside; the cut
//   pass with and without its early exits, on the default look over the full frame, a 16 by 16
//   grid, a 32 by 32 grid (1024 boxes) at the largest "Glow Size", and the full frame cut into
//   16 by 16 cells with wide gaps and no glow; a real mapping preset's slices as boxes, along
//   their outlines, and as boxes with a chase running; the example stage; and the boxes drawn
//   whole, every tile kept, as the pass was before tiles (exits on).
// - fragments: the fragment-shader invocations of one frame of the cut pass, as a fraction of the
//   frame's pixels (the background pass's taken off), from a pipeline-statistics query; where
//   the driver has none, samples passed over the plain pass (which keeps every fragment it shades).
#include <benchmark/benchmark.h>

#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <ctime>
#include <memory>
#include <thread>

#include "bench/frame_rig.h"
#include "effect/cut_shader.h"
#include "slices/slice_store.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

bench::FrameRig& rig() {
  static bench::FrameRig r;
  static const bool ready = [] {
    return r.open(kWidth, kHeight);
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
  kExampleStage = 7,
  kTwoFaces256Box = 8,
  kTwoFaces256Shape = 9,
  kDefaultFullDashes = 10,
  kGrid16Dashes = 11,
  kTwoFacesShapeDashes = 12,
  kDefaultFullDraw = 13,
  kGrid16Draw = 14,
  kTwoFacesShapeDraw = 15,
  kSceneCount
};
const char* const kSceneNames[] = {"default_full_frame", "grid_16x16", "grid_32x32_glow80",
                                   "full_frame_cells_16x16_gap40_no_glow", "two_faces_box", "two_faces_shape",
                                   "two_faces_box_chase", "example_stage",
                                   "two_faces_256_box", "two_faces_256_shape",
                                   "default_full_frame_dashes", "grid_16x16_dashes",
                                   "two_faces_shape_dashes", "default_full_frame_draw", "grid_16x16_draw",
                                   "two_faces_shape_draw"};

// The scene a feature's scene adds the feature to.
Scene withoutFeature(Scene scene) {
  switch (scene) {
    case kDefaultFullDashes:
    case kDefaultFullDraw:
      return kDefaultFull;
    case kGrid16Dashes:
    case kGrid16Draw:
      return kGrid16;
    case kTwoFacesShapeDashes:
    case kTwoFacesShapeDraw:
      return kTwoFacesShape;
    default:
      return scene;
  }
}

// How a scene's cut pass is built.
enum Variant { kShipped = 0, kPlain = 1, kWholeBoxes = 2, kVariantCount };
const char* const kVariantNames[] = {" tiles", " plain", " whole_boxes"};

// The host's own "2 Faces" mapping preset: 31 of its 38 slices are polygons.
const char* const kTwoFaces = KS_SHARED_FIXTURES "/documents/Resolume Arena/Presets/Advanced Output/2 Faces.xml";

const char* const kStage = KS_EXAMPLES "/stage.xml";

// "2 Faces" with every contour resampled to 256 points evenly along its length, as a finely
// traced mapping would have them; written once beside the benchmark.
const std::string& twoFaces256() {
  static const std::string path = [] {
    std::string text;
    if (FILE* in = std::fopen(kTwoFaces, "rb")) {
      char chunk[65536];
      size_t got = 0;
      while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, got);
      std::fclose(in);
    }
    std::string out;
    size_t at = 0;
    for (;;) {
      const size_t open = text.find("<points>", at);
      const size_t close = open == std::string::npos ? open : text.find("</points>", open);
      if (close == std::string::npos) break;
      std::vector<double> x, y;
      for (size_t v = text.find("<v ", open); v != std::string::npos && v < close; v = text.find("<v ", v + 1)) {
        const size_t vx = text.find("x=\"", v), vy = text.find("y=\"", v);
        x.push_back(std::atof(text.c_str() + vx + 3));
        y.push_back(std::atof(text.c_str() + vy + 3));
      }
      out.append(text, at, open + 8 - at);
      const size_t n = x.size();
      double perimeter = 0.0;
      for (size_t k = 0; k < n; ++k) perimeter += std::hypot(x[(k + 1) % n] - x[k], y[(k + 1) % n] - y[k]);
      size_t k = 0;
      double walked = 0.0;
      for (int i = 0; i < 256 && n >= 3; ++i) {
        const double want = perimeter * i / 256;
        double len = std::hypot(x[(k + 1) % n] - x[k], y[(k + 1) % n] - y[k]);
        while (walked + len < want && k + 1 < n) {
          walked += len;
          ++k;
          len = std::hypot(x[(k + 1) % n] - x[k], y[(k + 1) % n] - y[k]);
        }
        const double f = len > 0.0 ? (want - walked) / len : 0.0;
        char v[96];
        std::snprintf(v, sizeof v, "<v x=\"%.4f\" y=\"%.4f\"/>", x[k] + f * (x[(k + 1) % n] - x[k]),
                      y[k] + f * (y[(k + 1) % n] - y[k]));
        out += v;
      }
      at = close;
    }
    out.append(text, at, std::string::npos);
    // In the temporary folder, so a run leaves nothing in the folder it was started from.
    const std::string file = (std::filesystem::temp_directory_path() / "kerbstitch_two_faces_256.xml").string();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fwrite(out.data(), 1, out.size(), f);
      std::fclose(f);
    }
    return file;
  }();
  return path;
}

// The slice watcher reads the preset on its own thread; the frames wait until it has published.
bool awaitLayout(void* instance, const char* path) {
  bench::FrameRig& r = rig();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    r.target.bind();
    r.pluginFrame(instance);
    const std::shared_ptr<const fx::SliceSet> set = SliceStore::instance().snapshot(path);
    if (set && !set->slices.empty()) return true;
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
    case kTwoFaces256Box:
    case kTwoFaces256Shape:
      perf::setParam(instance, "Slices", 0.0f);
      perf::setText(instance, "Preset File", twoFaces256().c_str());
      perf::setParam(instance, "Polygon Slices", scene == kTwoFaces256Shape ? 1.0f : 0.0f);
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
    case kExampleStage:
      perf::setParam(instance, "Slices", 0.0f);
      perf::setText(instance, "Preset File", kStage);
      break;
    case kDefaultFullDashes:
    case kGrid16Dashes:
    case kTwoFacesShapeDashes:
      setScene(instance, withoutFeature(scene));
      perf::setParam(instance, "Marquee", 1.0f);  // "Dashes"
      break;
    case kDefaultFullDraw:
    case kGrid16Draw:
    case kTwoFacesShapeDraw:
      setScene(instance, withoutFeature(scene));
      perf::setParam(instance, "Draw", 1.0f);  // "Draw On"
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
void* sceneInstance(Scene scene, Variant variant) {
  static void* made[kSceneCount][kVariantCount] = {};
  void*& instance = made[scene][variant];
  if (!instance) {
    bench::FrameRig& r = rig();
    CutVariant::setSwitches(CutSwitches{variant == kPlain, variant != kShipped, variant != kShipped});
    instance = r.instantiate();
    setScene(instance, scene);
    const bool twoFaces = scene == kTwoFacesBox || scene == kTwoFacesShape || scene == kTwoFacesChase ||
                          scene == kTwoFacesShapeDashes || scene == kTwoFacesShapeDraw;
    const bool resampled = scene == kTwoFaces256Box || scene == kTwoFaces256Shape;
    const char* layout = scene == kExampleStage ? kStage : twoFaces ? kTwoFaces : resampled ? twoFaces256().c_str() : nullptr;
    if (layout && !awaitLayout(instance, layout)) {
      std::fprintf(stderr, "frame_bench: the layout %s did not arrive\n", layout);
      std::abort();
    }
    for (int i = 0; i < 3; ++i) {
      r.target.bind();
      r.pluginFrame(instance);
    }
    glFinish();
    CutVariant::setSwitches(CutSwitches{});
  }
  return instance;
}

constexpr GLenum kFragmentShaderInvocations = 0x82F4;  // GL_ARB_pipeline_statistics_query

bool hasPipelineStatistics() {
  static const bool has = [] {
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
      const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
      if (name && std::strcmp(name, "GL_ARB_pipeline_statistics_query") == 0) return true;
    }
    return false;
  }();
  return has;
}

// What the query counts over one call of `frame`.
template <typename F>
double queried(GLenum target, F&& frame) {
  GLuint query = 0;
  glGenQueries(1, &query);
  glBeginQuery(target, query);
  frame();
  glEndQuery(target);
  GLuint64 count = 0;
  glGetQueryObjectui64v(query, GL_QUERY_RESULT, &count);
  glDeleteQueries(1, &query);
  return static_cast<double>(count);
}

// Fragments the cut pass of this scene and variant shades in one frame, per pixel of the frame.
double cutFragments(Scene scene, Variant variant) {
  bench::FrameRig& r = rig();
  const double pixels = static_cast<double>(kWidth) * kHeight;
  if (hasPipelineStatistics()) {
    void* instance = sceneInstance(scene, variant);
    r.target.bind();
    const double frame = queried(kFragmentShaderInvocations, [&] { r.pluginFrame(instance); });
    r.target.bind();
    const double copy = queried(kFragmentShaderInvocations, [&] { r.copyFrame(); });
    return (frame - copy) / pixels;
  }
  // Without exits every shaded fragment passes; the tiles alone decide which are shaded.
  const Variant counted = variant == kShipped ? kShipped : kPlain;
  static void* tiledPlain[kSceneCount] = {};
  void* instance = nullptr;
  if (counted == kShipped) {
    if (!tiledPlain[scene]) {
      CutVariant::setSwitches(CutSwitches{true, false, false});
      tiledPlain[scene] = r.instantiate();
      setScene(tiledPlain[scene], scene);
      for (int i = 0; i < 3; ++i) r.pluginFrame(tiledPlain[scene]);
      CutVariant::setSwitches(CutSwitches{});
    }
    instance = tiledPlain[scene];
  } else {
    instance = sceneInstance(scene, kPlain);
  }
  r.target.bind();
  const double frame = queried(GL_SAMPLES_PASSED, [&] { r.pluginFrame(instance); });
  r.target.bind();
  const double copy = queried(GL_SAMPLES_PASSED, [&] { r.copyFrame(); });
  return (frame - copy) / pixels;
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
  void* instance = sceneInstance(static_cast<Scene>(state.range(0)), kShipped);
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
  const Scene scene = static_cast<Scene>(state.range(0));
  const Variant variant = static_cast<Variant>(state.range(1));
  void* instance = sceneInstance(scene, variant);
  for (auto _ : state) {
    r.target.bind();
    if (r.pluginFrame(instance) != ffgl::kSuccess) state.SkipWithError("frame failed");
    glFinish();
  }
  state.counters["fragments"] = cutFragments(scene, variant);
  state.counters["statistics_query"] = hasPipelineStatistics() ? 1.0 : 0.0;
  state.SetLabel(std::string(kSceneNames[scene]) + kVariantNames[variant]);
}
BENCHMARK(BM_GpuPluginFrame)->Name("gpu/plugin_frame")->ArgsProduct({{kDefaultFull, kGrid16, kGappedCellsNoGlow, kExampleStage}, {1, 0, 2}})
    ->UseRealTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpuPluginFrame)->Name("gpu/plugin_frame")->ArgsProduct({{kGrid32Glow80}, {1, 0, 2}})
    ->UseRealTime()->Iterations(1)->Repetitions(2)->Unit(benchmark::kMillisecond);
// The polygon slices of a real mapping preset as their boxes and along their own outlines.
BENCHMARK(BM_GpuPluginFrame)->Name("gpu/plugin_frame")->ArgsProduct({{kTwoFacesBox, kTwoFacesShape, kTwoFacesChase}, {0, 2}})
    ->UseRealTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
// The same outlines resampled to 256 points: whole boxes walking every edge take seconds a frame.
BENCHMARK(BM_GpuPluginFrame)->Name("gpu/plugin_frame")->ArgsProduct({{kTwoFaces256Box, kTwoFaces256Shape}, {0, 2}})
    ->UseRealTime()->Iterations(1)->Repetitions(2)->Unit(benchmark::kMillisecond);
// The marquee's dashes on the default look, beside the same scenes without them above.
BENCHMARK(BM_GpuPluginFrame)->Name("gpu/plugin_frame")->ArgsProduct({{kDefaultFullDashes, kGrid16Dashes, kTwoFacesShapeDashes}, {0}})
    ->UseRealTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
// The lines drawing themselves ("Draw On"), likewise.
BENCHMARK(BM_GpuPluginFrame)->Name("gpu/plugin_frame")->ArgsProduct({{kDefaultFullDraw, kGrid16Draw, kTwoFacesShapeDraw}, {0}})
    ->UseRealTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);

// A scene without its feature and with it drawn in turn, frame by frame: on a machine whose speed
// drifts while others use it, both frames of a pair see alike speeds, so the median of the pairs'
// ratios holds steadier than two figures taken minutes apart.
void BM_GpuFeaturePairs(benchmark::State& state) {
  bench::FrameRig& r = rig();
  const Scene with = static_cast<Scene>(state.range(0));
  void* instances[2] = {sceneInstance(withoutFeature(with), kShipped), sceneInstance(with, kShipped)};
  const auto timed = [&r](void* instance) {
    r.target.bind();
    const auto t0 = std::chrono::steady_clock::now();
    const uint32_t result = r.pluginFrame(instance);
    glFinish();
    const auto t1 = std::chrono::steady_clock::now();
    return result == ffgl::kSuccess ? std::chrono::duration<double>(t1 - t0).count() : -1.0;
  };
  std::vector<double> ratios;
  for (auto _ : state) {
    const double withoutTime = timed(instances[0]);
    const double withTime = timed(instances[1]);
    if (withoutTime <= 0.0 || withTime <= 0.0) state.SkipWithError("frame failed");
    ratios.push_back(withTime / withoutTime);
    state.SetIterationTime(withTime);
  }
  std::sort(ratios.begin(), ratios.end());
  if (!ratios.empty()) state.counters["ratio"] = ratios[ratios.size() / 2];
  state.SetLabel(kSceneNames[with]);
}
BENCHMARK(BM_GpuFeaturePairs)->Name("gpu/marquee_pairs")->Arg(kDefaultFullDashes)->Arg(kGrid16Dashes)
    ->Arg(kTwoFacesShapeDashes)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpuFeaturePairs)->Name("gpu/draw_pairs")->Arg(kDefaultFullDraw)->Arg(kGrid16Draw)
    ->Arg(kTwoFacesShapeDraw)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
