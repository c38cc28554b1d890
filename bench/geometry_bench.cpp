// The geometry engine's two costs: the worst rebuild, and the per-frame request and update of a
// frame whose layout did not change (with the heap allocations it makes, counted by a replaced
// global operator new). Each sits beside a reference measured in the same run.
#include <benchmark/benchmark.h>

#include <glad/gl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "effect/param_table.h"
#include "geometry/slice_geom.h"
#include "effect/slice_request.h"
#include "gl/gl_toolkit.h"
#include "host/allocation_counter.h"
#include "host/gl_context.h"
#include "slices/slice_store.h"


namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSlices = 4096;
constexpr int kPoints = 256;

// 4096 slices of 256 points in a 1920 by 1080 composition. With `keepEvery` 1 every slice is
// usable, so the rebuild stops at the 1024th; with 4 only every fourth is (the others are
// figure eights of zero area), so all 4096 are mapped and measured to keep 1024.
const fx::SliceSet& bigSet(int keepEvery) {
  static fx::SliceSet sets[5];
  fx::SliceSet& set = sets[keepEvery];
  if (set.slices.empty()) {
    set.compWidth = 1920;
    set.compHeight = 1080;
    set.generation = 2;
    for (int i = 0; i < kSlices; ++i) {
      fx::Slice s;
      s.name = "Slice " + std::to_string(i + 1);
      const double cx = 40 + (i % 64) * 29, cy = 30 + (i / 64) * 16;
      const bool usable = i % keepEvery == keepEvery - 1;
      for (int k = 0; k < kPoints; ++k) {
        const double t = 2 * kPi * k / kPoints;
        s.points.push_back(static_cast<float>(cx + 14 * (usable ? std::cos(t) : std::sin(t))));
        s.points.push_back(static_cast<float>(cy + 7 * (usable ? std::sin(t) : std::sin(2 * t))));
      }
      set.slices.push_back(std::move(s));
    }
  }
  return set;
}

SliceRequest fullHd() {
  SliceRequest r;
  r.viewportWidth = 1920;
  r.viewportHeight = 1080;
  return r;
}

void BM_Rebuild(benchmark::State& state) {
  const fx::SliceSet& set = bigSet(static_cast<int>(state.range(0)));
  const SliceRequest r = fullHd();
  fx::SliceGeom geom;  // no GL side: the rebuild alone, without the upload
  for (auto _ : state) {
    geom.rebuild(r, &set);
    benchmark::DoNotOptimize(geom.boxList().data());
  }
  if (geom.boxList().size() != 1024) state.SkipWithError("expected 1024 boxes");
  state.counters["boxes"] = static_cast<double>(geom.boxList().size());
}
BENCHMARK(BM_Rebuild)->Arg(1)->ArgName("keepEvery")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rebuild)->Arg(4)->ArgName("keepEvery")->Unit(benchmark::kMicrosecond);

// Reference: copying the points of the slices the rebuild reads into one buffer.
void BM_RefCopyPoints(benchmark::State& state) {
  const fx::SliceSet& set = bigSet(1);
  const size_t slices = static_cast<size_t>(state.range(0));
  std::vector<float> out(slices * kPoints * 2);
  for (auto _ : state) {
    float* dst = out.data();
    for (size_t i = 0; i < slices; ++i) {
      const std::vector<float>& p = set.slices[i].points;
      std::memcpy(dst, p.data(), p.size() * sizeof(float));
      dst += p.size();
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RefCopyPoints)->Arg(1024)->ArgName("slices")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefCopyPoints)->Arg(4096)->ArgName("slices")->Unit(benchmark::kMicrosecond);

// One headless GL context for the benchmarks that need the engine's GL side.
bool glReady() {
  static bool ready = [] {
    static kshost::GlContext context;
    return context.create(4, 1) && loadGl();
  }();
  return ready;
}

// The upload of 1024 boxes into storage that already fits them (software GL).
void BM_Upload1024(benchmark::State& state) {
  if (!glReady()) {
    state.SkipWithError("no GL context");
    return;
  }
  std::vector<BoxInstance> boxes(1024, BoxInstance{1, 2, 1, 0, 3, 4, 0});
  InstanceBuffer buffer;
  buffer.create({4, 3}, 1);
  buffer.upload(reinterpret_cast<const float*>(boxes.data()), 1024);
  for (auto _ : state) {
    buffer.upload(reinterpret_cast<const float*>(boxes.data()), 1024);
  }
  glFinish();
  buffer.release();
}
BENCHMARK(BM_Upload1024)->Unit(benchmark::kMicrosecond);

class SlicesPlugin : public fx::FxPlugin {
 public:
  SlicesPlugin() : fx::FxPlugin(param::kParamTable, param::kParamCount) {}
  bool initEffectGL() override { return true; }
  void releaseEffectGL() override {}
  void renderEffect(const fx::FrameInfo&) override {}
};

// A frame whose layout did not change: the request from the parameters (store start check,
// preset path, reload event) and the update (snapshot, key, comparison), as the render pass
// calls them, with a realistic name filter and preset path.
void BM_UnchangedFrame(benchmark::State& state) {
  if (!glReady()) {
    state.SkipWithError("no GL context");
    return;
  }
  SlicesPlugin plugin;
  const uint32_t filter = static_cast<uint32_t>(plugin.firstHostIndexOf(param::kNameFilter));
  const uint32_t preset = static_cast<uint32_t>(plugin.firstHostIndexOf(param::kPresetFile));
  plugin.setTextParam(filter, "Left; Top; Stage Wash, Balcony");
  plugin.setTextParam(preset, "  /nonexistent/Resolume Arena/Presets/Advanced Output/Main Stage Layout.xml ");
  plugin.setParamValue(param::kGridGap, 12.5f);
  fx::FrameInfo frame;
  frame.viewport[2] = 1920;
  frame.viewport[3] = 1080;
  fx::SliceGeom geom;
  geom.initGl();
  SliceRequest request;
  std::string presetText;
  for (int i = 0; i < 4; ++i) {  // warm: the first update rebuilds, the buffers reach size
    buildSliceRequest(plugin, frame, request, presetText);
    geom.update(request, presetText);
  }
  // The store's first load of the path (no file: the empty layout) rebuilds once more.
  SliceStore::instance().waitFor([](const SliceStore::Progress& p) { return p.cycles > 0 && !p.requestPending; },
                                 std::chrono::seconds(30));
  buildSliceRequest(plugin, frame, request, presetText);
  geom.update(request, presetText);
  const uint64_t rebuilds = geom.rebuildCount();
  kshost::countingAllocations = true;
  const long allocationsBefore = kshost::allocationCount;
  for (auto _ : state) {
    buildSliceRequest(plugin, frame, request, presetText);
    geom.update(request, presetText);
  }
  kshost::countingAllocations = false;
  const long allocations = kshost::allocationCount - allocationsBefore;
  if (geom.rebuildCount() != rebuilds) state.SkipWithError("the layout changed while measuring");
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
  geom.releaseGl();
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kNanosecond);

// Reference: what the store's part of a frame is made of: a lock of an uncontended mutex and a
// copy of a shared reference, taken and dropped.
void BM_RefLockAndSharedCopy(benchmark::State& state) {
  std::mutex mutex;
  const std::shared_ptr<const fx::SliceSet> current = std::make_shared<fx::SliceSet>();
  for (auto _ : state) {
    std::shared_ptr<const fx::SliceSet> copy;
    {
      std::lock_guard<std::mutex> lock(mutex);
      copy = current;
    }
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_RefLockAndSharedCopy)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
