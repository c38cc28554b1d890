#include "slices/slice_store.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "slices/advanced_output.h"
#include "slices/files.h"

namespace {

constexpr std::chrono::seconds kStopWait{3};
// How long a cut-off document must stay unchanged before it is shown as it stands.
constexpr std::chrono::milliseconds kCutOffSettle{500};
// After a change notification the cycle waits for the folders to be quiet this long, so that a
// save in several writes, or by a temporary file renamed over the old one, is read once, whole...
constexpr std::chrono::milliseconds kChangeSettle{40};
// ...but no longer than this after the first change, should they never be quiet.
constexpr std::chrono::milliseconds kChangeSettleMost{200};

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
  return lock.owns_lock() && !started && liveWatchers == 0;
}

SliceStore::SliceStore() : empty(std::make_shared<const fx::SliceSet>()) {}

SliceStore::~SliceStore() {
  stop();
  // A watcher left running by a timed-out stop still uses this store; its file work is
  // cancelled, so it ends soon.
  std::unique_lock<std::mutex> lock(mutex);
  wake.wait(lock, [&] { return liveWatchers == 0; });
}

bool SliceStore::ended(uint64_t run) const {
  return stopRequested || run != activeRun.load(std::memory_order_relaxed);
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
    created = (!startHook || startHook()) && watcher.start([this, run] { watcherMain(run); });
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
    it->second.named = true;
    return it->second;
  }
  Followed& added = followed[path];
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
  return it != followed.end() ? it->second.current : empty;
}

void SliceStore::stop() {
  const Clock::time_point deadline = Clock::now() + kStopWait;
  std::unique_lock<std::mutex> lock(mutex);
  if (!started) return;
  stopRequested = true;
  activeRun.store(0);
  wakeWatcher();
  if (running) wake.wait_until(lock, deadline, [&] { return !running; });
  const bool finished = !running;
  if (!finished) ++detachedWatchers;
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
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (notifications) {
      try {
        folders = std::make_unique<fx::FolderWatch>();
      } catch (...) {
        // Without notifications the watcher polls, as it always could.
      }
      if (folders && !folders->usable()) folders.reset();
      folderWatch = folders.get();
    }
  }
  for (bool first = true;; first = false) {
    if (!first && !waitForWork(run, folders.get())) break;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (ended(run)) break;
    }
    try {
      loadCycle(run);
    } catch (...) {
      // The cycle is abandoned; the store is as it was and the next cycle runs normally.
    }
    if (folders) {
      // Folders that appeared since the last cycle are watched from now on.
      try {
        const size_t watched = folders->watch(foldersToWatch());
        std::lock_guard<std::mutex> lock(mutex);
        if (run == lastRun) watchedFolders = watched;
        wake.notify_all();
      } catch (...) {
        // The folders stay as they were; the poll still follows every file.
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (folderWatch == folders.get()) folderWatch = nullptr;
  }
  folders.reset();
  std::lock_guard<std::mutex> lock(mutex);
  // A newer watcher may exist already; `running` is then its flag.
  if (run == lastRun) {
    running = false;
    watchedFolders = 0;
  }
  --liveWatchers;
  wake.notify_all();
}

bool SliceStore::waitForWork(uint64_t run, fx::FolderWatch* folders) {
  std::unique_lock<std::mutex> lock(mutex);
  const Clock::time_point due = Clock::now() + idleWait;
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
  std::string docs;
  {
    std::lock_guard<std::mutex> lock(mutex);
    paths.reserve(followed.size());
    for (const auto& entry : followed) paths.push_back(entry.first);
    docs = documents;
  }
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

void SliceStore::loadCycle(uint64_t run) {
  struct Work {
    Followed* followed;
    const std::string* path;
    bool reload;
  };
  std::vector<Work> work;
  // Layouts of paths nobody names any more, freed once the lock is let go.
  std::vector<std::shared_ptr<const fx::SliceSet>> dropped;
  uint64_t serial = 0;
  std::function<void()> hook;
  std::string docs;
  {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, [&] { return !cycleBusy || ended(run); });
    if (ended(run)) return;
    work.reserve(followed.size());
    dropped.reserve(followed.size());
    hook = readHook;
    docs = documents;
    // Nothing below throws until the cycle's end is in place.
    const Clock::time_point now = Clock::now();
    for (auto it = followed.begin(); it != followed.end();) {
      Followed& f = it->second;
      if (f.named) {
        f.named = false;
        f.lastNamed = now;
      } else if (now - f.lastNamed >= unusedLimit) {
        dropped.push_back(std::move(f.current));
        it = followed.erase(it);
        continue;
      }
      work.push_back({&f, &it->first, f.reloadRequested});
      f.reloadRequested = false;
      ++it;
    }
    reloadRequested = false;
    serial = requestSerial;
    cycleBusy = true;
  }
  dropped.clear();

  // Ends the cycle on every way out. A cancelled cycle gives the reload requests of the paths it
  // did not finish back to whichever watcher runs next.
  struct CycleEnd {
    SliceStore& store;
    const std::vector<Work>& work;
    uint64_t serial;
    size_t next = 0;
    bool cancelled = false;
    ~CycleEnd() {
      std::lock_guard<std::mutex> lock(store.mutex);
      store.cycleBusy = false;
      ++store.cycles;
      if (cancelled) {
        for (size_t i = next; i < work.size(); ++i) {
          if (!work[i].reload) continue;
          work[i].followed->reloadRequested = true;
          store.reloadRequested = true;
        }
      } else if (store.servedSerial < serial) {
        store.servedSerial = serial;
      }
      store.wake.notify_all();
    }
  } end{*this, work, serial};

  // Asked between chunks of a read and every few thousand tags of a scan, so a stopped watcher
  // lets go within moments.
  const fx::CancelCheck checkpoint = [&] {
    if (hook) hook();
    return activeRun.load(std::memory_order_relaxed) != run;
  };
  for (; end.next < work.size(); ++end.next) {
    const Work& w = work[end.next];
    if (!loadPath(*w.followed, *w.path, w.reload, run, docs, checkpoint)) {
      end.cancelled = true;
      return;
    }
  }
}

bool SliceStore::loadPath(Followed& f, const std::string& path, bool reload, uint64_t run,
                          const std::string& docs, const fx::CancelCheck& checkpoint) {
  const auto stopping = [this, run] { return activeRun.load(std::memory_order_relaxed) != run; };
  if (stopping()) return false;
  const PresetChoice choice = docs.empty() || !path.empty()
                                  ? locatePreset(path, f.memo, checkpoint)
                                  : locatePresetIn(docs, path, f.memo, checkpoint);
  if (stopping()) return false;
  const bool hasFile = !choice.path.empty() && choice.writeTime != 0;
  // A document held back as cut off is looked at again even when its write time stayed.
  const bool deferred = f.cutOff.valid && f.cutOff.path == choice.path;
  if (!reload && !deferred && f.loaded && choice.path == f.lastLoadedPath &&
      choice.writeTime == f.lastLoadedTime) {
    return true;
  }
  fx::FileStamp stamp;
  if (hasFile) {
    stamp = fx::fileStamp(choice.path);
    // A file refused as it stands costs nothing more until it changes or a reload asks.
    if (!reload && f.refused.valid && f.refused.path == choice.path && f.refused.stamp == stamp) {
      return true;
    }
    std::lock_guard<std::mutex> lock(mutex);
    ++reads;
  }

  std::shared_ptr<fx::SliceSet> next = std::make_shared<fx::SliceSet>();
  if (hasFile) {
    std::string text;
    bool complete = false;
    const bool ok = fx::readWholeFile(choice.path, fx::kPresetReadLimit, text, checkpoint) &&
                    fx::readAdvancedOutput(std::string_view(text), *next, checkpoint, complete);
    if (stopping()) return false;
    if (!ok) {
      // The old layout stays. A file that changed meanwhile is tried again next cycle; one that
      // stayed as it was is refused until it changes.
      f.refused.valid = fx::fileStamp(choice.path) == stamp;
      f.refused.path = choice.path;
      f.refused.stamp = stamp;
      return true;
    }
    f.refused.valid = false;
    // A host saving in pieces is caught between two of them: no layout of half a file. One
    // that stays cut off is shown as it stands at a later cycle.
    if (!complete && !cutOffSettled(f.cutOff, choice.path, choice.writeTime, text.size())) {
      return true;
    }
    f.cutOff.valid = false;
    next->sourcePath = choice.path;
  }

  // Declared before the lock so that the layout it replaces is freed after unlocking: a large
  // one takes a while, and the render threads wait on this lock.
  std::shared_ptr<const fx::SliceSet> replaced;
  std::lock_guard<std::mutex> lock(mutex);
  f.lastLoadedPath = choice.path;
  f.lastLoadedTime = choice.writeTime;
  // The first load of a path is published even when empty, so that its instances can tell a
  // path without a file from one not loaded yet.
  const bool first = !f.loaded;
  f.loaded = true;
  if (!first && fx::sameLayout(*next, *f.current)) return true;
  next->generation = ++generationCounter;
  replaced = std::move(f.current);
  f.current = std::move(next);
  return true;
}

bool SliceStore::cutOffSettled(Followed::CutOff& cutOff, const std::string& path,
                               int64_t writeTime, size_t size) {
  const Clock::time_point now = Clock::now();
  if (cutOff.valid && cutOff.path == path && cutOff.writeTime == writeTime && cutOff.size == size) {
    return now - cutOff.seen >= kCutOffSettle;
  }
  cutOff.path = path;
  cutOff.writeTime = writeTime;
  cutOff.size = size;
  cutOff.seen = now;
  cutOff.valid = true;
  return false;
}

SliceStore::Progress SliceStore::progressLocked() const {
  Progress p;
  p.cycles = cycles;
  p.reads = reads;
  p.requestPending = servedSerial < requestSerial;
  p.generation = generationCounter > 1 ? generationCounter : 0;
  p.running = running;
  p.liveWatchers = liveWatchers;
  p.detached = detachedWatchers;
  p.paths = followed.size();
  p.wakeups = wakeups;
  p.notifiedCycles = notifiedCycles;
  p.watchedFolders = watchedFolders;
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

void SliceStore::setReadHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mutex);
  readHook = std::move(hook);
}

void SliceStore::setStartHook(std::function<bool()> hook) {
  std::lock_guard<std::mutex> lock(mutex);
  startHook = std::move(hook);
}

void SliceStore::setUnusedLimit(std::chrono::milliseconds limit) {
  std::lock_guard<std::mutex> lock(mutex);
  unusedLimit = limit;
}

void SliceStore::setIdleWait(std::chrono::milliseconds wait) {
  std::lock_guard<std::mutex> lock(mutex);
  idleWait = wait;
}

void SliceStore::setNotifications(bool on) {
  std::lock_guard<std::mutex> lock(mutex);
  notifications = on;
}

void SliceStore::setDocumentsFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex);
  documents = folder;
}
