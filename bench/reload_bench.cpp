// Layout reload latency: from a preset file's new write time to the first frame that draws the
// new layout, with frames running as a host runs them (one about every 2 ms here). Beside it, the
// same change announced by a "Reload Slices" event, which wakes the watcher at once: the read,
// publish and rebuild path without the wait for the watcher's one-second cadence. 20 of each;
// every wait is bounded, the whole run takes about 30 s.
#include <glad/gl.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/frame_rig.h"

namespace {

using Clock = std::chrono::steady_clock;

// Instance count of the last instanced draw: the number of boxes the frame drew.
PFNGLDRAWARRAYSINSTANCEDPROC originalDraw = nullptr;
int lastInstances = -1;
void GLAD_API_PTR countedDraw(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
  lastInstances = instances;
  originalDraw(mode, first, count, instances);
}

// A preset of `slices` rectangles side by side in a 1920 by 1080 composition.
bool writePreset(const std::string& path, int slices) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f,
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"Bench\">\n"
               "<ScreenSetup name=\"ScreenSetup\">\n<CurrentCompositionTextureSize width=\"1920\" "
               "height=\"1080\"/>\n<screens>\n<Screen name=\"A\" uniqueId=\"1\">\n<layers>\n");
  const int w = 1920 / slices;
  for (int i = 0; i < slices; ++i) {
    std::fprintf(f,
                 "<Slice uniqueId=\"%d\"><Params name=\"Common\"><Param name=\"Name\" T=\"STRING\" value=\"S%d\"/>"
                 "<Param name=\"Enabled\" T=\"BOOL\" value=\"1\"/></Params>\n<InputRect orientation=\"0\">"
                 "<v x=\"%d\" y=\"100\"/><v x=\"%d\" y=\"100\"/><v x=\"%d\" y=\"900\"/><v x=\"%d\" y=\"900\"/>"
                 "</InputRect></Slice>\n",
                 10 + i, i + 1, i * w + 10, (i + 1) * w - 10, (i + 1) * w - 10, i * w + 10);
  }
  std::fprintf(f, "</layers>\n</Screen>\n</screens>\n</ScreenSetup>\n</XmlState>\n");
  return std::fclose(f) == 0;
}

// Frames until one draws `boxes` boxes; seconds from `since`, or a negative value after 5 s.
double framesUntil(bench::FrameRig& rig, void* instance, int boxes, Clock::time_point since) {
  const auto limit = since + std::chrono::seconds(5);
  while (Clock::now() < limit) {
    rig.target.bind();
    lastInstances = -1;
    rig.pluginFrame(instance);
    if (lastInstances == boxes) return std::chrono::duration<double>(Clock::now() - since).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1.0;
}

struct Summary {
  double median = 0, worst = 0;
  int failed = 0;
};

Summary summarise(std::vector<double> v, int failed) {
  Summary s;
  s.failed = failed;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  s.worst = v.back();
  return s;
}

}  // namespace

int main() {
  char dir[] = "/tmp/ks_reload_bench_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string path = std::string(dir) + "/bench_preset.xml";
  if (!writePreset(path, 2)) return 1;

  bench::FrameRig rig;
  if (!rig.open(320, 180)) return 1;
  void* instance = rig.instantiate();
  originalDraw = glad_glDrawArraysInstanced;
  glad_glDrawArraysInstanced = &countedDraw;
  perf::setParam(instance, "Slices", 0.0f);  // "Advanced Output"
  perf::setText(instance, "Preset File", path.c_str());
  if (framesUntil(rig, instance, 2, Clock::now()) < 0) {
    std::fprintf(stderr, "the first layout never drew\n");
    return 1;
  }

  constexpr int kTrials = 20;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause(0, 999);
  std::vector<double> byWatcher, byEvent;
  int watcherFailed = 0, eventFailed = 0;
  int slices = 2;
  for (int i = 0; i < kTrials; ++i) {
    // A random pause up to one cycle, so the writes fall at every point of the watcher's cycle
    // (the previous trial ended just after one).
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    slices = slices == 2 ? 3 : 2;
    if (!writePreset(path, slices)) return 1;
    const double t = framesUntil(rig, instance, slices, Clock::now());
    if (t < 0) ++watcherFailed; else byWatcher.push_back(t);
  }
  for (int i = 0; i < kTrials; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random) / 8));
    slices = slices == 2 ? 3 : 2;
    if (!writePreset(path, slices)) return 1;
    const Clock::time_point written = Clock::now();
    perf::setParam(instance, "Reload Slices", 1.0f);
    const double t = framesUntil(rig, instance, slices, written);
    perf::setParam(instance, "Reload Slices", 0.0f);
    if (t < 0) ++eventFailed; else byEvent.push_back(t);
  }

  glad_glDrawArraysInstanced = originalDraw;
  rig.close();
  std::remove(path.c_str());
  rmdir(dir);

  const Summary w = summarise(byWatcher, watcherFailed), e = summarise(byEvent, eventFailed);
  std::printf("| Path | Trials | Median | Worst | Not seen within 5 s |\n|---|---|---|---|---|\n");
  std::printf("| File rewritten, watcher's own cadence | %d | %.0f ms | %.0f ms | %d |\n", kTrials, w.median * 1e3,
              w.worst * 1e3, w.failed);
  std::printf("| Reference: file rewritten, then \"Reload Slices\" | %d | %.1f ms | %.1f ms | %d |\n", kTrials,
              e.median * 1e3, e.worst * 1e3, e.failed);
  return w.failed || e.failed ? 1 : 0;
}
