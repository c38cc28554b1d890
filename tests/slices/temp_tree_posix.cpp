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

}  // namespace kstest
