// Which files of a few folders get opened while it watches, by anyone, as the system reports it
// (inotify on Linux). Lets a test see that a component opened nothing outside its folders without
// tracing the process.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ksrobust {

class OpenWatch {
 public:
  OpenWatch();
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  static bool supported();
  bool watch(const std::string& folder);
  // Paths (folder joined with the name) of the files opened since the last call; folders
  // themselves (listings) are left out.
  std::vector<std::string> takeOpened();

 private:
  struct Platform;
  std::unique_ptr<Platform> platform;
};

}  // namespace ksrobust
