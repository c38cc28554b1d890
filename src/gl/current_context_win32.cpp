#include <windows.h>

#include <cstring>

#include "gl/shared_programs.h"

namespace {

using GetCurrentContextFn = HGLRC(WINAPI*)();

}  // namespace

void* currentGlContext() {
  // Loaded the way the entry-point resolver loads it, and likewise kept for the process's life.
  static const GetCurrentContextFn query = [] {
    GetCurrentContextFn fn = nullptr;
    const HMODULE module = LoadLibraryA("opengl32.dll");
    if (module == nullptr) return fn;
    const FARPROC proc = GetProcAddress(module, "wglGetCurrentContext");
    std::memcpy(&fn, &proc, sizeof proc);
    return fn;
  }();
  if (query == nullptr) return nullptr;
  return static_cast<void*>(query());
}
