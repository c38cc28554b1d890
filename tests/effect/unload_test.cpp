// A host that de-initialises the library after frames and unloads it must find no thread of the
// plug-in still running: the slice watcher would wake up in unloaded code.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "effect_rig.h"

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

TEST(Unload, DeinitialiseStopsTheSliceWatcher) {
  Library library;
  std::string error;
  ASSERT_TRUE(library.open(KS_PLUGIN_PATH, &error)) << error;
  Instance instance;
  const Picture picture = sourcePicture(32, 24);
  ASSERT_TRUE(instance.create(library, 32, 24, &picture, &error)) << error;
  Picture frame;
  ASSERT_TRUE(instance.render(frame));  // the first frame starts the watcher
  const int before = unnamedThreads();
  // The frame started one thread of the plug-in's own, or the count below proves nothing.
  Instance second;
  ASSERT_TRUE(second.create(library, 32, 24, &picture, &error)) << error;
  ASSERT_TRUE(second.render(frame));
  EXPECT_EQ(unnamedThreads(), before);  // one watcher for the process, however many instances
  second.destroy();
  instance.destroy();
  EXPECT_EQ(unnamedThreads(), before);  // instances come and go, the watcher stays
  ASSERT_EQ(library.host().deinitialise(), ffgl::kSuccess);
  EXPECT_EQ(unnamedThreads(), before - 1);
  library.close();
}
#endif

}  // namespace
}  // namespace rig
