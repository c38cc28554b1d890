#include "gl/gl_toolkit.h"

#include <windows.h>

#include <cstring>

namespace {

using WglGetProcAddressFn = PROC(WINAPI*)(LPCSTR);

struct OpenGl32 {
  HMODULE module = nullptr;
  WglGetProcAddressFn getProcAddress = nullptr;
};

// Loaded once and kept for the life of the process: the host has it loaded anyway, and
// releasing it from the library's unload path would run inside the loader lock.
const OpenGl32& openGl32() {
  static const OpenGl32 library = [] {
    OpenGl32 found;
    found.module = LoadLibraryA("opengl32.dll");
    if (found.module != nullptr) {
      const FARPROC proc = GetProcAddress(found.module, "wglGetProcAddress");
      if (proc != nullptr) {
        std::memcpy(&found.getProcAddress, &proc, sizeof proc);
      }
    }
    return found;
  }();
  return library;
}

void* asPointer(FARPROC proc) {
  void* pointer = nullptr;
  std::memcpy(&pointer, &proc, sizeof proc);
  return pointer;
}

}  // namespace

void* resolveGlProc(const char* name) {
  if (name == nullptr) return nullptr;
  const OpenGl32& library = openGl32();
  if (library.getProcAddress != nullptr) {
    void* proc = asPointer(library.getProcAddress(name));
    if (isUsableWglProc(proc)) return proc;
  }
  // GL 1.1 functions are exported by opengl32.dll itself, and wglGetProcAddress need not know them.
  if (library.module == nullptr) return nullptr;
  return asPointer(GetProcAddress(library.module, name));
}
