#include "gl/gl_toolkit.h"

#include <dlfcn.h>

#include <cstring>

namespace {

using GetProcFn = void* (*)(const char*);
using GetCurrentFn = void* (*)();

struct GlLibraries {
  GetProcFn eglGetProcAddress = nullptr;
  GetCurrentFn eglGetCurrentContext = nullptr;
  GetProcFn glXGetProcAddressARB = nullptr;
  GetCurrentFn glXGetCurrentContext = nullptr;
  void* openGl = nullptr;  // libOpenGL: the core entry points of whichever context is current
  void* gl = nullptr;      // libGL: the same through the GLX-flavoured library
};

template <typename Fn>
Fn symbol(void* library, const char* name) {
  Fn fn = nullptr;
  if (library == nullptr) return fn;
  void* found = dlsym(library, name);
  std::memcpy(&fn, &found, sizeof found);
  return fn;
}

// Opened at run time so the plug-in links no GL library: it uses the ones the host's context
// lives in. Kept open for the life of the process.
const GlLibraries& glLibraries() {
  static const GlLibraries libraries = [] {
    GlLibraries found;
    void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    found.eglGetProcAddress = symbol<GetProcFn>(egl, "eglGetProcAddress");
    found.eglGetCurrentContext = symbol<GetCurrentFn>(egl, "eglGetCurrentContext");
    found.gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    found.glXGetProcAddressARB = symbol<GetProcFn>(found.gl, "glXGetProcAddressARB");
    found.glXGetCurrentContext = symbol<GetCurrentFn>(found.gl, "glXGetCurrentContext");
    found.openGl = dlopen("libOpenGL.so.0", RTLD_LAZY | RTLD_LOCAL);
    return found;
  }();
  return libraries;
}

}  // namespace

void* resolveGlProc(const char* name) {
  if (name == nullptr) return nullptr;
  const GlLibraries& libraries = glLibraries();
  const bool eglCurrent = libraries.eglGetCurrentContext != nullptr && libraries.eglGetCurrentContext() != nullptr;
  if (eglCurrent && libraries.eglGetProcAddress != nullptr) {
    if (void* proc = libraries.eglGetProcAddress(name)) return proc;
  }
  const bool glxCurrent = libraries.glXGetCurrentContext != nullptr && libraries.glXGetCurrentContext() != nullptr;
  if (glxCurrent && libraries.glXGetProcAddressARB != nullptr) {
    if (void* proc = libraries.glXGetProcAddressARB(name)) return proc;
  }
  for (void* library : {libraries.openGl, libraries.gl}) {
    if (library == nullptr) continue;
    if (void* proc = dlsym(library, name)) return proc;
  }
  return nullptr;
}
