// EGL on Mesa's surfaceless platform: no window system, no surface; drawing goes to framebuffer
// objects only.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glad/gl.h>

#include <cstdio>
#include <mutex>

#include "host/gl_context.h"

// Mesa's software rasteriser runs its own threads and synchronises them in ways the thread
// sanitizer cannot see (it is not instrumented); its reports about them say nothing about ours.
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "called_from_lib:swrast_dri.so\n"
         "race:swrast_dri.so\n"
         "race:libLLVM-15.so\n";
}
// The driver takes so many locks that the lock-order checker's fixed per-thread table fills up
// and the sanitizer stops with an internal check; races are still reported. Programs without
// a GL context keep the checker.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options() {
  return "detect_deadlocks=0";
}
#endif

namespace kshost {

namespace {

std::string eglErrorText(const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
  return text;
}

// One surfaceless display serves every context of the process (EGL hands out the same one per
// platform anyway). It is never terminated: that unloads the driver under allocations Mesa still
// holds, which leak checkers then report against an unknown module.
EGLDisplay surfacelessDisplay(std::string* error) {
  static std::mutex mutex;
  static EGLDisplay display = EGL_NO_DISPLAY;
  std::lock_guard<std::mutex> lock(mutex);
  if (display != EGL_NO_DISPLAY) return display;
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) {
    if (error) *error = "eglGetPlatformDisplayEXT is not available";
    return EGL_NO_DISPLAY;
  }
  EGLDisplay found = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (found == EGL_NO_DISPLAY) {
    if (error) *error = eglErrorText("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)");
    return EGL_NO_DISPLAY;
  }
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(found, &major, &minor) != EGL_TRUE) {
    if (error) *error = eglErrorText("eglInitialize");
    return EGL_NO_DISPLAY;
  }
  display = found;
  return display;
}

// GL_VERSION of whatever context the driver makes without being asked for a version; empty when
// it makes none. The context is gone again afterwards.
std::string offeredVersion(EGLDisplay display) {
  const EGLContext any = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
  if (any == EGL_NO_CONTEXT) return std::string();
  std::string text;
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, any) == EGL_TRUE) {
    using GetStringFn = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetStringFn>(eglGetProcAddress("glGetString"));
    const unsigned char* version = getString != nullptr ? getString(0x1F02 /* GL_VERSION */) : nullptr;
    if (version != nullptr) text = reinterpret_cast<const char*>(version);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display, any);
  return text;
}

GLADapiproc loadHostProc(const char* name) {
  return reinterpret_cast<GLADapiproc>(eglGetProcAddress(name));
}

}  // namespace

struct GlContext::Platform {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
};

GlContext::GlContext() = default;

GlContext::~GlContext() { destroy(); }

bool GlContext::create(int major, int minor, std::string* error, Profile profile) {
  destroy();
  auto made = std::make_unique<Platform>();
  made->display = surfacelessDisplay(error);
  if (made->display == EGL_NO_DISPLAY) return false;
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    if (made->context != EGL_NO_CONTEXT) {
      eglMakeCurrent(made->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(made->display, made->context);
    }
    return false;
  };
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return fail(eglErrorText("eglBindAPI(EGL_OPENGL_API)"));
  const EGLint attributes[] = {
      EGL_CONTEXT_MAJOR_VERSION, major,
      EGL_CONTEXT_MINOR_VERSION, minor,
      EGL_CONTEXT_OPENGL_PROFILE_MASK,
      profile == Profile::Core ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
      EGL_NONE,
  };
  made->context = eglCreateContext(made->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (made->context == EGL_NO_CONTEXT) return fail(versionShortfall(offeredVersion(made->display).c_str(), major, minor));
  if (eglMakeCurrent(made->display, EGL_NO_SURFACE, EGL_NO_SURFACE, made->context) != EGL_TRUE) {
    return fail(eglErrorText("eglMakeCurrent without a surface"));
  }
  if (gladLoadGL(loadHostProc) == 0) return fail("the host's GL entry points did not load");
  platform = std::move(made);
  if (!readVersion()) {
    destroy();
    if (error) *error = "the context does not answer version queries";
    return false;
  }
  return true;
}

void GlContext::destroy() {
  if (!platform) return;
  if (eglGetCurrentContext() == platform->context) {
    eglMakeCurrent(platform->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(platform->display, platform->context);
  platform.reset();
  versionMajor = versionMinor = 0;
  core = false;
}

bool GlContext::makeCurrent() {
  if (!platform) return false;
  return eglMakeCurrent(platform->display, EGL_NO_SURFACE, EGL_NO_SURFACE, platform->context) == EGL_TRUE;
}

bool GlContext::valid() const { return platform != nullptr; }

}  // namespace kshost
