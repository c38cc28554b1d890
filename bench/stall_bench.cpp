// The frames a host waits on, each beside a steady frame of the same run, at 1920 by 1080 with
// the driver's shader cache off (MESA_SHADER_CACHE_DISABLE, set before the context is made), so
// every build is paid in full:
// - the first instance's first frame, and each of the frames after it (where the programs the
//   first frame did not need are warmed);
// - a second instance in the same context: its instantiation and first frame;
// - "Marquee" switched on after seconds of steady frames: that frame;
// - the GL calls of a steady frame.
// Every frame is timed with glFinish, so the driver's work (llvmpipe makes its machine code at a
// program's first draw) is inside. Prints Markdown.
#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/frame_rig.h"
#include "effect/cut_shader.h"
#include "tests/perf/gl_call_counter.h"
#include "tests/perf/plugin_frames.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
// More than the frames any warm-up takes: one a program.
constexpr int kFramesAfterFirst = CutVariant::kCount + 4;
constexpr int kSteadyFrames = 40;
constexpr double kSteadySeconds = 3.0;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Unlike bench::FrameRig, it makes no instance of its own: the first instance is the one measured.
struct Host : bench::HostTarget {

  // Instantiation with the scene's parameters; null on failure.
  void* instantiate() {
    target.bind();
    ffgl::Viewport viewport{0, 0, static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight)};
    void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
    if (!instance || reinterpret_cast<uintptr_t>(instance) == uintptr_t{ffgl::FF_FAIL}) return nullptr;
    // A grid with the echo lines: a scene of many boxes, as a show has.
    perf::setParam(instance, "Slices", 0.5f);
    perf::setParam(instance, "Echo Lines", 1.0f);
    return instance;
  }

  // One frame, finished, in milliseconds.
  double frameTime(void* instance) {
    target.bind();
    const Clock::time_point start = Clock::now();
    plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), instance);
    glFinish();
    return millisecondsSince(start);
  }

  double steadyMedian(void* instance) {
    std::vector<double> times;
    for (int i = 0; i < kSteadyFrames; ++i) times.push_back(frameTime(instance));
    std::nth_element(times.begin(), times.begin() + kSteadyFrames / 2, times.end());
    return times[kSteadyFrames / 2];
  }
};

void row(const char* what, double ms, double steady) {
  std::printf("| %s | %.1f | %.1f | %.1fx |\n", what, ms, steady, ms / steady);
}

}  // namespace

int main() {
  // Before the context: Mesa reads it when the screen is made.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  Host host;
  if (!host.openTarget(kWidth, kHeight)) return 1;

  // The first instance: its first frame and the frames after it.
  Clock::time_point start = Clock::now();
  void* first = host.instantiate();
  if (first == nullptr) return 1;
  host.target.bind();
  plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&host.frame), first);
  glFinish();
  const double firstFrame = millisecondsSince(start);
  std::vector<double> after;
  for (int i = 0; i < kFramesAfterFirst; ++i) after.push_back(host.frameTime(first));
  const double firstSteady = host.steadyMedian(first);

  // A second instance in the same context.
  start = Clock::now();
  void* second = host.instantiate();
  if (second == nullptr) return 1;
  host.target.bind();
  plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&host.frame), second);
  glFinish();
  const double secondFirst = millisecondsSince(start);
  for (int i = 0; i < kFramesAfterFirst; ++i) host.frameTime(second);
  const double secondSteady = host.steadyMedian(second);

  // Seconds of steady frames, then "Marquee" on.
  const Clock::time_point showStart = Clock::now();
  while (millisecondsSince(showStart) < kSteadySeconds * 1000.0) host.frameTime(second);
  const double beforeMarquee = host.steadyMedian(second);
  perf::setParam(second, "Marquee", 0.5f);  // "Dashes"
  const double marqueeFrame = host.frameTime(second);
  double marqueeNext[3];
  for (double& ms : marqueeNext) ms = host.frameTime(second);
  const double marqueeSteady = host.steadyMedian(second);

  // Then the marquee off and the lines drawing themselves instead.
  perf::setParam(second, "Marquee", 0.0f);
  for (int i = 0; i < kSteadyFrames; ++i) host.frameTime(second);
  const double beforeDraw = host.steadyMedian(second);
  perf::setParam(second, "Draw", 1.0f);  // "Draw On"
  const double drawFrame = host.frameTime(second);
  const double drawSteady = host.steadyMedian(second);

  int glCalls = 0;
  {
    host.target.bind();
    const perf::GlCalls calls;
    plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&host.frame), second);
    glCalls = calls.total();
  }
  glFinish();

  std::printf("| Frame (1920x1080 grid, shader cache off) | ms | steady frame, ms | ratio |\n|---|---|---|---|\n");
  row("first instance: instantiation and first frame", firstFrame, firstSteady);
  for (int i = 0; i < kFramesAfterFirst; ++i) {
    char label[64];
    std::snprintf(label, sizeof label, "first instance: frame %d", i + 2);
    row(label, after[static_cast<size_t>(i)], firstSteady);
  }
  row("second instance: instantiation and first frame", secondFirst, secondSteady);
  // The frame that switches the marquee on beside the marquee's own steady frame, which does more.
  row("\"Marquee\" switched on after 3 s of steady frames", marqueeFrame, marqueeSteady);
  row("the same frame beside a steady frame before the switch", marqueeFrame, beforeMarquee);
  for (int i = 0; i < 3; ++i) {
    char label[64];
    std::snprintf(label, sizeof label, "frame %d after the switch", i + 1);
    row(label, marqueeNext[i], marqueeSteady);
  }
  row("\"Draw\" switched on in its place", drawFrame, drawSteady);
  row("the same frame beside a steady frame before the switch", drawFrame, beforeDraw);
  std::printf("\nGL calls in a steady frame with \"Marquee\" on: %d\n", glCalls);

  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), second);
  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), first);
  plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr);
  host.closeTarget();
  return 0;
}
