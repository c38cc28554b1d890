#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "slices/files.h"

namespace fx {
namespace {

// Seconds from the start of 1601 to the start of 1970, so times match the Windows file times.
constexpr int64_t kEpochOffset = 11644473600LL;

int64_t writeTimeOf(const struct stat& st) {
  const int64_t t = (static_cast<int64_t>(st.st_mtim.tv_sec) + kEpochOffset) * 10000000LL +
                    static_cast<int64_t>(st.st_mtim.tv_nsec) / 100;
  return t == 0 ? 1 : t;
}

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
  return writeTimeOf(st);
}

FileStamp fileStamp(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  FileStamp stamp;
  stamp.writeTime = writeTimeOf(st);
  stamp.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0u;
  stamp.changeTime = (static_cast<int64_t>(st.st_ctim.tv_sec) + kEpochOffset) * 10000000LL +
                     static_cast<int64_t>(st.st_ctim.tv_nsec) / 100;
  stamp.volume = static_cast<uint64_t>(st.st_dev);
  stamp.index = static_cast<uint64_t>(st.st_ino);
  return stamp;
}

bool readWholeFile(const std::string& path, size_t limit, std::string& bytes,
                   const CancelCheck& cancelled) {
  // Opened without waiting: a pipe or a device named as a preset must not hold the watcher
  // (it could then never be stopped). Only regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat before;
  if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
    ::close(fd);
    return false;
  }
  // Refused by its size alone; a file that grows past the limit while read is caught below.
  if (static_cast<uint64_t>(before.st_size) > limit) {
    ::close(fd);
    return false;
  }
  detail::FileHandle file(::fdopen(fd, "rb"));
  if (file == nullptr) {
    ::close(fd);
    return false;
  }
  const size_t start = bytes.size();
  const size_t hint = before.st_size > 0 ? static_cast<size_t>(before.st_size) : 0;
  if (!detail::readOpenFile(file.get(), hint, limit, bytes, cancelled)) return false;
  // A file written while it was read may hold pieces of two versions: no answer this time.
  struct stat after;
  const bool unchanged = ::fstat(fd, &after) == 0 && after.st_size == before.st_size &&
                         after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                         after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
                         bytes.size() - start == static_cast<size_t>(after.st_size);
  if (!unchanged) bytes.resize(start);
  return unchanged;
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
