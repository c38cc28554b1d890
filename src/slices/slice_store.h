// The process-wide current slice layout and the watcher thread that keeps it in step with the
// host's Advanced Output files. Render threads only exchange small messages with it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "slices/preset_location.h"
#include "slices/slice_set.h"
#include "slices/watcher_thread.h"

class SliceStore {
 public:
  // Created on first use. Freed when the library is unloaded or the process ends, but only when
  // no watcher thread is alive: no destructor may join or terminate a thread at that point.
  static SliceStore& instance();

  void ensureStarted();
  void setPresetPath(const std::string& path);
  void requestReload();
  std::shared_ptr<const fx::SliceSet> snapshot();
  void stop();

  // Stores of their own are for tests; destroying one stops it and waits for its watchers.
  SliceStore();
  ~SliceStore();
  // Not started and no watcher thread alive: nothing runs that uses the store.
  bool quiescent();
  SliceStore(const SliceStore&) = delete;
  SliceStore& operator=(const SliceStore&) = delete;

  // What the watchers have done so far, for tests to wait on.
  struct Progress {
    uint64_t cycles = 0;          // load cycles finished, whatever their outcome
    uint64_t reads = 0;           // preset files the cycles set out to read
    bool requestPending = false;  // a reload asked for is not yet served by a finished cycle
    uint32_t generation = 0;      // of the current layout
    bool running = false;
    int liveWatchers = 0;         // threads that have not yet finished, detached ones included
    int detached = 0;             // watchers that a timed-out stop left to end by themselves
  };
  Progress progress();
  // Waits until `done` holds for the progress or the time is up; answers the last check.
  bool waitFor(const std::function<bool(const Progress&)>& done,
               std::chrono::milliseconds timeout);
  // Called on the watcher thread wherever its file work checks for a stop: between chunks of
  // every read, every few thousand tags of every scan. Lets tests follow, slow down or hold it.
  void setReadHook(std::function<void()> hook);

 private:
  void watcherMain(uint64_t run);
  void loadCycle(uint64_t run);
  bool ended(uint64_t run) const;  // with the mutex held
  // True once a document cut off before its end has stayed the same long enough to be taken as
  // it stands rather than as a file still being written.
  bool cutOffSettled(const std::string& path, int64_t writeTime, size_t size);
  Progress progressLocked() const;

  std::mutex mutex;
  std::condition_variable wake;
  fx::WatcherThread watcher;
  bool running = false;
  bool stopRequested = false;
  bool started = false;
  std::shared_ptr<const fx::SliceSet> current;
  std::string presetPath;
  bool reloadRequested = false;
  uint32_t generationCounter = 1;
  std::string lastLoadedPath;
  int64_t lastLoadedTime = -1;
  PreferencesMemo memo;  // touched only inside a cycle, and only one cycle runs at a time
  struct CutOff {        // the last cut-off document seen; touched only inside a cycle
    std::string path;
    int64_t writeTime = 0;
    size_t size = 0;
    std::chrono::steady_clock::time_point seen;
    bool valid = false;
  } cutOff;

  // Each watcher serves one run; a stopped or superseded run's watcher cancels its file work
  // and ends. The atomic copy lets that be checked between chunks without the mutex.
  uint64_t lastRun = 0;
  std::atomic<uint64_t> activeRun{0};
  // A detached watcher may still be inside a cycle when the next one starts; they take turns.
  bool cycleBusy = false;
  uint64_t requestSerial = 0;
  uint64_t servedSerial = 0;
  uint64_t cycles = 0;
  uint64_t reads = 0;
  int liveWatchers = 0;
  int detachedWatchers = 0;
  std::function<void()> readHook;
};
