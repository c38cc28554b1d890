// The few file-system operations the slice sources need. Paths are UTF-8 everywhere; the Windows
// build converts them to UTF-16 only at the system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fx {

// Largest preferences or preset file the watcher reads.
constexpr size_t kPresetReadLimit = 48u * 1024u * 1024u;

// Asked between chunks of a read and inside long scans; true abandons the work as failed, so a
// stopping watcher ends promptly instead of outliving its library.
using CancelCheck = std::function<bool()>;

// The user's documents folder, or empty when the system names none.
std::string documentsFolder();

// b when a is empty; a then b when a already ends in a separator; else a, separator, b.
std::string joinPath(const std::string& a, const std::string& b);

// Last-write time in 100-ns units; 0 when the path does not exist or cannot be queried. A folder
// counts as existing. A time that reads as 0 is reported as 1.
int64_t fileWriteTime(const std::string& path);

// What tells whether a file changed: size and last-write time, and where the system gives them its
// change time (which a program cannot set back) and identity (a file saved by renaming a new one
// over it is another file). A missing file has time 0; fields the system does not give stay 0.
struct FileStamp {
  int64_t writeTime = 0;
  uint64_t size = 0;
  int64_t changeTime = 0;
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileStamp& other) const {
    return writeTime == other.writeTime && size == other.size && changeTime == other.changeTime &&
           volume == other.volume && index == other.index;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};
FileStamp fileStamp(const std::string& path);

// A cheap digest of a file's bytes, to settle whether a file whose stamp cannot tell changed.
uint64_t contentHash(const std::string& bytes);

// Appends the whole file to `bytes` in 64 KiB chunks. Fails (leaving `bytes` as it was) when the
// file cannot be opened or read, when it is longer than `limit` (exactly `limit` is fine; a file
// that says it is longer is refused before any byte is read), or when `cancelled` answers true
// between two chunks.
bool readWholeFile(const std::string& path, size_t limit, std::string& bytes,
                   const CancelCheck& cancelled = nullptr);

// Names of the non-folder entries of `folder` whose lower-cased name ends in the lower-cased
// `extension`, in listing order, at most kListLimit of them. Nothing when the folder cannot be
// listed.
constexpr size_t kListLimit = 2000;
std::vector<std::string> listFiles(const std::string& folder, const std::string& extension);

// Lower-cases the bytes A to Z only; every other byte is kept.
inline std::string asciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// True when `name`, lower-cased, ends in `lowerSuffix` (already lower-case).
inline bool endsWithLower(const std::string& name, const std::string& lowerSuffix) {
  if (name.size() < lowerSuffix.size()) return false;
  return asciiLower(name.substr(name.size() - lowerSuffix.size())) == lowerSuffix;
}

// Orders paths as the system tells them apart: on Windows, whose names ignore case, "C:\Shows"
// and "c:/shows" are one path (letters A to Z are folded, the two separators are one).
struct PathLess {
  using is_transparent = void;
  bool operator()(const std::string& a, const std::string& b) const {
#ifdef _WIN32
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      const char x = fold(a[i]);
      const char y = fold(b[i]);
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
#else
    return a < b;
#endif
  }
#ifdef _WIN32
  static char fold(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c == '/' ? '\\' : c;
  }
#endif
};
inline bool samePath(const std::string& a, const std::string& b) {
  return !PathLess()(a, b) && !PathLess()(b, a);
}

namespace detail {
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// Closed on every way out, also when a cancellation check throws.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The chunked read shared by the platforms; `file` is open for binary reading and stays open.
bool readOpenFile(std::FILE* file, size_t sizeHint, size_t limit, std::string& bytes,
                  const CancelCheck& cancelled);
}  // namespace detail

#ifdef _WIN32
// UTF-8 <-> UTF-16 by the system's conversion; invalid sequences are replaced.
std::wstring toWide(const std::string& utf8);
std::string toUtf8(const std::wstring& wide);
#endif

}  // namespace fx
