#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>

#include "platform.h"

namespace preview {

std::vector<std::string> utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

bool isFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool stderrIsTerminal() { return ::isatty(2) != 0; }

bool makeDirectory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? true : errno == EEXIST && isDirectory(path);
}

}  // namespace preview
