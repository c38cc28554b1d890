// The process's slice layouts, one per preset path in use, and the watcher thread that keeps each
// in step with its Advanced Output file. Render threads only exchange small messages with it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "slices/files.h"
#include "slices/folder_watch.h"
#include "slices/path_load.h"
#include "slices/slice_set.h"
#include "slices/watcher_thread.h"

class SliceStore {
 public:
  // Created on first use. Freed when the library is unloaded or the process ends, but only when
  // no watcher thread is alive: no destructor may join or terminate a thread at that point.
  static SliceStore& instance();

  void ensureStarted();
  // Called every frame by each instance with its trimmed "Preset File" text (empty: the layout
  // the host is using). Keeps that path's layout followed; a path nobody has named for a few
  // seconds is dropped with its layout once no instance holds that layout any more.
  void setPresetPath(const std::string& path);
  // Reads the file of this path again at once (a path not followed yet is taken up).
  void requestReload(const std::string& path);
  // The layout published for this path; the empty set with generation 0 until its first load
  // has finished. Generations are unique within the store, so a set is known by its generation.
  std::shared_ptr<const fx::SliceSet> snapshot(const std::string& path);
  void stop();

  // The store's settings and the hooks through which tests and benchmarks follow, slow down or
  // hold its work; fixed for the store's life. The process's store uses the defaults.
  using StampCheck = std::function<fx::FileStamp(const std::string&)>;
  struct Options {
    // Called on the watcher thread wherever its file work checks for a stop: between chunks of
    // every read, every few thousand tags of every scan, every few hundred slices of a comparison
    // of layouts.
    std::function<void()> readHook;
    // Asked before a watcher thread is created; false makes the creation fail as the system may.
    std::function<bool()> startHook;
    // How long a path nobody names stays followed.
    std::chrono::milliseconds unusedLimit{5000};
    // The time between two cycles when nothing wakes the watcher (lengthened to tell the cycles
    // a notification started from the others).
    std::chrono::milliseconds idleWait{1000};
    // False: the watchers only poll, as where no notifications are given.
    bool notifications = true;
    // The documents folder the empty path is looked up in; empty is the user's.
    std::string documents;
    // How long stop waits for the watcher.
    std::chrono::milliseconds stopWait{3000};
    // How long a cut-off document must stay the same to be shown as it stands.
    std::chrono::milliseconds cutOffSettle{500};
    // How long a layout is kept while its file is missing.
    std::chrono::milliseconds missingGrace{1000};
    // A path's file work that shows no sign of going on for this long is taken as stuck in a
    // system call, as on an unreachable share: no cycle and no stop waits for it any longer.
    // Hooks that slow the work down call for a longer one.
    std::chrono::milliseconds stuckAfter{100};
    // Called on the watcher thread each time it begins to wait (and may throw there).
    std::function<void()> waitHook;
    // Called with the path before each look at a path's files, where a call to an unreachable
    // share would block.
    std::function<void(const std::string&)> fileHook;
    // Answers whether a folder lies on a removable drive, in place of the system.
    std::function<bool(const std::string&)> removableCheck;
    // Answers a file's stamp in place of the system, as a volume would whose stamp stays the
    // same over an edit (FAT's whole-second times and no change time, some network shares).
    StampCheck stampCheck;
  };

  // Stores of their own are for tests; destroying one stops it and waits for its watchers.
  SliceStore();
  explicit SliceStore(Options options);
  ~SliceStore();
  // Not started and no watcher thread alive: nothing runs that uses the store. False also when
  // the store's lock is taken, since at process exit its holder may have been killed.
  bool quiescent();
  SliceStore(const SliceStore&) = delete;
  SliceStore& operator=(const SliceStore&) = delete;

  // What the watchers have done so far, for tests to wait on.
  struct Progress {
    uint64_t cycles = 0;          // load cycles finished, whatever their outcome
    uint64_t reads = 0;           // preset files the cycles set out to read, over every path
    bool requestPending = false;  // a reload asked for is not yet served by a finished cycle
    uint32_t generation = 0;      // of the layout published last, whatever its path
    bool running = false;
    int liveWatchers = 0;         // threads that have not yet finished, detached ones included
    int liveWorkers = 0;          // threads doing one path's file work, likewise
    int detached = 0;             // threads that a stop left to end by themselves
    size_t paths = 0;             // preset paths followed, each with its layout
    size_t slowPaths = 0;         // paths whose file work overran and that are visited less often
    uint64_t wakeups = 0;         // times a watcher woke from its wait, for whatever reason
    uint64_t notifiedCycles = 0;  // cycles started by a change notification
    size_t watchedFolders = 0;    // folders whose changes wake the watcher now
    uint64_t watchRounds = 0;     // times the watched folders were brought up to date
    uint64_t confirmReads = 0;    // files read only to compare their bytes, their stamp the same
    uint64_t heldBack = 0;        // documents found cut off and held back as a save in progress
    uint64_t missingHeld = 0;     // times a layout was kept while its file was missing
    uint64_t presetListings = 0;  // listings of a presets folder for the newest-preset rule
  };
  Progress progress();
  // Waits until `done` holds for the progress or the time is up; answers the last check.
  bool waitFor(const std::function<bool(const Progress&)>& done,
               std::chrono::milliseconds timeout);
 private:
  using Clock = std::chrono::steady_clock;

  // What a cycle learns from the wait before it, and what it asks of the next wait.
  struct CycleNews {
    FolderNews folders;
    Clock::time_point recheck = Clock::time_point::max();  // a held-back path is due again
  };

  // One followed path. The first groups are shared under the mutex; the load belongs to whoever
  // runs the path's job (one at a time: its worker, or the watcher when no worker could be made).
  struct Followed {
    std::shared_ptr<const fx::SliceSet> current;
    bool named = true;            // an instance named the path since the last cycle looked
    bool reloadRequested = true;  // a new path is loaded at once
    Clock::time_point lastNamed;

    // The path's file work, done apart so that a slow path holds up nobody else.
    bool dropped = false;         // no longer followed: its worker ends
    bool hasWorker = false;       // a worker thread serves the path (maybe one of an ended run)
    uint64_t workerRun = 0;
    bool jobPending = false;      // a load is asked of the worker
    bool busy = false;            // a load is in progress
    bool jobReload = false;
    FolderNews jobNews;
    Clock::time_point recheck = Clock::time_point::max();
    bool slow = false;            // a load overran: visited with back-off, its folder not watched
    bool late = false;            // the cycle that asked for the load in progress gave up on it
    Clock::time_point nextVisit;
    std::chrono::milliseconds backOff{0};
    std::atomic<int64_t> lastSign{0};  // when the load in progress last showed it is not stuck

    PathLoad load;
  };

  void watcherMain(uint64_t run);
  // Sleeps until the next cycle is due: asked for, stopped, a change in a watched folder has
  // settled, a held-back path is due, or the idle wait is over. False when the run has ended.
  bool waitForWork(uint64_t run, fx::FolderWatch* folders, Clock::time_point recheck);
  // The folders that can hold the files of the followed paths, but for slow ones.
  std::vector<std::string> foldersToWatch();
  void wakeWatcher();  // with the mutex held
  // Hands each path not at work a load, waits for them a moment and counts the cycle.
  void loadCycle(uint64_t run, CycleNews& news);
  void workerMain(uint64_t run, std::shared_ptr<Followed> followed, std::string path);
  // Runs the pending job of a path; called with the lock held, which it lets go for the load
  // and takes once more to publish what the load found.
  void runJob(std::unique_lock<std::mutex>& lock, uint64_t run, Followed& followed,
              const std::string& path);
  bool ended(uint64_t run) const;  // with the mutex held
  // A load that has shown no sign of going on for a while is taken as stuck in a system call.
  bool stuck(const Followed& followed, Clock::time_point now) const;
  Followed& follow(const std::string& path);  // with the mutex held
  Progress progressLocked() const;

  std::mutex mutex;
  std::condition_variable wake;
  fx::WatcherThread watcher;
  bool running = false;
  bool stopRequested = false;
  bool started = false;
  std::shared_ptr<const fx::SliceSet> empty;  // shown for a path until its first load
  // Shared with the workers, which may outlive the path's entry.
  std::map<std::string, std::shared_ptr<Followed>, fx::PathLess> followed;
  bool reloadRequested = false;  // some path waits for a load
  uint32_t generationCounter = 1;
  // Read without the lock: nothing changes them after construction.
  const Options options;
  const PathLoad::Settings loadSettings;  // drawn from the options
  // The running watcher's notifications, owned by its thread; set and cleared under the mutex,
  // so that a request can signal it.
  fx::FolderWatch* folderWatch = nullptr;
  uint64_t wakeups = 0;
  uint64_t notifiedCycles = 0;
  size_t watchedFolders = 0;
  uint64_t watchRounds = 0;
  uint64_t confirmReads = 0;
  uint64_t heldBack = 0;
  uint64_t missingHeld = 0;
  uint64_t presetListings = 0;

  // Each watcher serves one run; a stopped or superseded run's watcher and workers cancel their
  // file work and end. The atomic copy lets that be checked between chunks without the mutex.
  uint64_t lastRun = 0;
  std::atomic<uint64_t> activeRun{0};
  uint64_t requestSerial = 0;
  uint64_t servedSerial = 0;
  uint64_t cycles = 0;
  uint64_t reads = 0;
  int liveWatchers = 0;
  int liveWorkers = 0;
  int detachedWatchers = 0;
};
