// The slice watcher alone, on whatever system runs it (natively, or the Windows build under Wine):
// from the write of a changed preset to the publication of its new layout, for a file rewritten
// in place, for one saved as a temporary file renamed over it, for one rewritten with its size
// and write time kept, and for a rewrite while another layer's preset answers each look in 3 s,
// beside the same write announced by a reload request. 20 trials of each at random points of the
// watcher's second. Then the longest time a render thread waits for the store's lock while a
// 26 MiB layout is saved again and again without a change, beside the same thread's waits while
// the watcher idles. Every wait is bounded; the whole run takes about two minutes.
#include <algorithm>
#include <atomic>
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

// Seconds from `since` until a generation other than `old` is published; negative after 5 s.
double changedAfter(SliceStore& store, const std::string& path, uint32_t old, Clock::time_point since) {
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

// Two slices of which the first is named "A" or "B": two layouts of the same length.
bool writeNamed(const fs::path& file, char name) {
  if (!writePreset(file, 2)) return false;
  std::FILE* f = std::fopen(file.string().c_str(), "r+b");
  if (!f) return false;
  std::string text(4096, '\0');
  text.resize(std::fread(&text[0], 1, text.size(), f));
  const size_t at = text.find("value=\"S1\"");
  if (at == std::string::npos) {
    std::fclose(f);
    return false;
  }
  std::fseek(f, static_cast<long>(at + 8), SEEK_SET);
  std::fputc(name, f);
  return std::fclose(f) == 0;
}

// 4096 slices of 256 points: about 26 MiB. `tail` makes other bytes of the same layout.
std::string largeLayout(const std::string& tail) {
  std::string points;
  for (int k = 0; k < 256; ++k) {
    points += "<v x=\"" + std::to_string(1000 + k) + ".25\" y=\"" + std::to_string(2000 + k) + ".5\"/>";
  }
  std::string text = "<XmlState><ScreenSetup><screens><Screen><layers>";
  for (int i = 0; i < 4096; ++i) {
    text += "<Slice><Params name=\"Common\"><Param name=\"Name\" value=\"S" + std::to_string(i) +
            "\"/></Params><InputContour><points>" + points + "</points></InputContour></Slice>\n";
  }
  return text + "</layers></Screen></screens></ScreenSetup></XmlState>" + tail;
}

bool writeText(const fs::path& file, const std::string& text) {
  std::FILE* f = std::fopen(file.string().c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// How long a thread taking snapshots as a render thread does waits for them, while `work` runs on
// this thread: the 99.9th percentile and the longest, in seconds. On a shared machine the
// longest also holds the times the thread was not scheduled at all, which the idle reference
// shows.
struct Waits {
  double p999 = -1, longest = -1;
  size_t samples = 0;
};

template <class Work>
Waits snapshotWaits(SliceStore& store, const std::string& path, Work work) {
  std::atomic<bool> go{true};
  std::vector<double> waits;
  waits.reserve(1 << 20);
  std::thread render([&] {
    while (go.load()) {
      const Clock::time_point t = Clock::now();
      store.setPresetPath(path);
      const auto set = store.snapshot(path);
      if (waits.size() < waits.capacity()) waits.push_back(std::chrono::duration<double>(Clock::now() - t).count());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const bool ok = work();
  go = false;
  render.join();
  Waits w;
  if (!ok || waits.empty()) return w;
  std::sort(waits.begin(), waits.end());
  w.samples = waits.size();
  w.p999 = waits[std::min(waits.size() - 1, waits.size() * 999 / 1000)];
  w.longest = waits.back();
  return w;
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

  // The other layer's preset, on a share that takes 3 s for every look at it while `slowShare` holds.
  const fs::path slowFile = dir / "slow_share_preset.xml";
  const std::string slowPath = slowFile.u8string();
  std::atomic<bool> slowShare{false};
  SliceStore::Options options;
  options.fileHook = [slowPath, &slowShare](const std::string& p) {
    if (slowShare.load() && p == slowPath) std::this_thread::sleep_for(std::chrono::seconds(3));
  };
  SliceStore store(options);
  store.setPresetPath(path);
  store.ensureStarted();
  if (publishedAfter(store, path, 2, Clock::now()) < 0) return 1;
  store.waitFor([](const SliceStore::Progress& p) { return p.watchedFolders > 0; }, std::chrono::seconds(5));
  const bool watched = store.progress().watchedFolders > 0;

  constexpr int kTrials = 20;
  std::uniform_int_distribution<int> pause(0, 999);
  Row rows[] = {{"File rewritten", {}}, {"File saved as a temporary file and renamed", {}},
                {"File rewritten keeping its size and write time", {}},
                {"File rewritten while another layer's preset answers in 3 s", {}},
                {"Reference: file rewritten, then a reload request", {}}};
  constexpr int kRows = 5;
  if (!writePreset(slowFile, 4)) return 1;
  for (int kind = 0; kind < kRows; ++kind) {
    if (kind == 3) {
      slowShare = true;
      store.setPresetPath(slowPath);
    }
    if (kind == 2) {
      if (!writeNamed(file, 'A')) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (int i = 0; i < kTrials; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
      if (kind == 3) store.setPresetPath(slowPath);
      const uint32_t old = store.snapshot(path)->generation;
      slices = slices == 2 ? 3 : 2;
      const Clock::time_point start = Clock::now();
      bool ok = true;
      if (kind == 1) {
        ok = renamePreset(file, slices);
      } else if (kind == 2) {
        std::error_code timeError;
        const auto kept = fs::last_write_time(file, timeError);
        ok = !timeError && writeNamed(file, i % 2 == 0 ? 'B' : 'A');
        fs::last_write_time(file, kept, timeError);
        ok = ok && !timeError;
      } else {
        ok = writePreset(file, slices);
      }
      if (!ok) {
        // A system that cannot set a write time back (or write the file) counts as a failed trial.
        ++rows[kind].failed;
        continue;
      }
      if (kind == 4) store.requestReload(path);
      const double t = changedAfter(store, path, old, start);
      if (t < 0) ++rows[kind].failed; else rows[kind].times.push_back(t);
      if (kind == 2) slices = 2;
    }
    if (kind == 3) slowShare = false;
  }
  store.stop();

  // The render thread's waits for the store's lock while a large layout is saved unchanged.
  SliceStore large;
  const fs::path largeFile = dir / "large_preset.xml";
  const std::string largePath = largeFile.u8string();
  const std::string same = largeLayout("\n");
  const std::string other = largeLayout("\n\n");
  if (!writeText(largeFile, same)) return 1;
  large.setPresetPath(largePath);
  large.ensureStarted();
  if (!large.waitFor([](const SliceStore::Progress& p) { return p.generation != 0; }, std::chrono::seconds(60))) return 1;
  constexpr int kSaves = 8;
  const auto saveAgain = [&](bool otherBytes) {
    return [&, otherBytes] {
      for (int i = 0; i < kSaves; ++i) {
        const SliceStore::Progress before = large.progress();
        if (!writeText(largeFile, otherBytes && i % 2 == 0 ? other : same)) return false;
        // Seen and dealt with: read (or read to compare), and the cycle after it finished.
        const bool seen = large.waitFor(
            [&](const SliceStore::Progress& p) {
              return p.reads + p.confirmReads > before.reads + before.confirmReads &&
                     p.cycles > before.cycles + 1;
            },
            std::chrono::seconds(60));
        if (!seen) return false;
      }
      return true;
    };
  };
  const uint32_t largeGeneration = large.progress().generation;
  const Waits sameBytes = snapshotWaits(large, largePath, saveAgain(false));
  const Waits otherBytes = snapshotWaits(large, largePath, saveAgain(true));
  const Waits idle = snapshotWaits(large, largePath, [] {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return true;
  });
  const bool republished = large.progress().generation != largeGeneration;
  large.stop();
  fs::remove_all(dir, ec);

  std::printf("Folder notifications %s.\n\n", watched ? "in use" : "not available: the one-second poll only");
  std::printf("| Write to publication | Trials | Median | Worst | Not seen within 5 s |\n|---|---|---|---|---|\n");
  for (const Row& r : rows) print(r, kTrials);
  std::printf("\n| 26 MiB layout (4096 slices of 256 points) | Saves | Snapshots | Render thread's wait: 99.9th percentile | Longest |\n|---|---|---|---|---|\n");
  const auto line = [](const char* name, int saves, const Waits& w) {
    std::printf("| %s | %d | %zu | %.3f ms | %.3f ms |\n", name, saves, w.samples, w.p999 * 1e3, w.longest * 1e3);
  };
  line("Saved again with the same bytes", kSaves, sameBytes);
  line("Saved again with the same layout in other bytes", kSaves, otherBytes);
  line("Reference: watcher idle for 5 s", 0, idle);
  if (republished) std::printf("\nThe unchanged layout was published again.\n");
  bool failed = republished || sameBytes.samples == 0 || otherBytes.samples == 0;
  for (const Row& r : rows) failed = failed || r.failed > 0;
  return failed ? 1 : 0;
}
