// WGL on a window that is never shown: a legacy context only to reach
// wglCreateContextAttribsARB, then the core context the host draws with.
#include <windows.h>

#include <glad/gl.h>

#include <cstdio>
#include <cstring>

#include "host/gl_context.h"

namespace kshost {

namespace {

// Tokens of the WGL_ARB_create_context extensions, defined here because windows.h doesn't declare
// them.
constexpr int kWglContextMajorVersion = 0x2091;
constexpr int kWglContextMinorVersion = 0x2092;
constexpr int kWglContextProfileMask = 0x9126;
constexpr int kWglContextCoreProfileBit = 0x0001;
constexpr int kWglContextCompatibilityProfileBit = 0x0002;

using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

const wchar_t kWindowClass[] = L"KerbstitchHostGlWindow";

// Call it directly after the failing function, since a later Win32 call may overwrite the thread's
// last error. Passing the result to fail() keeps to this: the argument is built before fail()
// starts its cleanup.
std::string win32ErrorText(const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (error %lu)", what, static_cast<unsigned long>(GetLastError()));
  return text;
}

HMODULE openGl32() {
  static const HMODULE module = GetModuleHandleA("opengl32.dll");
  return module;
}

// wglGetProcAddress knows the functions beyond GL 1.1; opengl32.dll exports the rest.
GLADapiproc loadHostProc(const char* name) {
  PROC proc = wglGetProcAddress(name);
  const auto value = reinterpret_cast<intptr_t>(proc);
  // Some drivers answer 1, 2, 3 or -1 instead of null for a function they don't supply, so all
  // five values lead to the export lookup.
  if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) {
    proc = GetProcAddress(openGl32(), name);
  }
  GLADapiproc loaded = nullptr;
  // Copies the pointer's bits, which avoids a cast between unrelated function pointer types.
  std::memcpy(&loaded, &proc, sizeof proc);
  return loaded;
}

}  // namespace

// Plain handles without a destructor: dropping a Platform frees none of them. Until create() hands
// it to `platform`, fail() has to release them; after that destroy() does.
struct GlContext::Platform {
  HWND window = nullptr;
  HDC dc = nullptr;
  HGLRC context = nullptr;
};

GlContext::GlContext() = default;

GlContext::~GlContext() { destroy(); }

bool GlContext::create(int major, int minor, std::string* error, Profile profile) {
  destroy();
  auto made = std::make_unique<Platform>();
  HGLRC legacy = nullptr;
  // Releases whatever exists so far, in reverse order of creation, so it can be called after any
  // step. Nothing may be current while the contexts are deleted, hence the wglMakeCurrent first.
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    wglMakeCurrent(nullptr, nullptr);
    if (legacy != nullptr) wglDeleteContext(legacy);
    if (made->context != nullptr) wglDeleteContext(made->context);
    if (made->dc != nullptr) ReleaseDC(made->window, made->dc);
    if (made->window != nullptr) DestroyWindow(made->window);
    return false;
  };

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  // Gives the window a device context of its own, which keeps its pixel format for as long as the
  // GL context uses it.
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  // The class stays registered after destroy(), so a second create() in the same process gets
  // ERROR_CLASS_ALREADY_EXISTS and simply uses it.
  if (RegisterClassW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail(win32ErrorText("RegisterClassW"));
  }
  made->window = CreateWindowExW(0, kWindowClass, L"Kerbstitch host", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64,
                                 nullptr, nullptr, instance, nullptr);
  if (made->window == nullptr) return fail(win32ErrorText("CreateWindowExW"));
  made->dc = GetDC(made->window);
  if (made->dc == nullptr) return fail(win32ErrorText("GetDC"));

  PIXELFORMATDESCRIPTOR format{};
  format.nSize = sizeof format;
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 32;
  format.cAlphaBits = 8;
  format.cDepthBits = 24;
  format.cStencilBits = 8;
  format.iLayerType = PFD_MAIN_PLANE;
  const int formatIndex = ChoosePixelFormat(made->dc, &format);
  if (formatIndex == 0) return fail(win32ErrorText("ChoosePixelFormat"));
  // The pixel format must be set before a context is made on this DC, and a window accepts it only
  // once. Both the legacy and the final context share it.
  if (SetPixelFormat(made->dc, formatIndex, &format) != TRUE) return fail(win32ErrorText("SetPixelFormat"));

  legacy = wglCreateContext(made->dc);
  if (legacy == nullptr) return fail(win32ErrorText("wglCreateContext"));
  if (wglMakeCurrent(made->dc, legacy) != TRUE) return fail(win32ErrorText("wglMakeCurrent (legacy)"));
  // wglGetProcAddress answers only while a context is current, which is the reason for the legacy
  // one.
  const PROC createProc = wglGetProcAddress("wglCreateContextAttribsARB");
  CreateContextAttribsFn createContextAttribs = nullptr;
  std::memcpy(&createContextAttribs, &createProc, sizeof createProc);
  if (createContextAttribs == nullptr) return fail("wglCreateContextAttribsARB is not available");
  const int attributes[] = {
      kWglContextMajorVersion, major,
      kWglContextMinorVersion, minor,
      kWglContextProfileMask,
      profile == Profile::Core ? kWglContextCoreProfileBit : kWglContextCompatibilityProfileBit,
      0,
  };
  made->context = createContextAttribs(made->dc, nullptr, attributes);
  if (made->context == nullptr) {
    // The legacy context is still current: it tells which version the driver does have.
    using GetStringFn = const unsigned char*(WINAPI*)(unsigned);
    // GLAD isn't loaded yet at this point, so glGetString comes straight from the library's
    // exports.
    const FARPROC getStringProc = GetProcAddress(openGl32(), "glGetString");
    GetStringFn getString = nullptr;
    std::memcpy(&getString, &getStringProc, sizeof getStringProc);
    const unsigned char* offered = getString != nullptr ? getString(0x1F02 /* GL_VERSION */) : nullptr;
    return fail(versionShortfall(reinterpret_cast<const char*>(offered), major, minor));
  }
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  // Nulled so that a fail() further down doesn't delete the legacy context a second time.
  legacy = nullptr;
  if (wglMakeCurrent(made->dc, made->context) != TRUE) return fail(win32ErrorText("wglMakeCurrent"));
  if (gladLoadGL(loadHostProc) == 0) return fail("the host's GL entry points did not load");
  // From here on destroy() does the cleanup; fail() would look into the emptied `made`.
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
  // Unbinds only if this context is the current one, so destroying an idle GlContext leaves
  // another one current on the thread.
  if (wglGetCurrentContext() == platform->context) wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(platform->context);
  ReleaseDC(platform->window, platform->dc);
  DestroyWindow(platform->window);
  platform.reset();
  versionMajor = versionMinor = 0;
  core = false;
}

bool GlContext::makeCurrent() {
  if (!platform) return false;
  return wglMakeCurrent(platform->dc, platform->context) == TRUE;
}

bool GlContext::valid() const { return platform != nullptr; }

}  // namespace kshost
