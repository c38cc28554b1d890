// Programs built once per GL context and shared by every instance drawing in it: a second
// instance, or a feature switched on later, finds its program compiled, linked and already drawn
// with once. Render thread only, like the rest of the toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gl/gl_toolkit.h"

// The context current on this thread as the platform names it (WGL, EGL or GLX); null when none.
void* currentGlContext();

// One program, compiled and linked without asking for its status until it is needed: asking is
// what makes the driver finish the build, and a driver that builds on threads of its own keeps
// building meanwhile.
class SharedProgram {
 public:
  enum class State { kIdle, kBuilding, kReady, kFailed };

  State state = State::kIdle;
  GlProgram program;  // linked; its id is 0 until then
  // Fixed uniforms have been set by the first user that found the program linked.
  bool prepared = false;
  // Drawn with once, so the driver has made the machine code it makes at a first draw.
  bool warm = false;

  // Hands the compile and the link to the driver; no status query.
  void start(const char* vertexSource, const char* fragmentSource);
  // True when the build can be finished without waiting: the driver says it is done, or the
  // program is no longer being built. Without background builds only finish() can tell.
  bool finishedWithoutWaiting(bool backgroundBuilds) const;
  // Ends the build, waiting for it when needed; true when the program is linked. The logs of a
  // failed build go to `diagnostics` when given.
  bool finish(std::string* diagnostics = nullptr);
  // Deletes whatever was made; every handle is zeroed.
  void release();

 private:
  uint32_t building = 0;
  uint32_t vertex = 0;
  uint32_t fragment = 0;
};

// The programs one kind of user shares in one context, with the small target they are warmed on.
class ProgramSet {
 public:
  // Pixels on a side of the warm-up target: a software rasteriser working in 64-pixel tiles makes
  // the code for a tile its triangles cover whole only when it first meets one, so a smaller
  // target would leave that for the first frame that draws with the program.
  static constexpr int kWarmSize = 64;

  std::vector<SharedProgram> programs;
  // The driver builds programs on threads of its own (the parallel shader compile extensions).
  bool backgroundBuilds = false;

  // The first program in the list not drawn with yet, or -1.
  int firstCold() const;
  // A kWarmSize square framebuffer the warm-up draws into in place of the host's; made on first
  // need, 0 when the driver gave none.
  uint32_t warmTarget();

 private:
  friend ProgramSet* acquireProgramSet(uint64_t key, int count);
  friend void releaseProgramSet(ProgramSet*& set);
  void releaseGl();

  void* context = nullptr;
  uint64_t key = 0;
  int users = 0;
  uint32_t warmFramebuffer = 0;
  uint32_t warmTexture = 0;
};

// The set for `key` in the current context, with one user more. A set seen for the first time is
// made with `count` idle programs (the only allocation), the driver's background builds turned on
// where offered; its first user starts them. Null when no context is current.
ProgramSet* acquireProgramSet(uint64_t key, int count);
// One user less; the last one deletes every GL object of the set (the context it was made in must
// be current). Zeroes the pointer; a null one is left alone.
void releaseProgramSet(ProgramSet*& set);

// How many program builds a frame has had to wait for, in the whole process; a frame that saw it
// grow has paid for a build and does no warm-up.
uint64_t programWaits();
