// Soak: many small frames through plugMain with parameters changing every frame and the layout
// republished every few hundred frames. Resident memory must stay flat after warm-up.
//
//   robust_soak [FRAMES]   (default 100000; builds with sanitizers default to 3000)
//
// Prints the resident memory after warm-up and at the end; exits 1 when it grew by more than
// the bound, or when a frame failed.
#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ffgl/ffgl_abi.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "robust_support.h"
#include "slices/files.h"
#include "slices/slice_store.h"
#include "temp_tree.h"

FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long kDefaultFrames = 3000;
// The sanitizers hold freed memory back (quarantine, history), so resident memory grows for
// reasons of their own; there the run looks for their reports only.
constexpr bool kBoundMemory = false;
#else
constexpr long kDefaultFrames = 100000;
constexpr bool kBoundMemory = true;
#endif
// Growth measured 0.00 MiB over 100,000 frames; 1 MiB leaves room for a page-sized move of the
// allocator or the driver, while 12 bytes leaked a frame over the full run exceed it.
constexpr double kGrowthBoundMiB = 1.0;
constexpr uint32_t kPresetFile = 8;
constexpr uint32_t kReloadSlices = 9;
constexpr uint32_t kGridColumns = 5;
constexpr uint32_t kGridRows = 6;
constexpr uint32_t kHostParams = 65;
constexpr int kRepublishEvery = 300;

uint32_t setFloat(void* instance, uint32_t index, float value) {
  ffgl::SetParameterRecord r{index, ffgl::mixedFromFloat(value)};
  return plugMain(ffgl::kSetParameter, ffgl::mixedFromPointer(&r), instance).UIntValue;
}
uint32_t setText(void* instance, uint32_t index, const char* text) {
  ffgl::SetParameterRecord r{index, ffgl::mixedFromPointer(text)};
  return plugMain(ffgl::kSetParameter, ffgl::mixedFromPointer(&r), instance).UIntValue;
}
double mib(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main(int argc, char** argv) {
  const long frames = argc > 1 ? std::atol(argv[1]) : kDefaultFrames;
  kshost::GlContext context;
  std::string error;
  if (!context.create(4, 1, &error)) {
    std::fprintf(stderr, "robust_soak: no GL context: %s\n", error.c_str());
    return 1;
  }
  kstest::TempTree tree;
  const std::string preset = tree.write({"soak.xml"}, ksrobust::presetXml("soak", 4));
  const std::vector<uint8_t> picture(32 * 32 * 4, 90);
  kshost::HostTexture input = kshost::createTexture(picture.data(), 32, 32);
  kshost::HostFramebuffer target;
  if (!target.create(32, 32)) return 1;
  target.bind();
  ffgl::Viewport viewport{0, 0, 32, 32};
  void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
  if (instance == nullptr || reinterpret_cast<uintptr_t>(instance) == uintptr_t{ffgl::FF_FAIL}) return 1;
  setText(instance, kPresetFile, preset.c_str());

  std::vector<uint32_t> floatIndices;
  for (uint32_t i = 0; i < kHostParams; ++i) {
    const uint32_t type = plugMain(ffgl::kGetParameterType, ffgl::mixedFromUInt(i), nullptr).UIntValue;
    if (type != ffgl::kParamText && type != ffgl::kParamFile && i != kReloadSlices) floatIndices.push_back(i);
  }

  ffgl::Texture record = input.record();
  ffgl::Texture* inputs[1] = {&record};
  ffgl::ProcessOpenGLRecord frame{1, inputs, target.fbo};
  // The second half replays the first half's parameters and layouts: every program and driver
  // state the run draws with has been drawn once by then (a driver may build each on first use),
  // so what grows after warm-up is held for nothing.
  const long warmUp = frames / 2;
  size_t warm = 0;
  uint32_t warmGeneration = 0;
  long failed = 0;
  int published = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (long f = 0; f < frames; ++f) {
    const long g = f % std::max(warmUp, 1L);
    // A few parameters move every frame, each its own way; over the run all of them do.
    for (int k = 0; k < 3; ++k) {
      const uint32_t index = floatIndices[static_cast<size_t>(g * 3 + k) % floatIndices.size()];
      const float wave = 0.5f + 0.5f * std::sin(static_cast<float>(g) * 0.01f + static_cast<float>(index));
      // Grids of up to 7 x 7 cells: thousands of cells make each frame cost the software
      // renderer tens of milliseconds, which says nothing about memory.
      setFloat(instance, index, index == kGridColumns || index == kGridRows ? 0.1f * wave : wave);
    }
    if (g % 97 == 0) setText(instance, 4, g % 2 == 0 ? "soak1;soak2" : "");
    // A user typing paths into "Preset File": every one is followed for a while, then dropped.
    if (f % 211 == 0) setText(instance, kPresetFile, (f % 2 == 0 ? preset : preset + ".typed" + std::to_string(f)).c_str());
    if (g % kRepublishEvery == 0 && f > 0) {
      // A changed layout on disk, and the event that asks for it at once.
      kstest::writeFile(preset, ksrobust::presetXml("soak", 2 + (g / kRepublishEvery) % 6));
      setFloat(instance, kReloadSlices, (g / kRepublishEvery) % 2 == 0 ? 1.0f : 0.0f);
      ++published;
    }
    if (f % 64 == 0) plugMain(ffgl::kGetParameterEvents, ffgl::mixedFromPointer(nullptr), instance);
    target.bind();
    if (plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), instance).UIntValue != ffgl::kSuccess) ++failed;
    // A host presents every frame; without it the software renderer queues the frames up.
    glFinish();
    if (f + 1 == warmUp) {
      warm = ksrobust::residentBytes();
      warmGeneration = SliceStore::instance().snapshot(preset)->generation;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const size_t end = ksrobust::residentBytes();
  const uint32_t generation = SliceStore::instance().snapshot(preset)->generation;

  target.bind();
  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
  plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr);
  target.release();
  kshost::releaseTexture(input);

  const double growth = mib(end) - mib(warm);
  std::printf("soak: %ld frames of 32x32 in %.1f s, %d layouts written, store at generation %u\n", frames, seconds,
              published, generation);
  std::printf("soak: resident after warm-up (frame %ld) %.1f MiB, at the end %.1f MiB, growth %.2f MiB (bound %.1f)\n",
              warmUp, mib(warm), mib(end), growth, kGrowthBoundMiB);
  if (failed != 0) {
    std::printf("soak: %ld frames failed\n", failed);
    return 1;
  }
  // Memory that stays flat because nothing was ever republished proves nothing.
  if (generation <= warmGeneration) {
    std::printf("soak: the store never published a new layout after warm-up (generation %u, then %u)\n",
                warmGeneration, generation);
    return 1;
  }
  if (warm == 0 || end == 0) {
    std::printf("soak: resident memory cannot be read here\n");
    return 1;
  }
  return kBoundMemory && growth > kGrowthBoundMiB ? 1 : 0;
}
