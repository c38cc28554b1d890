// A dynamic library opened at run time, as a host opens a plug-in, and the platform bits the
// host's programs need around it.
#pragma once

#include <string>

namespace kshost {

class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary() { close(); }
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Opens the library at a UTF-8 path; on failure `error` carries the system's reason.
  bool open(const std::string& path, std::string* error = nullptr);
  // Unloads it (dlclose / FreeLibrary); symbols found before are invalid afterwards.
  void close();
  bool isOpen() const { return handle != nullptr; }
  void* symbol(const char* name) const;

 private:
  void* handle = nullptr;
};

// The folder of the running program, without a trailing separator; test programs find the
// libraries built beside them through it.
std::string executableDirectory();

// The file name a shared library of the given stem gets on this platform ("x" -> "x.dll" / "x.so").
std::string libraryFileName(const std::string& stem);

}  // namespace kshost
