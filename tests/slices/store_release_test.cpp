// A layout the store replaces or drops is freed after the store's lock is let go: freeing a large
// one takes a while, and the render threads take that lock every frame. The program's own
// operator delete sees the layout's memory go and asks, from another thread, whether the lock
// can be taken at that moment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "patience.h"
#include "slices/slice_store.h"
#include "temp_tree.h"

namespace {

using namespace std::chrono_literals;
using Progress = SliceStore::Progress;

// The memory to watch for, and what was seen when it was freed: 1 with the lock free, 2 taken.
std::atomic<const void*> watched{nullptr};
std::atomic<int> seenAtFree{0};

// Takes the store's lock when asked, from a thread of its own.
class LockProbe {
 public:
  explicit LockProbe(SliceStore& s) : store(s), thread([this] { run(); }) {}
  ~LockProbe() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      quit = true;
      cv.notify_all();
    }
    thread.join();
  }
  // True when the probe got the lock within the time.
  bool lockFree() {
    std::unique_lock<std::mutex> lock(mutex);
    asked = true;
    done = false;
    cv.notify_all();
    return cv.wait_for(lock, kstest::patience(5s), [this] { return done; });
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      cv.wait(lock, [this] { return asked || quit; });
      if (quit) return;
      asked = false;
      lock.unlock();
      store.progress();
      lock.lock();
      done = true;
      cv.notify_all();
    }
  }

  SliceStore& store;
  std::mutex mutex;
  std::condition_variable cv;
  bool asked = false;
  bool done = false;
  bool quit = false;
  std::thread thread;
};

LockProbe* probe = nullptr;

void noteFree(void* p) {
  if (p == nullptr || p != watched.load()) return;
  watched = nullptr;
  seenAtFree = probe != nullptr && probe->lockFree() ? 1 : 2;
}

std::string longName(const std::string& stem) { return stem + std::string(200, 'x'); }

class StoreRelease : public ::testing::Test {
 protected:
  void SetUp() override { probe = new LockProbe(*store); }
  // A store of its own settings in place of the default one, its probe with it.
  void make(const SliceStore::Options& options) {
    delete probe;
    probe = nullptr;
    store = std::make_unique<SliceStore>(options);
    probe = new LockProbe(*store);
  }
  void TearDown() override {
    store->stop();
    delete probe;
    probe = nullptr;
    store.reset();
  }
  // Watches the memory of the path's current layout, letting go of the test's own reference.
  void watch(const std::string& path) {
    std::shared_ptr<const fx::SliceSet> set = store->snapshot(path);
    ASSERT_FALSE(set->slices.empty());
    seenAtFree = 0;
    watched = set->slices[0].name.data();
    set.reset();
  }
  bool waitForFree() {
    return kstest::eventually([] { return seenAtFree.load() != 0; }, 10s);
  }

  kstest::TempTree tree;
  std::unique_ptr<SliceStore> store = std::make_unique<SliceStore>();
};

TEST_F(StoreRelease, ReplacedLayoutIsFreedOutsideTheLock) {
  const std::string path = tree.write({"a.xml"}, kstest::presetText(longName("A")), 1700000000);
  store->setPresetPath(path);
  store->ensureStarted();
  ASSERT_TRUE(store->waitFor([](const Progress& p) { return p.generation == 2; }, kstest::patience(5s)));
  watch(path);
  tree.write({"a.xml"}, kstest::presetText(longName("B")), 1700000010);
  ASSERT_TRUE(waitForFree()) << "the replaced layout was never freed";
  EXPECT_EQ(1, seenAtFree.load()) << "freed while the store's lock was held";
  EXPECT_EQ(3u, store->progress().generation);
}

TEST_F(StoreRelease, DroppedLayoutIsFreedOutsideTheLock) {
  SliceStore::Options options;
  options.unusedLimit = 500ms;
  make(options);
  const std::string path = tree.write({"a.xml"}, kstest::presetText(longName("A")), 1700000000);
  store->setPresetPath(path);
  store->ensureStarted();
  ASSERT_TRUE(store->waitFor([](const Progress& p) { return p.generation == 2; }, kstest::patience(5s)));
  watch(path);
  ASSERT_TRUE(waitForFree()) << "the dropped layout was never freed";
  EXPECT_EQ(1, seenAtFree.load()) << "freed while the store's lock was held";
  EXPECT_EQ(0u, store->progress().paths);
}

}  // namespace

// Plain malloc and free underneath, so that the sanitizers' own allocators still pair them.
void* operator new(std::size_t n) {
  void* p = std::malloc(n != 0 ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  noteFree(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
