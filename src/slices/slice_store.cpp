#include "slices/slice_store.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "slices/files.h"
#include "slices/preset_location.h"

namespace {

// After a change notification the cycle waits for the folders to be quiet this long, so that a
// save in several writes, or by a temporary file renamed over the old one, is read once, whole...
constexpr std::chrono::milliseconds kChangeSettle{40};
// ...but no longer than this after the first change, should they never be quiet.
constexpr std::chrono::milliseconds kChangeSettleMost{200};
// How often a slow path is visited: the first wait, doubled at each overrun up to the last.
constexpr std::chrono::milliseconds kSlowVisitFirst{1000};
constexpr std::chrono::milliseconds kSlowVisitMost{16000};

int64_t ticks(std::chrono::steady_clock::time_point t) { return t.time_since_epoch().count(); }

// The process-wide store. When the library is unloaded or the process ends, it is freed only if
// no watcher thread is alive (the host de-initialised first, which stopped it): a watcher that
// still runs uses the store, and waiting for it there could hang the host.
struct ProcessStore {
  SliceStore* const store = new SliceStore();
  ~ProcessStore() {
    if (store->quiescent()) delete store;
  }
};

}  // namespace

SliceStore& SliceStore::instance() {
  static ProcessStore holder;
  return *holder.store;
}

bool SliceStore::quiescent() {
  // At process exit the system may have ended a thread that held the lock; waiting for it would
  // hang the exit, and a store left alone costs nothing then.
  std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
  return lock.owns_lock() && !started && liveWatchers == 0 && liveWorkers == 0;
}

SliceStore::SliceStore() : SliceStore(Options()) {}

SliceStore::SliceStore(Options settings)
    : empty(std::make_shared<const fx::SliceSet>()),
      options(std::move(settings)),
      loadSettings{options.documents, options.cutOffSettle, options.missingGrace,
                   options.stampCheck ? options.stampCheck : StampCheck(fx::fileStamp)} {}

SliceStore::~SliceStore() {
  stop();
  // A watcher left running by a timed-out stop still uses this store; its file work is
  // cancelled, so it ends soon.
  std::unique_lock<std::mutex> lock(mutex);
  wake.wait(lock, [&] { return liveWatchers == 0 && liveWorkers == 0; });
}

bool SliceStore::ended(uint64_t run) const {
  return stopRequested || run != activeRun.load(std::memory_order_relaxed);
}

bool SliceStore::stuck(const Followed& f, Clock::time_point now) const {
  const int64_t sign = f.lastSign.load();
  return f.busy && sign <= now.time_since_epoch().count() && now.time_since_epoch().count() - sign >
                        std::chrono::duration_cast<Clock::duration>(options.stuckAfter).count();
}

void SliceStore::ensureStarted() {
  std::lock_guard<std::mutex> lock(mutex);
  if (started) return;
  stopRequested = false;
  started = true;
  watcher.detach();
  const uint64_t run = ++lastRun;
  activeRun.store(run);
  ++liveWatchers;
  bool created = false;
  try {
    created = (!options.startHook || options.startHook()) && watcher.start([this, run] { watcherMain(run); });
  } catch (...) {
    created = false;
  }
  // Set either way: a watcher that a timed-out stop left behind may still be alive, but it is
  // not this run's, and no stop should wait for it again.
  running = created;
  if (!created) --liveWatchers;
}

SliceStore::Followed& SliceStore::follow(const std::string& path) {
  const auto it = followed.find(path);
  if (it != followed.end()) {
    it->second->named = true;
    return *it->second;
  }
  auto made = std::make_shared<Followed>();
  Followed& added = *made;
  followed.emplace(path, std::move(made));
  added.current = empty;
  reloadRequested = true;
  ++requestSerial;
  wakeWatcher();
  return added;
}

void SliceStore::setPresetPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex);
  follow(path);
}

void SliceStore::requestReload(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex);
  follow(path).reloadRequested = true;
  reloadRequested = true;
  ++requestSerial;
  wakeWatcher();
}

std::shared_ptr<const fx::SliceSet> SliceStore::snapshot(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex);
  const auto it = followed.find(path);
  return it != followed.end() ? it->second->current : empty;
}

void SliceStore::stop() {
  std::unique_lock<std::mutex> lock(mutex);
  const Clock::time_point deadline = Clock::now() + options.stopWait;
  if (!started) return;
  stopRequested = true;
  activeRun.store(0);
  wakeWatcher();
  const uint64_t run = lastRun;
  // The workers of this run, but for those stuck in a system call: nothing waits for those.
  const auto workersGoing = [&](bool countStuck) {
    const Clock::time_point now = Clock::now();
    int going = 0;
    for (const auto& entry : followed) {
      const Followed& f = *entry.second;
      if (f.hasWorker && f.workerRun == run && (countStuck || !stuck(f, now))) ++going;
    }
    return going;
  };
  while ((running || workersGoing(false) > 0) && Clock::now() < deadline) {
    // Woken by every end of a thread; the step lets a worker become stuck meanwhile.
    wake.wait_until(lock, std::min(deadline, Clock::now() + options.stuckAfter));
  }
  const bool finished = !running;
  if (!finished) ++detachedWatchers;
  detachedWatchers += workersGoing(true);
  fx::WatcherThread thread = std::move(watcher);
  lock.unlock();
  bool joined = false;
  if (finished) {
    // The thread has done its last work; it only has to exit. Its own reference to the library
    // keeps it safe should the wait still give up.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    joined = thread.join(std::max(left, std::chrono::milliseconds(100)));
  } else {
    thread.detach();
  }
  lock.lock();
  if (finished && !joined) ++detachedWatchers;
  started = false;
}

void SliceStore::wakeWatcher() {
  wake.notify_all();
  if (folderWatch != nullptr) folderWatch->signal();
}

void SliceStore::watcherMain(uint64_t run) {
  // Made and closed on this thread, so that nothing of it outlives the watcher.
  std::unique_ptr<fx::FolderWatch> folders;
  // The way out, however the loop ends: no pointer to the folder watch may outlive it, and the
  // store must learn that this watcher is gone.
  struct Exit {
    SliceStore& store;
    uint64_t run;
    std::unique_ptr<fx::FolderWatch>& folders;
    ~Exit() {
      {
        std::lock_guard<std::mutex> lock(store.mutex);
        if (store.folderWatch == folders.get()) store.folderWatch = nullptr;
      }
      folders.reset();
      std::lock_guard<std::mutex> lock(store.mutex);
      // A newer watcher may exist already; `running` is then its flag.
      if (run == store.lastRun) {
        store.running = false;
        store.watchedFolders = 0;
      }
      --store.liveWatchers;
      store.wake.notify_all();
    }
  } exit{*this, run, folders};
  CycleNews news;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (options.notifications) {
      try {
        folders = std::make_unique<fx::FolderWatch>();
        if (options.removableCheck) folders->setRemovableCheck(options.removableCheck);
      } catch (...) {
        // Without notifications the watcher polls, as it always could.
        folders.reset();
      }
      if (folders && !folders->usable()) folders.reset();
      folderWatch = folders.get();
    }
  }
  for (bool wait = false;; wait = true) {
    try {
      if (wait && !waitForWork(run, folders.get(), news.recheck)) break;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (ended(run)) break;
      }
      news.recheck = Clock::time_point::max();
      FolderNews& told = news.folders;
      if (folders) told.anyChanged = folders->takeChanged(told.changedFolders) || told.anyChanged;
      loadCycle(run, news);
      told.changedFolders.clear();
      told.anyChanged = false;
    } catch (...) {
      // The cycle (or the wait) is abandoned; the store is as it was and the next cycle runs
      // normally.
    }
    if (folders) {
      // Folders that appeared since the last cycle are watched from now on; a file may have
      // come into one before its watch began, so the next cycle follows at once.
      try {
        const uint64_t added = folders->additions();
        const std::vector<std::string> wanted = foldersToWatch();
        const size_t watched = folders->watch(wanted);
        news.folders.watching = true;
        news.folders.unwatched.clear();
        for (const std::string& folder : wanted) {
          if (!folders->watching(folder)) news.folders.unwatched.push_back(folder);
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (run == lastRun) watchedFolders = watched;
        ++watchRounds;
        if (wait && folders->additions() != added) news.recheck = Clock::time_point::min();
        wake.notify_all();
      } catch (...) {
        // The folders stay as they were; the poll still follows every file.
      }
    }
  }
}

bool SliceStore::waitForWork(uint64_t run, fx::FolderWatch* folders, Clock::time_point recheck) {
  std::unique_lock<std::mutex> lock(mutex);
  if (options.waitHook) options.waitHook();
  const Clock::time_point due = std::min(recheck, Clock::now() + options.idleWait);
  if (folders == nullptr) {
    wake.wait_until(lock, due, [&] { return reloadRequested || ended(run); });
    ++wakeups;
    return !ended(run);
  }
  bool changed = false;
  Clock::time_point firstChange;
  Clock::time_point lastChange;
  for (;;) {
    // A request made after this check signals the folder watch, which the wait below sees.
    if (reloadRequested || ended(run)) break;
    const Clock::time_point now = Clock::now();
    const Clock::time_point until =
        changed ? std::min(lastChange + kChangeSettle, firstChange + kChangeSettleMost) : due;
    if (now >= until) break;
    lock.unlock();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    const fx::FolderWatch::Woken woken = folders->wait(left);
    lock.lock();
    ++wakeups;
    if (woken == fx::FolderWatch::Woken::change) {
      lastChange = Clock::now();
      if (!changed) firstChange = lastChange;
      changed = true;
    }
  }
  if (changed && !ended(run)) ++notifiedCycles;
  return !ended(run);
}

std::vector<std::string> SliceStore::foldersToWatch() {
  std::vector<std::string> paths;
  {
    std::lock_guard<std::mutex> lock(mutex);
    paths.reserve(followed.size());
    for (const auto& entry : followed) {
      // A slow path's folder may sit on a share that blocks every call to it.
      if (!entry.second->slow) paths.push_back(entry.first);
    }
  }
  const std::string& docs = options.documents;
  std::vector<std::string> folders;
  for (const std::string& path : paths) {
    if (path.empty()) {
      for (std::string& folder : hostFolders(docs.empty() ? fx::documentsFolder() : docs)) {
        folders.push_back(std::move(folder));
      }
    } else {
      folders.push_back(fx::parentFolder(path));
    }
  }
  return folders;
}

void SliceStore::loadCycle(uint64_t run, CycleNews& news) {
  struct Dispatched {
    std::shared_ptr<Followed> followed;
    const std::string* path;
    bool needsWorker;
  };
  std::vector<Dispatched> work;
  // Layouts of paths nobody names any more, freed once the lock is let go.
  std::vector<std::shared_ptr<const fx::SliceSet>> dropped;
  std::unique_lock<std::mutex> lock(mutex);
  if (ended(run)) return;
  work.reserve(followed.size());
  dropped.reserve(followed.size());
  bool allServed = true;
  const uint64_t serial = requestSerial;
  const Clock::time_point now = Clock::now();
  for (auto it = followed.begin(); it != followed.end();) {
    Followed& f = *it->second;
    const bool atWork = f.busy || f.jobPending;
    if (f.named) {
      f.named = false;
      f.lastNamed = now;
    } else if (now - f.lastNamed >= options.unusedLimit && !atWork &&
               (f.current == empty || f.current.use_count() == 1)) {
      // Kept while an instance still holds its layout: one that names it again (a layer shown
      // again, a new instance) must not fall back to nothing until its load.
      f.dropped = true;
      dropped.push_back(std::move(f.current));
      it = followed.erase(it);
      continue;
    }
    if (atWork || (f.hasWorker && f.workerRun != run)) {
      // Still at work, maybe for a stopped run: taken up again once it is done.
      if (f.reloadRequested) allServed = false;
      ++it;
      continue;
    }
    if (f.slow && now < f.nextVisit && !f.reloadRequested) {
      ++it;
      continue;
    }
    f.jobPending = true;
    f.jobReload = f.reloadRequested;
    f.reloadRequested = false;
    f.jobNews = news.folders;
    f.recheck = Clock::time_point::max();
    work.push_back({it->second, &it->first, !f.hasWorker});
    if (!f.hasWorker) {
      f.hasWorker = true;
      f.workerRun = run;
      ++liveWorkers;
    }
    ++it;
  }
  reloadRequested = false;
  wake.notify_all();
  lock.unlock();
  dropped.clear();

  for (Dispatched& d : work) {
    if (!d.needsWorker) continue;
    bool created = false;
    try {
      fx::WatcherThread thread;
      created = thread.start([this, run, f = d.followed, path = *d.path] { workerMain(run, f, path); });
    } catch (...) {
      created = false;
    }
    if (created) continue;
    // Without a thread of its own the path's work is done here, as it always could be.
    lock.lock();
    d.followed->hasWorker = false;
    --liveWorkers;
    if (d.followed->jobPending) runJob(lock, run, *d.followed, *d.path);
    lock.unlock();
  }

  // The loads are waited for while they go on; one stuck in a system call holds up neither
  // this cycle nor the next, and is then visited less often.
  lock.lock();
  const auto going = [&] {
    if (ended(run)) return false;
    const Clock::time_point at = Clock::now();
    for (const Dispatched& d : work) {
      const Followed& f = *d.followed;
      if (!f.dropped && (f.jobPending || f.busy) && !stuck(f, at)) return true;
    }
    return false;
  };
  while (going()) wake.wait_until(lock, Clock::now() + options.stuckAfter);
  for (const Dispatched& d : work) {
    Followed& f = *d.followed;
    if (f.jobPending || f.busy) {
      allServed = false;
      f.late = true;
      f.slow = true;
    }
  }
  for (const auto& entry : followed) news.recheck = std::min(news.recheck, entry.second->recheck);
  ++cycles;
  if (allServed && !ended(run) && servedSerial < serial) servedSerial = serial;
  wake.notify_all();
}

void SliceStore::workerMain(uint64_t run, std::shared_ptr<Followed> f, std::string path) {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [&] { return f->jobPending || f->dropped || ended(run); });
    if (f->dropped || ended(run)) break;
    try {
      runJob(lock, run, *f, path);
    } catch (...) {
      // The job is abandoned; the path is loaded again at a later cycle.
    }
  }
  if (f->workerRun == run) f->hasWorker = false;
  // A job still pending is handed back, for the next run's watcher to take up at once.
  if (f->jobPending) {
    f->jobPending = false;
    if (f->jobReload) f->reloadRequested = true;
  }
  if (!f->dropped && f->reloadRequested) {
    reloadRequested = true;
    wakeWatcher();
  }
  --liveWorkers;
  wake.notify_all();
}

void SliceStore::runJob(std::unique_lock<std::mutex>& lock, uint64_t run, Followed& f,
                        const std::string& path) {
  f.jobPending = false;
  f.busy = true;
  f.lastSign.store(ticks(Clock::now()));
  const bool reload = f.jobReload;
  FolderNews news;
  std::swap(news, f.jobNews);
  // Only this job replaces the layout, and a path at work is not dropped: it stays while the
  // lock is let go.
  const fx::SliceSet& shown = *f.current;
  lock.unlock();
  PathLoad::Outcome outcome;
  // Publishes what the load found and ends the job on every way out, also when the load throws.
  struct JobEnd {
    SliceStore& store;
    std::unique_lock<std::mutex>& lock;
    Followed& f;
    bool reload;
    PathLoad::Outcome& outcome;
    ~JobEnd() {
      // The layout it replaces is freed once the lock is let go: freeing a large one takes a
      // while, and the render threads wait on this lock.
      std::shared_ptr<const fx::SliceSet> replaced;
      if (!lock.owns_lock()) lock.lock();
      if (outcome.layout) {
        outcome.layout->generation = ++store.generationCounter;
        replaced = std::move(f.current);
        f.current = std::move(outcome.layout);
      }
      const PathLoad::Counts& counts = outcome.counts;
      store.reads += counts.reads;
      store.confirmReads += counts.confirmReads;
      store.heldBack += counts.heldBack;
      store.missingHeld += counts.missingHeld;
      store.presetListings += counts.presetListings;
      f.busy = false;
      f.recheck = outcome.recheck;
      // A cancelled load gives its reload request back to whichever watcher runs next.
      if (!outcome.finished && reload) {
        f.reloadRequested = true;
        store.reloadRequested = true;
      }
      const Clock::time_point now = Clock::now();
      if (f.late) {
        // The cycle that asked for it has ended: the watcher looks again now that it is done.
        f.late = false;
        f.backOff = std::min(f.backOff == std::chrono::milliseconds(0) ? kSlowVisitFirst : f.backOff * 2,
                             kSlowVisitMost);
        f.nextVisit = now + f.backOff;
        store.reloadRequested = true;
        store.wakeWatcher();
      } else {
        f.slow = false;
        f.backOff = std::chrono::milliseconds(0);
      }
      store.wake.notify_all();
      if (replaced) {
        lock.unlock();
        replaced.reset();
        lock.lock();
      }
    }
  } end{*this, lock, f, reload, outcome};
  PathLoad::Calls calls;
  const std::function<void()>& hook = options.readHook;
  calls.checkpoint = [this, &f, &hook, run] {
    if (f.lastSign.load() != std::numeric_limits<int64_t>::max()) f.lastSign.store(ticks(Clock::now()));
    if (hook) hook();
    return activeRun.load(std::memory_order_relaxed) != run;
  };
  calls.stopping = [this, run] { return activeRun.load(std::memory_order_relaxed) != run; };
  calls.filesDone = [&f] { f.lastSign.store(std::numeric_limits<int64_t>::max()); };
  if (options.fileHook) options.fileHook(path);
  f.lastSign.store(ticks(Clock::now()));
  f.load.run(path, reload, news, shown, loadSettings, calls, outcome);
}

SliceStore::Progress SliceStore::progressLocked() const {
  Progress p;
  p.cycles = cycles;
  p.reads = reads;
  p.requestPending = servedSerial < requestSerial;
  p.generation = generationCounter > 1 ? generationCounter : 0;
  p.running = running;
  p.liveWatchers = liveWatchers;
  p.liveWorkers = liveWorkers;
  for (const auto& entry : followed) p.slowPaths += entry.second->slow ? 1 : 0;
  p.detached = detachedWatchers;
  p.paths = followed.size();
  p.wakeups = wakeups;
  p.notifiedCycles = notifiedCycles;
  p.watchedFolders = watchedFolders;
  p.watchRounds = watchRounds;
  p.confirmReads = confirmReads;
  p.heldBack = heldBack;
  p.missingHeld = missingHeld;
  p.presetListings = presetListings;
  return p;
}

SliceStore::Progress SliceStore::progress() {
  std::lock_guard<std::mutex> lock(mutex);
  return progressLocked();
}

bool SliceStore::waitFor(const std::function<bool(const Progress&)>& done,
                         std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex);
  return wake.wait_until(lock, Clock::now() + timeout, [&] { return done(progressLocked()); });
}
