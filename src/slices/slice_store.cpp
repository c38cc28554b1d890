#include "slices/slice_store.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "slices/advanced_output.h"
#include "slices/files.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kIdleWait{1};
constexpr std::chrono::seconds kStopWait{3};
// How long a cut-off document must stay unchanged before it is shown as it stands.
constexpr std::chrono::milliseconds kCutOffSettle{500};

}  // namespace

namespace {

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
  std::lock_guard<std::mutex> lock(mutex);
  return !started && liveWatchers == 0;
}

SliceStore::SliceStore() : current(std::make_shared<const fx::SliceSet>()) {}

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
    created = watcher.start([this, run] { watcherMain(run); });
  } catch (...) {
    created = false;
  }
  if (created) {
    running = true;
  } else {
    --liveWatchers;
  }
}

void SliceStore::setPresetPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex);
  if (path == presetPath) return;
  presetPath = path;
  reloadRequested = true;
  ++requestSerial;
  wake.notify_all();
}

void SliceStore::requestReload() {
  std::lock_guard<std::mutex> lock(mutex);
  reloadRequested = true;
  ++requestSerial;
  wake.notify_all();
}

std::shared_ptr<const fx::SliceSet> SliceStore::snapshot() {
  std::lock_guard<std::mutex> lock(mutex);
  return current;
}

void SliceStore::stop() {
  const Clock::time_point deadline = Clock::now() + kStopWait;
  std::unique_lock<std::mutex> lock(mutex);
  if (!started) return;
  stopRequested = true;
  activeRun.store(0);
  wake.notify_all();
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

void SliceStore::watcherMain(uint64_t run) {
  for (bool first = true;; first = false) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (!first) {
        wake.wait_until(lock, Clock::now() + kIdleWait,
                        [&] { return reloadRequested || ended(run); });
      }
      if (ended(run)) break;
    }
    try {
      loadCycle(run);
    } catch (...) {
      // The cycle is abandoned; the store is as it was and the next cycle runs normally.
    }
  }
  std::lock_guard<std::mutex> lock(mutex);
  // A newer watcher may exist already; `running` is then its flag.
  if (run == lastRun) running = false;
  --liveWatchers;
  wake.notify_all();
}

void SliceStore::loadCycle(uint64_t run) {
  std::string path;
  bool reload = false;
  uint64_t serial = 0;
  std::function<void()> hook;
  {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, [&] { return !cycleBusy || ended(run); });
    if (ended(run)) return;
    path = presetPath;
    hook = readHook;
    // Nothing below throws until the cycle's end is in place.
    reload = reloadRequested;
    reloadRequested = false;
    serial = requestSerial;
    cycleBusy = true;
  }

  // Ends the cycle on every way out. A cancelled cycle gives its reload request back to
  // whichever watcher runs next.
  struct CycleEnd {
    SliceStore& store;
    bool reload;
    uint64_t serial;
    bool cancelled = false;
    ~CycleEnd() {
      std::lock_guard<std::mutex> lock(store.mutex);
      store.cycleBusy = false;
      ++store.cycles;
      if (cancelled) {
        store.reloadRequested = store.reloadRequested || reload;
      } else if (store.servedSerial < serial) {
        store.servedSerial = serial;
      }
      store.wake.notify_all();
    }
  } end{*this, reload, serial};

  // Asked between chunks of a read and every few thousand tags of a scan, so a stopped watcher
  // lets go within moments.
  const auto stopping = [this, run] { return activeRun.load(std::memory_order_relaxed) != run; };
  const fx::CancelCheck checkpoint = [&] {
    if (hook) hook();
    return stopping();
  };

  const PresetChoice choice = locatePreset(path, memo, checkpoint);
  if (stopping()) {
    end.cancelled = true;
    return;
  }
  const bool hasFile = !choice.path.empty() && choice.writeTime != 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!reload && choice.path == lastLoadedPath && choice.writeTime == lastLoadedTime) return;
    if (hasFile) ++reads;
  }

  std::shared_ptr<fx::SliceSet> next = std::make_shared<fx::SliceSet>();
  if (hasFile) {
    std::string text;
    bool complete = false;
    const bool ok = fx::readWholeFile(choice.path, fx::kPresetReadLimit, text, checkpoint) &&
                    fx::readAdvancedOutput(std::string_view(text), *next, checkpoint, complete);
    if (stopping()) {
      end.cancelled = true;
      return;
    }
    if (!ok) return;  // the old layout stays; the same file is tried again next cycle
    // A host saving in pieces is caught between two of them: no layout of half a file. One
    // that stays cut off is shown as it stands at a later cycle.
    if (!complete && !cutOffSettled(choice.path, choice.writeTime, text.size())) return;
    cutOff.valid = false;
    next->sourcePath = choice.path;
  }

  std::lock_guard<std::mutex> lock(mutex);
  lastLoadedPath = choice.path;
  lastLoadedTime = choice.writeTime;
  if (fx::sameLayout(*next, *current)) return;
  next->generation = ++generationCounter;
  current = std::move(next);
}

bool SliceStore::cutOffSettled(const std::string& path, int64_t writeTime, size_t size) {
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
  p.generation = current->generation;
  p.running = running;
  p.liveWatchers = liveWatchers;
  p.detached = detachedWatchers;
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
