// What one steady frame through plugMain asks of the system: heap allocations on the render
// thread (a replaced global operator new) and every GL call, in order, with its arguments
// (GLAD's function pointers wrapped while counting). Beside it, the same census of the bare copy
// pass. Prints Markdown.
#include <glad/gl.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "bench/frame_rig.h"
#include "host/allocation_counter.h"


namespace {

// The calls of one frame, written into a fixed table so the census allocates nothing.
constexpr int kMaxCalls = 256;
char calls[kMaxCalls][96];
// Keeps rising after the table is full, so it gives the frame's true number of calls, while calls
// holds at most the first kMaxCalls of them.
int callCount = 0;

// Returns snprintf's length so that the caller can advance its write position. Unsigned values
// above 0xff print in hex, since GL enums share their type with object names: GL_TEXTURE_2D comes
// out as 0xde1, texture 0 as 0. Signed sizes such as 1920 stay decimal. Pointers print only as ptr
// or null, so the listing does not change with addresses.
template <typename T>
int formatArg(char* out, size_t room, T value) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::snprintf(out, room, "%g", static_cast<double>(value));
  } else if constexpr (std::is_integral_v<T>) {
    if (value > 0xff && std::is_unsigned_v<T>) return std::snprintf(out, room, "0x%llx", static_cast<unsigned long long>(value));
    return std::snprintf(out, room, "%lld", static_cast<long long>(value));
  } else {
    return std::snprintf(out, room, "%s", value ? "ptr" : "null");
  }
}

// Slot is a reference to one GLAD pointer variable, so each GL function gets its own Tap type with
// its own original and name. Fn defaults to the pointer's type, which lets the specialisation
// below split it into return and argument types.
template <auto& Slot, typename Fn = std::remove_reference_t<decltype(Slot)>>
struct Tap;

template <auto& Slot, typename R, typename... Args>
struct Tap<Slot, R(GLAD_API_PTR*)(Args...)> {
  static inline R(GLAD_API_PTR* original)(Args...) = nullptr;
  static inline const char* name = nullptr;

  static R GLAD_API_PTR call(Args... args) {
    if (callCount < kMaxCalls) {
      char* out = calls[callCount];
      int used = std::snprintf(out, sizeof calls[0], "%s(", name);
      // The fold over the comma operator runs left to right, writing a separator and then a value
      // for each argument: glDisable(GL_BLEND) becomes "glDisable(0xbe2)".
      bool first = true;
      ((used += std::snprintf(out + used, sizeof calls[0] - used, "%s", first ? "" : ", "),
        used += formatArg(out + used, sizeof calls[0] - used, args), first = false),
       ...);
      std::snprintf(out + used, sizeof calls[0] - used, ")");
    }
    ++callCount;
    return original(args...);
  }
  static void install(const char* n) {
    name = n;
    // Must be saved before Slot is overwritten. Installing twice without remove between would
    // store call as its own original, and it would recurse without end.
    original = Slot;
    Slot = &call;
  }
  static void remove() { Slot = original; }
};

// Only functions named here are wrapped; a GL call outside the list is neither counted nor
// printed.
#define KS_GL_CALLS(X)                                                                                      \
  X(glActiveTexture) X(glAttachShader) X(glBindBuffer) X(glBindFramebuffer) X(glBindTexture)               \
  X(glBindVertexArray) X(glBlendEquation) X(glBlendFunc) X(glBlendFuncSeparate) X(glBufferData)            \
  X(glBufferSubData) X(glClear) X(glClearColor) X(glColorMask) X(glCompileShader) X(glCreateProgram)       \
  X(glCreateShader) X(glDeleteBuffers) X(glDeleteProgram) X(glDeleteShader) X(glDeleteVertexArrays)        \
  X(glDisable) X(glDrawArrays) X(glDrawArraysInstanced) X(glEnable) X(glEnableVertexAttribArray)          \
  X(glGenBuffers) X(glGenVertexArrays) X(glGetError) X(glGetIntegerv) X(glGetProgramInfoLog)               \
  X(glGetProgramiv) X(glGetShaderInfoLog) X(glGetShaderiv) X(glGetUniformLocation) X(glLinkProgram)        \
  X(glPixelStorei) X(glShaderSource) X(glUniform1f) X(glUniform1i) X(glUniform2f) X(glUniform4f)           \
  X(glUseProgram) X(glVertexAttribDivisor) X(glVertexAttribPointer) X(glViewport) X(glFinish)              \
  X(glGetFloatv) X(glGetBooleanv) X(glIsEnabled) X(glReadPixels) X(glScissor)

void tapAll() {
// Pasting and stringising use fn unexpanded, so glClear gives the variable glad_glClear and the
// printed name "glClear".
#define KS_TAP(fn) Tap<glad_##fn>::install(#fn);
  KS_GL_CALLS(KS_TAP)
#undef KS_TAP
}
void untapAll() {
#define KS_UNTAP(fn) Tap<glad_##fn>::remove();
  KS_GL_CALLS(KS_UNTAP)
#undef KS_UNTAP
}

// The taps are in place only while frame runs and are gone before printing. With 300 calls the
// title would say 300 and the list would stop at 256.
template <typename F>
void census(const char* title, F&& frame) {
  callCount = 0;
  tapAll();
  frame();
  untapAll();
  std::printf("\n%s: %d GL calls\n\n```\n", title, callCount);
  for (int i = 0; i < callCount && i < kMaxCalls; ++i) std::printf("%s\n", calls[i]);
  std::printf("```\n");
}

}  // namespace

int main() {
  bench::FrameRig rig;
  if (!rig.open(1920, 1080)) return 1;
  std::printf("GL renderer: %s, %s\n", rig.context.renderer().c_str(), rig.context.version().c_str());
  void* instance = rig.instantiate();
  perf::setParam(instance, "Slices", 0.5f);  // "Grid", 4 by 2
  // Warm-up, so that first-frame work such as building programs stays out of the figures.
  for (int i = 0; i < 20; ++i) {
    rig.target.bind();
    rig.pluginFrame(instance);
    glFinish();
  }

  constexpr int kFrames = 100;
  kshost::allocationCount = 0;
  kshost::countingAllocations = true;
  for (int i = 0; i < kFrames; ++i) {
    rig.target.bind();
    rig.pluginFrame(instance);
  }
  // Cleared before glFinish, so the count covers just the frame loop.
  kshost::countingAllocations = false;
  glFinish();
  const long pluginAllocations = kshost::allocationCount;

  // Both measurements share this counter, so it starts again from zero for the copy pass.
  kshost::allocationCount = 0;
  kshost::countingAllocations = true;
  for (int i = 0; i < kFrames; ++i) {
    rig.target.bind();
    rig.copyFrame();
  }
  kshost::countingAllocations = false;
  glFinish();
  const long copyAllocations = kshost::allocationCount;

  std::printf("Heap allocations on the render thread over %d steady frames (1920x1080, Grid 4x2): plug-in %ld "
              "(%.2f per frame), bare copy pass %ld (%.2f per frame)\n",
              kFrames, pluginAllocations, static_cast<double>(pluginAllocations) / kFrames, copyAllocations,
              static_cast<double>(copyAllocations) / kFrames);

  // Bound before the taps go in, so the host's own binding is not listed as part of the frame.
  rig.target.bind();
  census("Plug-in steady frame (plugMain code 17)", [&] { rig.pluginFrame(instance); });
  rig.target.bind();
  census("Bare copy pass", [&] { rig.copyFrame(); });
  glFinish();
  rig.close();
  return 0;
}
