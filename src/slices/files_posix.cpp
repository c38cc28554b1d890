#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

#include "slices/files.h"

namespace fx {
namespace {

// Seconds from the start of 1601 to the start of 1970, so times match the Windows file times.
constexpr int64_t kEpochOffset = 11644473600LL;

}  // namespace

std::string documentsFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return std::string();
  return joinPath(home, "Documents");
}

std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

int64_t fileWriteTime(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
  const int64_t t = (static_cast<int64_t>(st.st_mtim.tv_sec) + kEpochOffset) * 10000000LL +
                    static_cast<int64_t>(st.st_mtim.tv_nsec) / 100;
  return t == 0 ? 1 : t;
}

bool readWholeFile(const std::string& path, size_t limit, std::string& bytes,
                   const CancelCheck& cancelled) {
  detail::FileHandle file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) return false;
  struct stat st;
  size_t hint = 0;
  if (::fstat(fileno(file.get()), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    hint = static_cast<size_t>(st.st_size);
  }
  return detail::readOpenFile(file.get(), hint, limit, bytes, cancelled);
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  const std::string suffix = asciiLower(extension);
  while (names.size() < kListLimit) {
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (!endsWithLower(name, suffix)) continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      isFolder = ::stat(joinPath(folder, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (!isFolder) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace fx
