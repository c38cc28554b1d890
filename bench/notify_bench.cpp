// The slice watcher alone, on whatever system runs it (natively, or the Windows build under Wine):
// from the write of a changed preset to the publication of its new layout, for a file rewritten
// in place and for one saved as a temporary file renamed over it, beside the same write
// announced by a reload request. 20 trials of each at random points of the watcher's second;
// every wait is bounded, the whole run takes about half a minute.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_presets.h"
#include "slices/slice_store.h"

namespace {

namespace fs = std::filesystem;
using benchpresets::renamePreset;
using benchpresets::writePreset;
using Clock = std::chrono::steady_clock;

// Seconds from `since` until `slices` slices are published; negative after 5 s. The path is named
// all the while, as an instance does every frame.
double publishedAfter(SliceStore& store, const std::string& path, size_t slices, Clock::time_point since) {
  const auto limit = since + std::chrono::seconds(5);
  while (Clock::now() < limit) {
    store.setPresetPath(path);
    if (store.snapshot(path)->slices.size() == slices) {
      return std::chrono::duration<double>(Clock::now() - since).count();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return -1.0;
}

struct Row {
  const char* name;
  std::vector<double> times;
  int failed = 0;
};

void print(const Row& r, int trials) {
  std::vector<double> v = r.times;
  std::sort(v.begin(), v.end());
  const double median = v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
  const double worst = v.empty() ? 0 : v.back();
  std::printf("| %s | %d | %.1f ms | %.1f ms | %d |\n", r.name, trials, median * 1e3, worst * 1e3, r.failed);
}

}  // namespace

int main() {
  std::mt19937 random(11);
  const fs::path dir = fs::temp_directory_path() / ("ks_notify_bench_" + std::to_string(random()));
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path file = dir / "bench_preset.xml";
  const std::string path = file.u8string();
  int slices = 2;
  if (!writePreset(file, slices)) return 1;

  SliceStore store;
  store.setPresetPath(path);
  store.ensureStarted();
  if (publishedAfter(store, path, 2, Clock::now()) < 0) return 1;
  store.waitFor([](const SliceStore::Progress& p) { return p.watchedFolders > 0; }, std::chrono::seconds(5));
  const bool watched = store.progress().watchedFolders > 0;

  constexpr int kTrials = 20;
  std::uniform_int_distribution<int> pause(0, 999);
  Row rows[] = {{"File rewritten", {}}, {"File saved as a temporary file and renamed", {}},
                {"Reference: file rewritten, then a reload request", {}}};
  for (int kind = 0; kind < 3; ++kind) {
    for (int i = 0; i < kTrials; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
      slices = slices == 2 ? 3 : 2;
      const Clock::time_point start = Clock::now();
      const bool ok = kind == 1 ? renamePreset(file, slices) : writePreset(file, slices);
      if (!ok) return 1;
      if (kind == 2) store.requestReload(path);
      const double t = publishedAfter(store, path, static_cast<size_t>(slices), start);
      if (t < 0) ++rows[kind].failed; else rows[kind].times.push_back(t);
    }
  }
  store.stop();
  fs::remove_all(dir, ec);

  std::printf("Folder notifications %s.\n\n", watched ? "in use" : "not available: the one-second poll only");
  std::printf("| Write to publication | Trials | Median | Worst | Not seen within 5 s |\n|---|---|---|---|---|\n");
  for (const Row& r : rows) print(r, kTrials);
  return rows[0].failed || rows[1].failed || rows[2].failed ? 1 : 0;
}
