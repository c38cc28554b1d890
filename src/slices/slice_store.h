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

#include "slices/folder_watch.h"
#include "slices/preset_location.h"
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
  // seconds is dropped with its layout.
  void setPresetPath(const std::string& path);
  // Reads the file of this path again at once (a path not followed yet is taken up).
  void requestReload(const std::string& path);
  // The layout published for this path; the empty set with generation 0 until its first load
  // has finished. Generations are unique within the store, so a set is known by its generation.
  std::shared_ptr<const fx::SliceSet> snapshot(const std::string& path);
  void stop();

  // Stores of their own are for tests; destroying one stops it and waits for its watchers.
  SliceStore();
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
    int detached = 0;             // watchers that a timed-out stop left to end by themselves
    size_t paths = 0;             // preset paths followed, each with its layout
    uint64_t wakeups = 0;         // times a watcher woke from its wait, for whatever reason
    uint64_t notifiedCycles = 0;  // cycles started by a change notification
    size_t watchedFolders = 0;    // folders whose changes wake the watcher now
  };
  Progress progress();
  // Waits until `done` holds for the progress or the time is up; answers the last check.
  bool waitFor(const std::function<bool(const Progress&)>& done,
               std::chrono::milliseconds timeout);
  // Called on the watcher thread wherever its file work checks for a stop: between chunks of
  // every read, every few thousand tags of every scan. Lets tests follow, slow down or hold it.
  void setReadHook(std::function<void()> hook);
  // Asked before a watcher thread is created; false makes the creation fail as the system may.
  void setStartHook(std::function<bool()> hook);
  // How long a path nobody names stays followed (a few seconds unless a test shortens it).
  void setUnusedLimit(std::chrono::milliseconds limit);
  // The time between two cycles when nothing wakes the watcher (a second unless a test or a
  // benchmark lengthens it to tell the cycles a notification started from the others).
  void setIdleWait(std::chrono::milliseconds wait);
  // False: the watchers started from now on only poll, as where no notifications are given.
  void setNotifications(bool on);
  // The documents folder the empty path is looked up in; empty (the default) is the user's.
  void setDocumentsFolder(const std::string& folder);

 private:
  using Clock = std::chrono::steady_clock;

  // One followed path. The first group is shared with the render threads under the mutex; the
  // rest belongs to the load cycle in progress (only one runs at a time, and only a cycle drops
  // a path, so a cycle may use its paths without the mutex).
  struct Followed {
    std::shared_ptr<const fx::SliceSet> current;
    bool named = true;            // an instance named the path since the last cycle looked
    bool reloadRequested = true;  // a new path is loaded at once

    Clock::time_point lastNamed;
    bool loaded = false;          // a load has finished: the next one publishes only a change
    std::string lastLoadedPath;
    int64_t lastLoadedTime = -1;
    PreferencesMemo memo;
    struct CutOff {               // the last cut-off document seen
      std::string path;
      int64_t writeTime = 0;
      size_t size = 0;
      Clock::time_point seen;
      bool valid = false;
    } cutOff;
    struct Refused {              // a whole, steady file that could not be used
      std::string path;
      fx::FileStamp stamp;
      bool valid = false;
    } refused;
  };

  void watcherMain(uint64_t run);
  // Sleeps until the next cycle is due: asked for, stopped, a change in a watched folder has
  // settled, or the idle wait is over. False when the run has ended.
  bool waitForWork(uint64_t run, fx::FolderWatch* folders);
  // The folders that can hold the files of the followed paths.
  std::vector<std::string> foldersToWatch();
  void wakeWatcher();  // with the mutex held
  void loadCycle(uint64_t run);
  // Loads one path; false when the cycle was stopped on the way.
  bool loadPath(Followed& followed, const std::string& path, bool reload, uint64_t run,
                const std::string& docs, const fx::CancelCheck& checkpoint);
  bool ended(uint64_t run) const;  // with the mutex held
  Followed& follow(const std::string& path);  // with the mutex held
  // True once a document cut off before its end has stayed the same long enough to be taken as
  // it stands rather than as a file still being written.
  static bool cutOffSettled(Followed::CutOff& cutOff, const std::string& path, int64_t writeTime,
                            size_t size);
  Progress progressLocked() const;

  std::mutex mutex;
  std::condition_variable wake;
  fx::WatcherThread watcher;
  bool running = false;
  bool stopRequested = false;
  bool started = false;
  std::shared_ptr<const fx::SliceSet> empty;  // shown for a path until its first load
  std::map<std::string, Followed, std::less<>> followed;
  bool reloadRequested = false;  // some path waits for a load
  uint32_t generationCounter = 1;
  std::chrono::milliseconds unusedLimit{5000};
  std::chrono::milliseconds idleWait{1000};
  bool notifications = true;
  std::string documents;
  // The running watcher's notifications, owned by its thread; set and cleared under the mutex,
  // so that a request can signal it.
  fx::FolderWatch* folderWatch = nullptr;
  uint64_t wakeups = 0;
  uint64_t notifiedCycles = 0;
  size_t watchedFolders = 0;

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
  std::function<bool()> startHook;
};
