/*
 * Keeps a process-wide list of program sets, one per pair of GL context and key, and counts the
 * users of each. A SharedProgram goes from start() to finish(): the first queues compile and link
 * without asking how they went, the second asks and takes ownership of the result. Between the
 * two, finishedWithoutWaiting() lets a caller poll where the driver builds in the background. The
 * list is guarded by a mutex, but the GL calls need the set's own context current.
 */
#include "gl/shared_programs.h"

#include <glad/gl.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// GL_KHR_parallel_shader_compile (GL_ARB_parallel_shader_compile has the same values); the
// loader is generated without extensions.
constexpr GLenum kCompletionStatus = 0x91B1;
constexpr GLuint kAsManyThreadsAsTheDriverLikes = 0xFFFFFFFFu;
using MaxShaderCompilerThreadsFn = void(GLAD_API_PTR*)(GLuint);

// Goes up once per build, when finish() takes a program out of kBuilding.
std::atomic<uint64_t> waits{0};

// Callers hold plain pointers to the sets, so each lives in its own allocation; growing the vector
// moves only the owning pointers.
struct Registry {
  std::mutex lock;
  std::vector<std::unique_ptr<ProgramSet>> sets;
};

Registry& registry() {
  static Registry everything;
  return everything;
}

// Goes through the names by index because a core context no longer answers GL_EXTENSIONS as one
// string.
bool hasExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* text = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (text != nullptr && std::strcmp(text, name) == 0) return true;
  }
  return false;
}

// Lets the driver build on threads of its own where it offers to, so programs started together
// are built side by side, off the thread that draws. False when it does not offer it.
bool turnOnBackgroundBuilds() {
  const char* const kinds[][2] = {{"GL_KHR_parallel_shader_compile", "glMaxShaderCompilerThreadsKHR"},
                                  {"GL_ARB_parallel_shader_compile", "glMaxShaderCompilerThreadsARB"}};
  for (const auto& kind : kinds) {
    // The extension list decides, not the address: some resolvers answer a non-null pointer even
    // for functions the context does not have.
    if (!hasExtension(kind[0])) continue;
    void* proc = resolveGlProc(kind[1]);
    if (proc == nullptr) continue;
    MaxShaderCompilerThreadsFn setThreads = nullptr;
    std::memcpy(&setThreads, &proc, sizeof proc);
    setThreads(kAsManyThreadsAsTheDriverLikes);
    return true;
  }
  return false;
}

void appendLog(std::string& out, const char* prefix, const char* log, GLsizei length, GLsizei capacity) {
  if (length < 0) length = 0;
  if (length > capacity - 1) length = capacity - 1;
  out.append(prefix);
  out.append(log, static_cast<size_t>(length));
}

// A stage that compiled adds nothing, so a pure link failure shows only the "[link] " log.
void appendShaderLog(std::string& out, GLuint shader, const char* prefix) {
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return;
  char log[4096];
  GLsizei length = 0;
  glGetShaderInfoLog(shader, sizeof log, &length, log);
  appendLog(out, prefix, log, length, sizeof log);
}

// The compile status is deliberately left unread, since asking could make the driver finish on
// this thread.
GLuint startStage(GLenum stage, const char* source) {
  const GLuint shader = glCreateShader(stage);
  if (shader == 0) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

}  // namespace

// Marked failed up front so that the early return on a null source leaves kFailed, not the kIdle
// that release() sets.
void SharedProgram::start(const char* vertexSource, const char* fragmentSource) {
  release();
  state = State::kFailed;
  if (vertexSource == nullptr || fragmentSource == nullptr) return;
  vertex = startStage(GL_VERTEX_SHADER, vertexSource);
  // Each step runs only if the one before gave a handle, so `building` being 0 covers all three
  // failures, and release() clears whatever was made.
  fragment = vertex != 0 ? startStage(GL_FRAGMENT_SHADER, fragmentSource) : 0;
  building = fragment != 0 ? glCreateProgram() : 0;
  if (building == 0) {
    release();
    state = State::kFailed;
    return;
  }
  glAttachShader(building, vertex);
  glAttachShader(building, fragment);
  glLinkProgram(building);
  state = State::kBuilding;
}

// Idle, ready and failed programs answer true because finish() returns at once for them. The
// completion query itself does not block.
bool SharedProgram::finishedWithoutWaiting(bool backgroundBuilds) const {
  if (state != State::kBuilding) return true;
  if (!backgroundBuilds) return false;
  GLint done = GL_FALSE;
  glGetProgramiv(building, kCompletionStatus, &done);
  return done == GL_TRUE;
}

// May be called again at no cost: once the build has ended it only repeats the outcome, and an
// idle program answers false.
bool SharedProgram::finish(std::string* diagnostics) {
  if (state != State::kBuilding) return state == State::kReady;
  ++waits;
  GLint linked = GL_FALSE;
  // This is the query that waits for the driver.
  glGetProgramiv(building, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) {
    program.id = building;
    // Ownership has passed to `program`; left set, release() would delete the same id twice.
    building = 0;
    // The program keeps what it needs; the shader objects go with it once it is deleted.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    vertex = 0;
    fragment = 0;
    state = State::kReady;
    return true;
  }
  if (diagnostics != nullptr) {
    // Compile errors first come to light here, so the shaders have to be kept until their logs are
    // read.
    appendShaderLog(*diagnostics, vertex, "[vs] ");
    appendShaderLog(*diagnostics, fragment, "[fs] ");
    char log[4096];
    GLsizei length = 0;
    glGetProgramInfoLog(building, sizeof log, &length, log);
    appendLog(*diagnostics, "[link] ", log, length, sizeof log);
  }
  release();
  state = State::kFailed;
  return false;
}

// `prepared` and `warm` describe the deleted program, so they are cleared too; the next build must
// have its uniforms set and be drawn with again.
void SharedProgram::release() {
  program.release();
  if (building != 0) glDeleteProgram(building);
  if (vertex != 0) glDeleteShader(vertex);
  if (fragment != 0) glDeleteShader(fragment);
  building = 0;
  vertex = 0;
  fragment = 0;
  state = State::kIdle;
  prepared = false;
  warm = false;
}

// Looks at `warm` alone: a program that was never started or has failed counts as cold as well.
int ProgramSet::firstCold() const {
  for (size_t i = 0; i < programs.size(); ++i) {
    if (!programs[i].warm) return static_cast<int>(i);
  }
  return -1;
}

// Callers bind the answer themselves. Only the call that makes the framebuffer leaves it bound;
// later calls return the id and touch no GL state.
uint32_t ProgramSet::warmTarget() {
  if (warmFramebuffer != 0) return warmFramebuffer;
  glGenTextures(1, &warmTexture);
  glGenFramebuffers(1, &warmFramebuffer);
  if (warmTexture != 0 && warmFramebuffer != 0) {
    glBindTexture(GL_TEXTURE_2D, warmTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWarmSize, kWarmSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, warmFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, warmTexture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return warmFramebuffer;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (warmFramebuffer != 0) glDeleteFramebuffers(1, &warmFramebuffer);
  if (warmTexture != 0) glDeleteTextures(1, &warmTexture);
  warmFramebuffer = 0;
  warmTexture = 0;
  // Nothing to warm on: every program counts as warm, and a first draw pays for itself.
  for (SharedProgram& program : programs) program.warm = true;
  return 0;
}

void ProgramSet::releaseGl() {
  for (SharedProgram& program : programs) program.release();
  if (warmFramebuffer != 0) glDeleteFramebuffers(1, &warmFramebuffer);
  if (warmTexture != 0) glDeleteTextures(1, &warmTexture);
  warmFramebuffer = 0;
  warmTexture = 0;
}

// `count` matters only when the set is made; a later caller gets the existing set at its existing
// size, so users of one key must agree on the count.
ProgramSet* acquireProgramSet(uint64_t key, int count) {
  void* context = currentGlContext();
  if (context == nullptr || count < 0) return nullptr;
  Registry& all = registry();
  std::lock_guard<std::mutex> hold(all.lock);
  for (const auto& set : all.sets) {
    if (set->context == context && set->key == key) {
      ++set->users;
      return set.get();
    }
  }
  auto made = std::make_unique<ProgramSet>();
  made->context = context;
  made->key = key;
  made->users = 1;
  made->programs.resize(static_cast<size_t>(count));
  // Asked here because the context is known to be current and this runs once per set.
  made->backgroundBuilds = turnOnBackgroundBuilds();
  all.sets.push_back(std::move(made));
  // `made` is empty after the move, so the pointer is taken from the list.
  return all.sets.back().get();
}

void releaseProgramSet(ProgramSet*& set) {
  if (set == nullptr) return;
  Registry& all = registry();
  std::lock_guard<std::mutex> hold(all.lock);
  if (--set->users <= 0) {
    // The GL objects go before the erase, which destroys the only record of their ids.
    set->releaseGl();
    for (auto it = all.sets.begin(); it != all.sets.end(); ++it) {
      if (it->get() == set) {
        all.sets.erase(it);
        // The erase invalidates the iterator, so the loop must stop here.
        break;
      }
    }
  }
  set = nullptr;
}

// The count never goes down, so callers compare two readings: 3 before and 4 after means one build
// was finished in between.
uint64_t programWaits() { return waits.load(); }
