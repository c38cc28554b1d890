// What both command-line programs need from the system, with UTF-8 paths and text everywhere:
// the Windows build takes its arguments from the wide command line and opens files by their
// wide names, so show files named in any language work.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tools {

// The program's arguments as UTF-8.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// While one lives, a console shows the program's UTF-8 output as such (on Windows the console's
// output code page is set to UTF-8 and given back afterwards).
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  [[maybe_unused]] unsigned previous = 0;  // only Windows has a code page to give back
};

std::FILE* openFile(const std::string& path, const char* mode);
bool isFile(const std::string& path);
bool isDirectory(const std::string& path);
// One folder, its parent already there; on failure errno says why.
bool makeFolder(const std::string& folder);
void removeFile(const std::string& file);
// The system's words for an errno value.
std::string systemReason(int errorNumber);

// The folder part of a path ("" for a bare name).
std::string parentFolder(const std::string& path);

// Makes `folder` and any missing folders above it. Those it made are appended to `made`,
// outermost first, so a caller that gives up can take them away again.
bool makeFolders(const std::string& folder, std::vector<std::string>& made, std::string& reason);
void removeFolder(const std::string& folder);

// True when `file` can be written: an existing file is opened for writing without being changed,
// a new one is created and removed again. Otherwise `reason` has the system's words.
bool canWrite(const std::string& file, std::string& reason);

}  // namespace tools
