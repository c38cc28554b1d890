/*
 * The POSIX half of the console helpers: paths and arguments go to the system as the bytes they
 * are, with no conversion, and the console object does nothing.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "console.h"

namespace tools {

std::vector<std::string> utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool isFile(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts as a file.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeFolder(const std::string& folder) { return ::mkdir(folder.c_str(), 0777) == 0; }

void removeFolder(const std::string& folder) { ::rmdir(folder.c_str()); }

void removeFile(const std::string& file) { ::unlink(file.c_str()); }

}  // namespace tools
