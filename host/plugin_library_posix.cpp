/*
 * Opens, searches and closes shared libraries through the dl functions, and finds the program's
 * folder through /proc/self/exe.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "host/plugin_library.h"

namespace kshost {

bool PluginLibrary::open(const std::string& path, std::string* error) {
  close();
  // Local binding keeps the plug-in's copies of shared code (its GL loader) its own.
  handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error != nullptr) {
    // dlerror clears its message once read, so it is called a single time and kept.
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "dlopen failed";
  }
  return handle != nullptr;
}

void PluginLibrary::close() {
  if (handle != nullptr) dlclose(handle);
  // Clearing the handle makes a second close, such as the destructor's, do nothing.
  handle = nullptr;
}

void* PluginLibrary::symbol(const char* name) const {
  return handle != nullptr ? dlsym(handle, name) : nullptr;
}

std::string executableDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  // readlink writes no terminating zero, so the string takes its length from the return value.
  std::string text(path, static_cast<size_t>(length));
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

std::string libraryFileName(const std::string& stem) { return stem + ".so"; }

}  // namespace kshost
