// The host may unload the library while a watcher that stop had to leave running is still
// inside it: the library is linked so that it is never unmapped, and the watcher ends safely.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "patience.h"
#include "temp_tree.h"

namespace {

using namespace std::chrono_literals;
using StartHeld = void (*)(const char*, void (*)());
using Stop = int (*)();
using LiveWatchers = int (*)();

std::mutex mutex;
std::condition_variable cv;
bool arrived = false;
bool released = false;

void hold() {
  std::unique_lock<std::mutex> lock(mutex);
  arrived = true;
  cv.notify_all();
  cv.wait(lock, [] { return released; });
}

std::string besideThisProgram(const std::string& name) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  const std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.find_last_of('/') + 1) + name;
}

template <typename F>
F symbol(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

TEST(StoreModule, DetachedWatcherKeepsItsLibraryMapped) {
  kstest::TempTree tree;
  const std::string path = tree.write({"a.xml"}, kstest::presetText("A"), 1700000000);
  const std::string module = besideThisProgram("slice_store_module.so");
  void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library) << dlerror();
  const auto startHeld = symbol<StartHeld>(library, "ksStartHeld");
  const auto stop = symbol<Stop>(library, "ksStop");
  ASSERT_NE(nullptr, startHeld);
  ASSERT_NE(nullptr, stop);

  startHeld(path.c_str(), &hold);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, kstest::patience(5s), [] { return arrived; })) << "the watcher is reading";
  }
  EXPECT_EQ(1, stop()) << "stop gave up waiting and left the watcher running";
  dlclose(library);
  void* still = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
  // Unmapped, the held watcher would return into nothing once let go: it stays held then.
  ASSERT_NE(nullptr, still) << "the library was unmapped under its running watcher";

  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    cv.notify_all();
  }
  const auto liveWatchers = symbol<LiveWatchers>(still, "ksLiveWatchers");
  ASSERT_NE(nullptr, liveWatchers);
  EXPECT_TRUE(kstest::eventually([&] { return liveWatchers() == 0; }, 5s)) << "the watcher ended once let go";
  dlclose(still);
}

}  // namespace
