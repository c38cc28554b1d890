// Layout reload latency: from a preset file's new write time to the first frame that draws the
// new layout, with frames running as a host runs them (one about every 2 ms here), for a file
// rewritten in place and for one saved as a temporary file renamed over it. Beside them, the same
// change announced by a "Reload Slices" event, which wakes the watcher at once, and the watcher
// with its folder notifications off, left to its one-second poll. Then the idle watcher's
// wake-ups per minute with and without notifications. 20 trials of each; every wait is bounded,
// the whole run takes about a minute.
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

#include "bench/bench_presets.h"
#include "bench/frame_rig.h"
#include "slices/slice_store.h"

namespace {

using benchpresets::renamePreset;
using benchpresets::writePreset;
using Clock = std::chrono::steady_clock;

// Instance count of the last instanced draw: the number of boxes the frame drew.
PFNGLDRAWARRAYSINSTANCEDPROC originalDraw = nullptr;
int lastInstances = -1;
void GLAD_API_PTR countedDraw(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
  lastInstances = instances;
  originalDraw(mode, first, count, instances);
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

// Seconds from `since` until the store publishes a generation other than `old`; negative after 5 s.
// The path is named all the while, as an instance does every frame, so that it stays followed.
double publishedAfter(SliceStore& store, const std::string& path, uint32_t old,
                      Clock::time_point since) {
  const auto limit = since + std::chrono::seconds(5);
  while (Clock::now() < limit) {
    store.setPresetPath(path);
    if (store.snapshot(path)->generation != old) {
      return std::chrono::duration<double>(Clock::now() - since).count();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return -1.0;
}

// Wake-ups per minute of a watcher following an unchanged file, measured over `span`.
double idleWakeupsPerMinute(const std::string& path, bool notifications,
                            std::chrono::seconds span) {
  SliceStore::Options options;
  options.notifications = notifications;
  SliceStore store(options);
  store.setPresetPath(path);
  store.ensureStarted();
  store.waitFor([](const SliceStore::Progress& p) { return p.generation != 0; }, std::chrono::seconds(5));
  const uint64_t before = store.progress().wakeups;
  const auto end = Clock::now() + span;
  while (Clock::now() < end) {
    store.setPresetPath(path);  // as an instance does every frame, which wakes nobody
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  const uint64_t woken = store.progress().wakeups - before;
  store.stop();
  return static_cast<double>(woken) * 60.0 / static_cast<double>(span.count());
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
  std::vector<double> byWatcher, byRename, byEvent, byPoll;
  int watcherFailed = 0, renameFailed = 0, eventFailed = 0, pollFailed = 0;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    slices = slices == 2 ? 3 : 2;
    const Clock::time_point start = Clock::now();
    if (!renamePreset(path, slices)) return 1;
    const double t = framesUntil(rig, instance, slices, start);
    if (t < 0) ++renameFailed; else byRename.push_back(t);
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

  // The watcher alone, notifications off: from the write to the publication by its poll.
  {
    SliceStore::Options options;
    options.notifications = false;
    SliceStore store(options);
    store.setPresetPath(path);
    store.ensureStarted();
    store.waitFor([](const SliceStore::Progress& p) { return p.generation != 0; }, std::chrono::seconds(5));
    for (int i = 0; i < kTrials; ++i) {
      store.setPresetPath(path);
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
      slices = slices == 2 ? 3 : 2;
      const uint32_t old = store.snapshot(path)->generation;
      const Clock::time_point start = Clock::now();
      if (!writePreset(path, slices)) return 1;
      const double t = publishedAfter(store, path, old, start);
      if (t < 0) ++pollFailed; else byPoll.push_back(t);
    }
    store.stop();
  }
  const double idleNotified = idleWakeupsPerMinute(path, true, std::chrono::seconds(10));
  const double idlePolled = idleWakeupsPerMinute(path, false, std::chrono::seconds(10));
  std::remove(path.c_str());
  rmdir(dir);

  const Summary w = summarise(byWatcher, watcherFailed), r = summarise(byRename, renameFailed),
                e = summarise(byEvent, eventFailed), p = summarise(byPoll, pollFailed);
  std::printf("| Path | Trials | Median | Worst | Not seen within 5 s |\n|---|---|---|---|---|\n");
  std::printf("| File rewritten, seen by a folder notification | %d | %.0f ms | %.0f ms | %d |\n", kTrials,
              w.median * 1e3, w.worst * 1e3, w.failed);
  std::printf("| File saved as a temporary file and renamed, seen by a folder notification | %d | %.0f ms | %.0f ms | %d |\n",
              kTrials, r.median * 1e3, r.worst * 1e3, r.failed);
  std::printf("| Reference: file rewritten, then \"Reload Slices\" | %d | %.1f ms | %.1f ms | %d |\n", kTrials,
              e.median * 1e3, e.worst * 1e3, e.failed);
  std::printf("| Reference: file rewritten, notifications off (the one-second poll; to publication) | %d | %.0f ms | %.0f ms | %d |\n",
              kTrials, p.median * 1e3, p.worst * 1e3, p.failed);
  std::printf("\n| Idle watcher, unchanged file | Wake-ups per minute |\n|---|---|\n");
  std::printf("| With folder notifications | %.0f |\n", idleNotified);
  std::printf("| Without (poll only) | %.0f |\n", idlePolled);
  return w.failed || r.failed || e.failed || p.failed ? 1 : 0;
}
