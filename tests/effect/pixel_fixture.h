// The real plug-in library on llvmpipe, one load per test program, values sent in their own units.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "effect_rig.h"

namespace rig {

// Tolerances, in 1/255 steps, for a drawn pixel against the reference range.
// Over transparent black the pass's output is the fragment itself: one rounding to 8 bits (0.5)
// and a quarter step for single precision and the driver's approximations of exp, sin and atan.
constexpr double kOverBlack = 0.75;
// Over a picture, or over what an earlier box drew, the blend meets a target already rounded to
// 8 bits (0.5); the driver blends 8-bit values, so the fragment is rounded before it blends (0.5)
// and the product of target and 1 - alpha is rounded again (up to 1).
constexpr double kOverPicture = 2.0;

class EffectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { library = sharedLibrary(KS_PLUGIN_PATH, &openError); }
  void SetUp() override {
    ASSERT_NE(library, nullptr) << "cannot load " << KS_PLUGIN_PATH << ": " << openError;
    std::string error;
    ASSERT_TRUE(ensureLayout(*library, &error)) << error;
    source = sourcePicture(kWidth, kHeight);
  }

  // A fresh instance drawing over the source picture.
  void start(Instance& instance, int32_t width, int32_t height) {
    if (source.width != width || source.height != height) source = sourcePicture(width, height);
    std::string error;
    ASSERT_TRUE(instance.create(*library, width, height, &source, &error)) << error;
  }

  // The first frame of a fresh instance showing the scene. A layout is read on the library's own
  // thread: its frame is the first that matches the reference, or the last one tried. That holds
  // for the test process's own layout too, which the store lets go of when no instance has used
  // it for a while (a slow scene before), and reads again for the next instance.
  Picture draw(const Scene& scene, int32_t width = kWidth, int32_t height = kHeight) {
    Instance instance;
    Picture out;
    start(instance, width, height);
    EXPECT_TRUE(instance.apply(scene));
    if (scene.presetFile.empty() && std::lround(scene.slices) != 0) {
      EXPECT_TRUE(instance.render(out));
    } else {
      const Expected expected = expectedFor(scene, width, height, true);
      instance.renderUntil(out, [&](const Picture& p) { return compare(p, expected, &source, tolerance(expected)).failed == 0; },
                           std::chrono::seconds(10));
    }
    return out;
  }

  // The second frame of a fresh instance, a good while after the first: the time step is then
  // clamped to 0.1 s, so the clocks have moved by a known amount.
  Picture drawSecondFrame(const Scene& scene, int32_t width, int32_t height) {
    Instance instance;
    Picture out;
    start(instance, width, height);
    EXPECT_TRUE(instance.apply(scene));
    EXPECT_TRUE(instance.render(out));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(instance.render(out));
    return out;
  }

  void expectReference(const Picture& drawn, const Scene& scene) {
    expectReference(drawn, expectedFor(scene, drawn.width, drawn.height, true));
  }
  static double tolerance(const Expected& expected) {
    const bool overDrawn = expected.sourceOpacity > 0.0 || expected.boxes.size() > 1;
    return overDrawn ? kOverPicture : kOverBlack;
  }
  void expectReference(const Picture& drawn, const Expected& expected) {
    const Comparison c = compare(drawn, expected, &source, tolerance(expected));
    EXPECT_EQ(c.failed, 0) << c.describe();
  }

  static constexpr int32_t kWidth = 160;
  static constexpr int32_t kHeight = 120;
  static inline Library* library = nullptr;
  static inline std::string openError;
  Picture source;
};

}  // namespace rig
