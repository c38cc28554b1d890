// EGL on Mesa's surfaceless platform: no window system, no surface; drawing goes to framebuffer
// objects only.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glad/gl.h>

#include <cstdio>
#include <mutex>

#include "host/gl_context.h"

namespace kshost {

namespace {

std::string eglErrorText(const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
  return text;
}

// One surfaceless display serves every context of the process: EGL hands out the same display
// for the same platform, so it is terminated only when the last context is gone.
std::mutex displayMutex;
EGLDisplay sharedDisplay = EGL_NO_DISPLAY;
int displayUsers = 0;

EGLDisplay acquireDisplay(std::string* error) {
  std::lock_guard<std::mutex> lock(displayMutex);
  if (sharedDisplay == EGL_NO_DISPLAY) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
      if (error) *error = "eglGetPlatformDisplayEXT is not available";
      return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
      if (error) *error = eglErrorText("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)");
      return EGL_NO_DISPLAY;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(display, &major, &minor) != EGL_TRUE) {
      if (error) *error = eglErrorText("eglInitialize");
      return EGL_NO_DISPLAY;
    }
    sharedDisplay = display;
  }
  ++displayUsers;
  return sharedDisplay;
}

void releaseDisplay() {
  std::lock_guard<std::mutex> lock(displayMutex);
  if (displayUsers == 0) return;
  // The display stays initialised for the life of the process, as in a real host: terminating it
  // unloads the driver, and leak checkers can then no longer tell the driver's own allocations.
  --displayUsers;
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

bool GlContext::create(int major, int minor, std::string* error) {
  destroy();
  auto made = std::make_unique<Platform>();
  made->display = acquireDisplay(error);
  if (made->display == EGL_NO_DISPLAY) return false;
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    if (made->context != EGL_NO_CONTEXT) {
      eglMakeCurrent(made->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(made->display, made->context);
    }
    releaseDisplay();
    return false;
  };
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return fail(eglErrorText("eglBindAPI(EGL_OPENGL_API)"));
  const EGLint attributes[] = {
      EGL_CONTEXT_MAJOR_VERSION, major,
      EGL_CONTEXT_MINOR_VERSION, minor,
      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
      EGL_NONE,
  };
  made->context = eglCreateContext(made->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (made->context == EGL_NO_CONTEXT) return fail(eglErrorText("eglCreateContext (core profile)"));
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
  releaseDisplay();
  versionMajor = versionMinor = 0;
  core = false;
}

bool GlContext::makeCurrent() {
  if (!platform) return false;
  return eglMakeCurrent(platform->display, EGL_NO_SURFACE, EGL_NO_SURFACE, platform->context) == EGL_TRUE;
}

bool GlContext::valid() const { return platform != nullptr; }

}  // namespace kshost
