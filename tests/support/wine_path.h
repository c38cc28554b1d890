// A path of the Linux tree as a program of the Windows build sees it: under Wine the Linux
// folders are the Z: drive.
#pragma once

#include <string>

namespace kstest {

inline std::string hostPath(const std::string& linuxPath) {
#ifdef _WIN32
  return "Z:" + linuxPath;
#else
  return linuxPath;
#endif
}

}  // namespace kstest
