// A host de-initialises the library (code 2) before it unloads it: no thread of the plug-in may
// still be running then, or the slice watcher wakes up in unloaded code.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pixel_fixture.h"

#if defined(__linux__)
#include <dirent.h>
#endif

namespace rig {
namespace {

#if defined(__linux__)
// Threads of this process that carry the main thread's name. The driver names its own threads;
// a thread a library starts without naming it inherits the process's name.
int unnamedThreads() {
  const auto nameOf = [](const std::string& path) {
    std::ifstream in(path);
    std::string name;
    std::getline(in, name);
    return name;
  };
  const std::string mine = nameOf("/proc/self/comm");
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    count += nameOf(std::string("/proc/self/task/") + entry->d_name + "/comm") == mine;
  }
  closedir(dir);
  return count;
}

using ShutdownTest = EffectTest;

TEST_F(ShutdownTest, DeinitialiseEndsTheSliceWatcher) {
  Picture frame;
  const int idle = unnamedThreads();
  {
    Instance first;
    ASSERT_NO_FATAL_FAILURE(start(first, 32, 24));
    ASSERT_TRUE(first.render(frame));  // the first frame of the process starts the watcher
    const int running = unnamedThreads();
    // One watcher for the process, however many instances, and it outlives them.
    Instance second;
    ASSERT_NO_FATAL_FAILURE(start(second, 32, 24));
    ASSERT_TRUE(second.render(frame));
    EXPECT_EQ(unnamedThreads(), running);
    second.destroy();
    first.destroy();
    EXPECT_EQ(unnamedThreads(), running);
    library->shutdown();
    EXPECT_EQ(unnamedThreads(), running - 1);
    EXPECT_LE(unnamedThreads(), idle);
  }
  // A later frame starts it again.
  Instance again;
  ASSERT_NO_FATAL_FAILURE(start(again, 32, 24));
  ASSERT_TRUE(again.render(frame));
  EXPECT_GE(unnamedThreads(), 1);
}
#endif

}  // namespace
}  // namespace rig
