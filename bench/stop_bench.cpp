// How long stopping the slice watcher takes, as the host waits for it when it de-initialises the
// plug-in: with the watcher asleep between cycles, and with it in the middle of reading a large
// preset. Beside them the floor: waking a thread that waits on a condition variable and joining
// it. 20 trials of each; the tests only check that stop joins its watcher, not how fast.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "slices/files.h"
#include "slices/slice_store.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A preset of rectangles filling close to the read limit: a read and a scan of some hundreds of
// milliseconds.
bool writeLargePreset(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "<?xml version=\"1.0\"?>\n<XmlState><ScreenSetup><screens><Screen name=\"A\"><layers>\n");
  size_t written = 100;
  for (int i = 0; written + 400 < fx::kPresetReadLimit; ++i) {
    written += static_cast<size_t>(std::fprintf(
        f,
        "<Slice><Params name=\"Common\"><Param name=\"Name\" value=\"S%d\"/></Params><InputRect>"
        "<v x=\"%d\" y=\"0\"/><v x=\"%d\" y=\"0\"/><v x=\"%d\" y=\"50\"/><v x=\"%d\" y=\"50\"/></InputRect></Slice>\n",
        i, i % 1900, i % 1900 + 10, i % 1900 + 10, i % 1900));
  }
  std::fprintf(f, "</layers></Screen></screens></ScreenSetup></XmlState>\n");
  return std::fclose(f) == 0;
}

struct Summary {
  double median = 0, worst = 0;
  int detached = 0;
};

Summary summarise(std::vector<double> v, int detached) {
  Summary s;
  s.detached = detached;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  s.worst = v.back();
  return s;
}

// The floor: a thread asleep on a condition variable, woken and joined.
double wakeAndJoin() {
  std::mutex mutex;
  std::condition_variable cv;
  bool asleep = false, stop = false;
  std::thread t([&] {
    std::unique_lock<std::mutex> lock(mutex);
    asleep = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(1), [&] { return stop; });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return asleep; });
  }
  const Clock::time_point t0 = Clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    cv.notify_all();
  }
  t.join();
  return secondsSince(t0);
}

}  // namespace

int main() {
  char dir[] = "/tmp/ks_stop_bench_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string small = std::string(dir) + "/small.xml", large = std::string(dir) + "/large.xml";
  FILE* f = std::fopen(small.c_str(), "wb");
  if (!f) return 1;
  std::fprintf(f, "<XmlState><ScreenSetup><screens><Screen><layers><Slice><InputRect><v x=\"0\" y=\"0\"/>"
                  "<v x=\"10\" y=\"0\"/><v x=\"10\" y=\"10\"/></InputRect></Slice></layers></Screen></screens>"
                  "</ScreenSetup></XmlState>\n");
  std::fclose(f);
  if (!writeLargePreset(large)) return 1;

  constexpr int kTrials = 20;
  std::vector<double> idle, reading, floor;
  int idleDetached = 0, readingDetached = 0;
  for (int i = 0; i < kTrials; ++i) {
    SliceStore store;
    store.setPresetPath(small);
    store.ensureStarted();
    store.waitFor([](const SliceStore::Progress& p) { return p.generation == 2 && !p.requestPending; },
                  std::chrono::seconds(30));
    // Into the watcher's idle wait, at a different point each trial.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 40 * i));
    const Clock::time_point t0 = Clock::now();
    store.stop();
    idle.push_back(secondsSince(t0));
    idleDetached += store.progress().detached;
  }
  for (int i = 0; i < kTrials; ++i) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    SliceStore::Options options;
    options.readHook = [calls] { calls->fetch_add(1); };
    SliceStore store(options);
    store.setPresetPath(large);
    store.ensureStarted();
    // Somewhere in the read or the scan: after a number of the watcher's checks that grows each trial.
    const int at = 2 + i * 40;
    while (calls->load() < at && store.progress().cycles == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const Clock::time_point t0 = Clock::now();
    store.stop();
    reading.push_back(secondsSince(t0));
    readingDetached += store.progress().detached;
  }
  for (int i = 0; i < kTrials; ++i) floor.push_back(wakeAndJoin());
  std::remove(small.c_str());
  std::remove(large.c_str());
  rmdir(dir);

  const Summary a = summarise(idle, idleDetached), b = summarise(reading, readingDetached),
                r = summarise(floor, 0);
  std::printf("| Stop | Trials | Median | Worst | Watchers left running |\n|---|---|---|---|---|\n");
  std::printf("| Watcher asleep between cycles | %d | %.2f ms | %.2f ms | %d |\n", kTrials, a.median * 1e3,
              a.worst * 1e3, a.detached);
  std::printf("| Watcher reading or scanning a %zu MiB preset | %d | %.2f ms | %.2f ms | %d |\n",
              fx::kPresetReadLimit >> 20, kTrials, b.median * 1e3, b.worst * 1e3, b.detached);
  std::printf("| Reference: a thread woken from a condition variable and joined | %d | %.2f ms | %.2f ms | - |\n",
              kTrials, r.median * 1e3, r.worst * 1e3);
  return a.detached || b.detached ? 1 : 0;
}
