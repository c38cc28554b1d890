/*
 * Sets file times with utime, in whole seconds, and counts open descriptors by listing
 * /proc/self/fd on Linux. Elsewhere, or when that folder cannot be opened, the count is 0, which
 * callers must not take for a real number.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "temp_tree.h"

namespace kstest {

void setWriteTime(const std::string& path, int64_t unixSeconds) {
  utimbuf times;
  times.actime = static_cast<time_t>(unixSeconds);
  times.modtime = static_cast<time_t>(unixSeconds);
  ASSERT_EQ(0, ::utime(path.c_str(), &times)) << "cannot set the time of " << path;
}

size_t openHandles() {
#ifdef __linux__
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return 0;
  size_t count = 0;
  while (readdir(listing) != nullptr) ++count;
  closedir(listing);
  return count;  // the same dot entries and listing descriptor every time
#else
  return 0;
#endif
}

}  // namespace kstest
