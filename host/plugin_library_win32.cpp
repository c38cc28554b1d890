#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host/plugin_library.h"

namespace kshost {

namespace {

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

}  // namespace

bool PluginLibrary::open(const std::string& path, std::string* error) {
  close();
  const std::wstring wide = widen(path);
  handle = wide.empty() ? nullptr : LoadLibraryW(wide.c_str());
  if (handle == nullptr && error != nullptr) {
    char text[96];
    std::snprintf(text, sizeof text, "LoadLibraryW failed (error %lu)", static_cast<unsigned long>(GetLastError()));
    *error = text;
  }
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
  std::memcpy(&pointer, &proc, sizeof proc);
  return pointer;
}

std::string executableDirectory() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof path / sizeof path[0]));
  if (length == 0 || length >= sizeof path / sizeof path[0]) return ".";
  std::string text = narrow(path, static_cast<int>(length));
  const size_t slash = text.find_last_of("\\/");
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

std::string libraryFileName(const std::string& stem) { return stem + ".dll"; }

}  // namespace kshost
