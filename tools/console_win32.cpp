/*
 * The Windows half of the console helpers. Text is UTF-8 inside the program and is turned into
 * wide characters just before each file call, while arguments go the other way, from the wide
 * command line to UTF-8.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <cerrno>

#include "console.h"
#include "slices/files.h"

namespace tools {

std::vector<std::string> utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  // If the wide line cannot be split, the narrow arguments serve instead.
  if (list == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(fx::toUtf8(list[i]));
  // The list and its strings are one block, freed by this single call after the copies are made.
  LocalFree(list);
  return out;
}

// A console shows bytes in its output code page; without this the UTF-8 of a name like Bühne
// comes out as mojibake. Pipes and files get the same bytes either way.
Utf8Console::Utf8Console() : previous(GetConsoleOutputCP()) {
  // A code page of 0 means there is no console. The destructor repeats this test, so it restores
  // only what was changed here.
  if (previous != 0 && previous != CP_UTF8) SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console() {
  if (previous != 0 && previous != CP_UTF8) SetConsoleOutputCP(previous);
}

std::FILE* openFile(const std::string& path, const char* mode) {
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(fx::toWide(path).c_str(), wideMode.c_str());
}

namespace {

DWORD attributes(const std::string& path) {
  const std::wstring wide = fx::toWide(path);
  // An empty path is answered here and counts as neither file nor folder.
  return wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
}

}  // namespace

bool isFile(const std::string& path) {
  const DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool isDirectory(const std::string& path) {
  const DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool makeFolder(const std::string& folder) { return _wmkdir(fx::toWide(folder).c_str()) == 0; }

void removeFolder(const std::string& folder) { _wrmdir(fx::toWide(folder).c_str()); }

void removeFile(const std::string& file) { _wremove(fx::toWide(file).c_str()); }

}  // namespace tools
