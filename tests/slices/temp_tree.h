// Temporary folder trees for the file and preset tests. Paths are UTF-8 and are built with the
// library's own joinPath, so they compare byte for byte with what the library returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace kstest {

class TempTree {
 public:
  TempTree();  // a new empty folder inside the system's temporary folder
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return rootPath; }
  // root joined with each part in turn.
  std::string path(std::initializer_list<std::string> parts) const;
  // Writes the file (making its folders) and, when unixSeconds is not 0, sets its write time.
  std::string write(std::initializer_list<std::string> parts, const std::string& bytes,
                    int64_t unixSeconds = 0) const;
  std::string folder(std::initializer_list<std::string> parts) const;

 private:
  std::string rootPath;
};

// root joined with each part; the file is written (with its folders) and its time set when
// unixSeconds is not 0.
std::string writeUnder(const std::string& root, std::initializer_list<std::string> parts,
                       const std::string& bytes, int64_t unixSeconds = 0);
void makeFolders(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
void removeFile(const std::string& path);
void copyTree(const std::string& from, const std::string& to);
bool exists(const std::string& path);
// Sets the last-write time by the system's own call (utime, SetFileTime).
void setWriteTime(const std::string& path, int64_t unixSeconds);
// What fileWriteTime reports for a file written at that time.
constexpr int64_t fileTimeOf(int64_t unixSeconds) {
  return (unixSeconds + 11644473600LL) * 10000000LL;
}

// Descriptors (or on Windows handles) the process holds open now; 0 where it cannot be told.
size_t openHandles();

// Advanced Output texts for the tests.
std::string presetText(const std::string& sliceName, float width = 100.0f);
std::string preferencesText(const std::string& presetFile, bool withScreens = false);

}  // namespace kstest
