// Eight instances in one host on three "Preset File" paths, rendering interleaved and firing
// reloads: each instance draws the layout of its own path. The thread sanitizer build runs this
// too.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "ffgl/ffgl_abi.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "missing.h"
#include "patience.h"
#include "robust_support.h"
#include "slices/slice_store.h"
#include "temp_tree.h"

FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kPresetFile = 8;
constexpr uint32_t kReloadSlices = 9;
constexpr uint32_t kGlow = 58;
constexpr uint32_t kFrameOnly = 62;
constexpr int kInstances = 8;
constexpr int kPaths = 3;
constexpr int32_t kWidth = 96, kHeight = 54;

// Host index of the parameter with this name (past the last one when there is none).
uint32_t indexOf(const char* name) {
  uint32_t i = 0;
  for (;; ++i) {
    const ffgl::FFMixed answer = plugMain(ffgl::kGetParameterName, ffgl::mixedFromUInt(i), nullptr);
    if (answer.PointerValue == nullptr || std::strcmp(static_cast<const char*>(answer.PointerValue), name) == 0) break;
  }
  return i;
}

uint32_t setFloat(void* instance, uint32_t index, float value) {
  ffgl::SetParameterRecord r{index, ffgl::mixedFromFloat(value)};
  return plugMain(ffgl::kSetParameter, ffgl::mixedFromPointer(&r), instance).UIntValue;
}
uint32_t setText(void* instance, uint32_t index, const std::string& text) {
  ffgl::SetParameterRecord r{index, ffgl::mixedFromPointer(text.c_str())};
  return plugMain(ffgl::kSetParameter, ffgl::mixedFromPointer(&r), instance).UIntValue;
}

struct Drawn {
  int cleared = 0;  // pixels left transparent
  int shapes = 0;   // pixels with colour in them
  int astray = 0;   // pixels with colour outside the layout's slices
};

// The presets' slices lie in a row along the top of the composition, 10 to 70 px from its top
// edge of 1080 and at most 470 px from its left edge of 1920: on 96 x 54 (rows bottom first) the
// top four rows and the left 24 columns. The full frame drawn in its place would reach the
// bottom and right edges.
Drawn look(const std::vector<uint8_t>& pixels) {
  Drawn d;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const int x = static_cast<int>(i / 4 % kWidth), y = static_cast<int>(i / 4 / kWidth);
    const bool colour = pixels[i] + pixels[i + 1] + pixels[i + 2] > 0 && pixels[i + 3] > 0;
    if (pixels[i + 3] == 0) ++d.cleared;
    if (colour) ++d.shapes;
    if (colour && (y < kHeight - 6 || x > 26)) ++d.astray;
  }
  return d;
}

TEST(ManyInstances, EightInstancesOnThreePathsEachDrawTheirOwn) {
  kshost::GlContext context;
  std::string error;
  if (!context.create(4, 1, &error)) KS_SKIP_FOR_MISSING() << "no GL context: " << error;
  kstest::TempTree tree;
  std::vector<std::string> presets;
  for (int p = 0; p < kPaths; ++p) {
    presets.push_back(tree.write({"preset" + std::to_string(p) + ".xml"},
                                 ksrobust::presetXml("p" + std::to_string(p) + "-", 4 * p + 1)));
  }
  const std::vector<uint8_t> grey(kWidth * kHeight * 4, 128);
  kshost::HostTexture input = kshost::createTexture(grey.data(), kWidth, kHeight);
  std::vector<kshost::HostFramebuffer> targets(kInstances);
  std::vector<void*> instances;
  for (int k = 0; k < kInstances; ++k) {
    ASSERT_TRUE(targets[k].create(kWidth, kHeight));
    targets[k].bind();
    ffgl::Viewport viewport{0, 0, kWidth, kHeight};
    void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(reinterpret_cast<uintptr_t>(instance), uintptr_t{ffgl::FF_FAIL});
    instances.push_back(instance);
    ASSERT_EQ(setText(instance, kPresetFile, presets[k % kPaths]), ffgl::kSuccess);
    ASSERT_EQ(setFloat(instance, kFrameOnly, 1.0f), ffgl::kSuccess);
    ASSERT_EQ(setFloat(instance, kGlow, 0.0f), ffgl::kSuccess);  // shapes with no halo around them
    // Each instance's clock runs from its own first frame: with the stripes held still, instances
    // on one path draw the same whenever their frames ran.
    ASSERT_EQ(setFloat(instance, indexOf("Stripe Speed"), 0.5f), ffgl::kSuccess);  // 0 of -4..4
  }

  ffgl::Texture record = input.record();
  ffgl::Texture* inputs[1] = {&record};
  const auto frame = [&](int k) {
    targets[k].clear(0, 0, 0, 0);
    targets[k].bind();
    ffgl::ProcessOpenGLRecord r{1, inputs, targets[k].fbo};
    return plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&r), instances[k]).UIntValue;
  };

  // Rounds in a rotating order; some instances fire "Reload Slices" on the way.
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    for (int step = 0; step < kInstances; ++step) {
      const int k = (round + step) % kInstances;
      if ((round + k) % 5 == 0) setFloat(instances[k], kReloadSlices, (round / 5) % 2 == 0 ? 1.0f : 0.0f);
      ASSERT_EQ(frame(k), ffgl::kSuccess) << "instance " << k << " round " << round;
    }
  }

  // Every path has its own layout, and every instance draws the one of its path.
  SliceStore& store = SliceStore::instance();
  ASSERT_TRUE(store.waitFor([](const SliceStore::Progress& p) { return !p.requestPending; }, kstest::patience(10s)));
  std::vector<uint32_t> generations;
  for (int p = 0; p < kPaths; ++p) {
    const auto shown = store.snapshot(presets[p]);
    EXPECT_EQ(shown->sourcePath, presets[p]);
    EXPECT_EQ(shown->slices.size(), static_cast<size_t>(4 * p + 1));
    generations.push_back(shown->generation);
  }
  std::vector<std::vector<uint8_t>> pictures;
  for (int k = 0; k < kInstances; ++k) {
    ASSERT_EQ(frame(k), ffgl::kSuccess);
    pictures.push_back(targets[k].readPixels());
    const Drawn d = look(pictures.back());
    EXPECT_GT(d.cleared, 0) << "instance " << k << " showed the plain input";
    EXPECT_GT(d.shapes, 0) << "instance " << k << " drew no shape";
    EXPECT_EQ(d.astray, 0) << "instance " << k << " drew outside the layout's slices (the full frame?)";
  }
  for (int k = kPaths; k < kInstances; ++k) {
    EXPECT_TRUE(pictures[k] == pictures[k % kPaths]) << "instances " << k << " and " << k % kPaths
                                                     << " share a path and draw the same";
  }
  for (int p = 1; p < kPaths; ++p) EXPECT_FALSE(pictures[p] == pictures[0]) << "path " << p << " drew path 0's layout";
  for (int p = 0; p < kPaths; ++p) EXPECT_EQ(store.snapshot(presets[p])->generation, generations[p]);

  for (int k = 0; k < kInstances; ++k) {
    targets[k].bind();
    EXPECT_EQ(plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instances[k]).UIntValue, ffgl::kSuccess);
    targets[k].release();
  }
  EXPECT_EQ(plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr).UIntValue, ffgl::kSuccess);
  kshost::releaseTexture(input);
}

}  // namespace
