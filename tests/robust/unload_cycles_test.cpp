// The plug-in library loaded, used and unloaded fifty times in one process, each time with its
// watcher busy reading a large preset when the host lets go: the process survives, every
// de-initialise returns, and no thread is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "host/plugin_host.h"
#include "patience.h"
#include "robust_support.h"
#include "temp_tree.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Whether a frame of the grey input shows anything drawn over it. The large preset's slices are
// far below a pixel at 32 x 32 and draw nothing, so a frame that still shows shapes is the
// full frame drawn while the layout is being read: the watcher is busy.
bool showsShapes(const std::vector<uint8_t>& pixels) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    if (pixels[i] != 128 || pixels[i + 1] != 128 || pixels[i + 2] != 128) return true;
  }
  return false;
}

// Threads that have been joined may take a moment to leave the system's list.
int threadsSettledAt(int expected) {
  int n = 0;
  kstest::eventually([&] { return (n = ksrobust::threadCount()) == expected; }, std::chrono::seconds(2));
  return n;
}

TEST(UnloadCycles, FiftyLoadUseUnloadCyclesLeaveNothingRunning) {
  kshost::GlContext context;
  std::string error;
  ASSERT_TRUE(context.create(4, 1, &error)) << error;
  kstest::TempTree tree;
  // Large enough that its read and interpretation are still going when the host lets go.
  const std::string preset = tree.write({"large.xml"}, ksrobust::largePresetXml("large", 24u << 20));
  const std::string plugin = kshost::executableDirectory() + "/" + KS_PLUGIN_FILE;
  const uint8_t grey[4] = {128, 128, 128, 255};
  kshost::HostTexture input = kshost::createTexture(grey, 1, 1);
  kshost::HostFramebuffer target;
  ASSERT_TRUE(target.create(32, 32));

  // The first load may bring in threads the system keeps for the life of the process (Wine's
  // own, for one); every later cycle must end where the first one did.
  const int start = ksrobust::threadCount();
  ASSERT_GT(start, 0);
  int baseline = -1;
  double slowest = 0.0;
  int busy = 0;
  constexpr int kCycles = 50;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    kshost::PluginHost host;
    ASSERT_TRUE(host.load(plugin, &error)) << error;
    ASSERT_EQ(host.initialise(), ffgl::kSuccess);
    target.bind();
    void* instance = host.instantiate(ffgl::Viewport{0, 0, 32, 32});
    ASSERT_NE(instance, nullptr);
    // The first frame builds the shaders and makes the machine code of the one it draws with, which
    // on a slow machine or with a cold shader cache takes longer than the whole read: it draws
    // before the file is named. The next starts the read, then the pause, then the look.
    target.bind();
    ASSERT_EQ(host.processFrame(instance, &input, target.fbo), ffgl::kSuccess);
    ASSERT_EQ(host.setParameterText(instance, "Preset File", preset), ffgl::kSuccess);
    target.bind();
    ASSERT_EQ(host.processFrame(instance, &input, target.fbo), ffgl::kSuccess);
    // Let go at different points of the watcher's read.
    std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 5 * 40));
    target.bind();
    ASSERT_EQ(host.processFrame(instance, &input, target.fbo), ffgl::kSuccess);
    const bool reading = showsShapes(target.readPixels());
    busy += reading ? 1 : 0;
    target.bind();
    ASSERT_EQ(host.deinstantiate(instance), ffgl::kSuccess);
    const Clock::time_point t0 = Clock::now();
    ASSERT_EQ(host.deinitialise(), ffgl::kSuccess);
    // Stop gives a watcher 3 s before leaving it, so a far longer de-initialise is a hang.
    const double seconds = secondsSince(t0);
    slowest = std::max(slowest, seconds);
    EXPECT_LT(seconds, 3.0 + std::chrono::duration<double>(kstest::patience(std::chrono::seconds(5))).count());
    host.unload();
    if (baseline < 0) {
      baseline = threadsSettledAt(start);
      EXPECT_LE(baseline, start + 1) << "threads left after the first cycle";
    }
    EXPECT_EQ(threadsSettledAt(baseline), baseline);
  }
  std::printf("unload cycles: %d, %d with the watcher busy, slowest de-initialise %.3f s, threads %d before the "
              "first, %d after every cycle\n",
              kCycles, busy, slowest, start, baseline);
  // However fast the machine reads, letting go at once after the first frames meets the watcher
  // in the middle of the read in some cycles; cycles that all came too late would test nothing.
  EXPECT_GT(busy, 0) << "the watcher had finished reading in every one of the " << kCycles << " cycles";

  // Once read, the layout does leave the grey input alone, so a frame with shapes did mean a busy
  // watcher above.
  {
    kshost::PluginHost host;
    ASSERT_TRUE(host.load(plugin, &error)) << error;
    ASSERT_EQ(host.initialise(), ffgl::kSuccess);
    target.bind();
    void* instance = host.instantiate(ffgl::Viewport{0, 0, 32, 32});
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(host.setParameterText(instance, "Preset File", preset), ffgl::kSuccess);
    const bool settled = kstest::eventually(
        [&] {
          target.bind();
          return host.processFrame(instance, &input, target.fbo) == ffgl::kSuccess && !showsShapes(target.readPixels());
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(settled) << "the read layout still shows shapes over the input";
    target.bind();
    EXPECT_EQ(host.deinstantiate(instance), ffgl::kSuccess);
    EXPECT_EQ(host.deinitialise(), ffgl::kSuccess);
    host.unload();
  }
  target.release();
  kshost::releaseTexture(input);
}

}  // namespace
