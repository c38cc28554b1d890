/*
 * Opens, searches and closes DLLs through the Windows loader, and turns its failures into readable
 * text. Paths are UTF-8 on the outside and UTF-16 towards the system, so widen() and narrow()
 * stand at each crossing. The handle is null whenever no library is open, and close() puts it back
 * to null.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host/plugin_library.h"

namespace kshost {

namespace {

// Converts in two passes: the first asks for the length, the second fills a string of that size.
// The length is given explicitly, so no terminating zero is counted. An empty result also stands
// for a failed conversion, which open() treats as a failure to load.
std::wstring widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string narrow(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, &result[0], size, nullptr, nullptr);
  return result;
}

// The codes a user meets most, in words; the system's own text for the rest.
std::string loadFailureText(DWORD code) {
  char number[32];
  std::snprintf(number, sizeof number, " (error %lu)", static_cast<unsigned long>(code));
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return std::string("the file was not found") + number;
    case ERROR_MOD_NOT_FOUND: return std::string("a DLL it needs is missing") + number;
    case ERROR_BAD_EXE_FORMAT: return std::string("it is not a 64-bit Windows DLL, or it is damaged") + number;
    default: break;
  }
  // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the cast
  // of a pointer to a pointer; LocalFree releases it and accepts null when there was no text.
  wchar_t* text = nullptr;
  // IGNORE_INSERTS leaves placeholders such as %1 in the text as they are, since no arguments are
  // supplied for them.
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = length > 0 ? narrow(text, static_cast<int>(length)) : std::string("LoadLibraryW failed");
  LocalFree(text);
  // System texts end in a full stop and a line break; without them the number follows on the same
  // line, as in "Access is denied (error 5)".
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.')) {
    words.pop_back();
  }
  return words + number;
}

}  // namespace

bool PluginLibrary::open(const std::string& path, std::string* error) {
  close();
  const std::wstring wide = widen(path);
  handle = wide.empty() ? nullptr : LoadLibraryW(wide.c_str());
  if (handle == nullptr && error != nullptr) *error = loadFailureText(GetLastError());
  return handle != nullptr;
}

void PluginLibrary::close() {
  if (handle != nullptr) FreeLibrary(static_cast<HMODULE>(handle));
  handle = nullptr;
}

void* PluginLibrary::symbol(const char* name) const {
  if (handle == nullptr) return nullptr;
  const FARPROC proc = GetProcAddress(static_cast<HMODULE>(handle), name);
  void* pointer = nullptr;
  // Copies the bits of the function pointer into a data pointer; functionFrom() in the host does
  // the reverse.
  std::memcpy(&pointer, &proc, sizeof proc);
  return pointer;
}

std::string executableDirectory() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof path / sizeof path[0]));
  // A length equal to the buffer's size means the path was cut short, so it is not used.
  if (length == 0 || length >= sizeof path / sizeof path[0]) return ".";
  std::string text = narrow(path, static_cast<int>(length));
  // Either separator counts. Searching bytes is sound in UTF-8, where no byte of a multi-byte
  // character equals an ASCII one.
  const size_t slash = text.find_last_of("\\/");
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

std::string libraryFileName(const std::string& stem) { return stem + ".dll"; }

}  // namespace kshost
