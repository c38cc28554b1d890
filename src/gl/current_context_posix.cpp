/*
 * Answers which GL context is current on the calling thread, asking EGL first and then GLX through
 * functions looked up once, on the first call.
 */
#include <dlfcn.h>

#include <cstring>

#include "gl/shared_programs.h"

namespace {

using GetCurrentFn = void* (*)();

struct ContextQueries {
  GetCurrentFn egl = nullptr;
  GetCurrentFn glx = nullptr;
};

GetCurrentFn currentQuery(const char* library, const char* name) {
  GetCurrentFn fn = nullptr;
  // Opened the way the entry-point resolver opens it, and likewise kept for the process's life.
  void* handle = dlopen(library, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return fn;
  void* found = dlsym(handle, name);
  // Copied bytewise because dlsym answers an object pointer; a missing symbol stays null.
  std::memcpy(&fn, &found, sizeof found);
  return fn;
}

}  // namespace

void* currentGlContext() {
  static const ContextQueries queries = [] {
    ContextQueries found;
    found.egl = currentQuery("libEGL.so.1", "eglGetCurrentContext");
    found.glx = currentQuery("libGL.so.1", "glXGetCurrentContext");
    return found;
  }();
  if (queries.egl != nullptr) {
    if (void* context = queries.egl()) return context;
  }
  // Also reached when EGL is installed but has no current context.
  if (queries.glx != nullptr) return queries.glx();
  return nullptr;
}
