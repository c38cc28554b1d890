/*
 * Loads the GL entry points and wraps programs, buffers and vertex arrays in small structs whose
 * zero handle means there is nothing to use. loadGl() comes first, with a context current, because
 * everything else calls through the pointers it fills. Creating or building releases what was held
 * before, and a failure leaves zero handles that later uploads and draws skip. Since no destructor
 * touches GL, owners call release() while the context is current.
 */
#include "gl/gl_toolkit.h"

#include <glad/gl.h>

#include <cstring>

namespace {

// A context that keeps reporting errors (a lost one, say) must not hold the caller forever.
constexpr int kMaxErrorsDiscarded = 64;

// glGetError hands back one recorded error per call, so clearing them takes a loop.
void discardGlErrors() {
  for (int i = 0; i < kMaxErrorsDiscarded && glGetError() != GL_NO_ERROR; ++i) {
  }
}

GLADapiproc loadThroughResolver(const char* name) {
  return reinterpret_cast<GLADapiproc>(resolveGlProc(name));
}

// The null check must precede the version query, which itself calls through glGetIntegerv and
// glGetError.
bool loadOnce() {
  if (gladLoadGL(loadThroughResolver) == 0) return false;
  if (glad_glCreateShader == nullptr || glad_glGenVertexArrays == nullptr ||
      glad_glVertexAttribDivisor == nullptr || glad_glGetString == nullptr ||
      glad_glGetIntegerv == nullptr || glad_glGetError == nullptr) {
    return false;
  }
  // Contexts before 3.0 do not know these queries and leave the zeros in place.
  GLint major = 0;
  GLint minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // The version queries can raise errors on an old context; they are dropped here so they don't
  // surface in someone else's check. Such a context reads as 0.0 and is refused.
  discardGlErrors();
  return isSupportedGlVersion(major, minor);
}

// The length is held to capacity - 1, leaving out the terminator: a 4096-byte buffer gives at most
// 4095 characters. The prefix is added even when the driver's log is empty.
void appendLog(std::string& out, const char* prefix, const char* log, GLsizei length, GLsizei capacity) {
  if (length < 0) length = 0;
  if (length > capacity - 1) length = capacity - 1;
  out.append(prefix);
  out.append(log, static_cast<size_t>(length));
}

// Answers 0 on failure with nothing left to delete. The caller owns a shader that compiled.
GLuint compileStage(GLenum stage, const char* source, const char* prefix, std::string* diagnostics) {
  const GLuint shader = glCreateShader(stage);
  if (shader == 0) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  if (diagnostics != nullptr) {
    char log[4096];
    GLsizei length = 0;
    glGetShaderInfoLog(shader, sizeof log, &length, log);
    appendLog(*diagnostics, prefix, log, length, sizeof log);
  }
  glDeleteShader(shader);
  return 0;
}

}  // namespace

// Compared as a signed integer so that an all-ones pointer equals -1.
bool isUsableWglProc(const void* proc) {
  const auto value = reinterpret_cast<intptr_t>(proc);
  return value != 0 && value != 1 && value != 2 && value != 3 && value != -1;
}

// 3.3 and 4.0 pass, 3.2 does not: the minor number counts only when the major is 3.
bool isSupportedGlVersion(int major, int minor) {
  return major > 3 || (major == 3 && minor >= 3);
}

bool loadGl() {
  static const bool ready = loadOnce();
  return ready;
}

// The old program goes first, so a failed rebuild never leaves a stale id behind. `id` is set only
// once the link has succeeded, and each early return deletes the shaders made up to there.
bool GlProgram::build(const char* vertexSource, const char* fragmentSource, std::string* diagnostics) {
  release();
  if (vertexSource == nullptr || fragmentSource == nullptr) return false;
  const GLuint vertex = compileStage(GL_VERTEX_SHADER, vertexSource, "[vs] ", diagnostics);
  if (vertex == 0) return false;
  const GLuint fragment = compileStage(GL_FRAGMENT_SHADER, fragmentSource, "[fs] ", diagnostics);
  if (fragment == 0) {
    glDeleteShader(vertex);
    return false;
  }
  const GLuint program = glCreateProgram();
  if (program == 0) {
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return false;
  }
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // The program keeps what it needs; the shader objects go with it once it is deleted.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) {
    id = program;
    return true;
  }
  if (diagnostics != nullptr) {
    char log[4096];
    GLsizei length = 0;
    glGetProgramInfoLog(program, sizeof log, &length, log);
    appendLog(*diagnostics, "[link] ", log, length, sizeof log);
  }
  glDeleteProgram(program);
  return false;
}

// Locations belong to one linked program, so the cache is emptied with it; kept, it would hand old
// locations to the next program.
void GlProgram::release() {
  if (id != 0) glDeleteProgram(id);
  id = 0;
  locations.clear();
}

int32_t GlProgram::uniform(const char* name) {
  // Without a program there is nothing to ask, and nothing worth caching for the next one.
  if (name == nullptr || id == 0) return -1;
  const size_t length = std::strlen(name);
  // A linear search over the names asked for so far. Checking the length first tells "uTex" from
  // "uTexel", keeps memcmp inside the stored name and lets a hit pass without building a string.
  for (const auto& entry : locations) {
    if (entry.first.size() == length && std::memcmp(entry.first.data(), name, length) == 0) {
      return entry.second;
    }
  }
  const int32_t location = glGetUniformLocation(id, name);
  locations.emplace_back(std::string(name, length), location);
  return location;
}

std::string fragmentSource(const char* fragmentBody) {
  std::string fragment(kGlslVersionLine);
  if (fragmentBody != nullptr) fragment += fragmentBody;
  return fragment;
}

// A missing body counts as a failed build and also drops the program held before.
bool buildProgram(GlProgram& program, const char* fragmentBody, const char* vertexSource,
                  std::string* diagnostics) {
  if (fragmentBody == nullptr) {
    program.release();
    return false;
  }
  const std::string fragment = fragmentSource(fragmentBody);
  std::string ownDiagnostics;
  return program.build(vertexSource != nullptr ? vertexSource : kFullFrameVertexSource, fragment.c_str(),
                       diagnostics != nullptr ? diagnostics : &ownDiagnostics);
}

void bindTexture(int unit, uint32_t texture) {
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_2D, texture);
}

// release() also zeroes `capacity`, so the first upload with any bytes allocates storage for the
// new buffer.
bool GrowBuffer::create() {
  release();
  glGenBuffers(1, &id);
  return id != 0;
}

// Starting empty, 400 bytes allocate 400; a following 100 overwrite the front and leave the rest
// as it was; 600 then allocate anew. `data` must hold at least `bytes` bytes.
void GrowBuffer::upload(uint32_t target, const void* data, int64_t bytes, uint32_t usage) {
  if (id == 0) return;
  glBindBuffer(target, id);
  if (capacity < bytes) {
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, usage);
    capacity = bytes;
  } else if (bytes != 0) {
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
  }
  glBindBuffer(target, 0);
}

void GrowBuffer::release() {
  if (id != 0) glDeleteBuffers(1, &id);
  id = 0;
  capacity = 0;
}

// Sizes {2, 4} give 6 floats and a stride of 24 bytes, with location 0 at offset 0 and location 1
// at offset 8. A divisor of 1 steps the attributes once per instance, 0 once per vertex.
void InstanceBuffer::create(std::initializer_list<int> attributeSizes, uint32_t divisor) {
  release();
  glGenVertexArrays(1, &vao);
  if (vao == 0 || !storage.create()) {
    // Half a pair is no use: both handles go back to 0, and upload() then does nothing.
    release();
    return;
  }
  int total = 0;
  for (const int size : attributeSizes) total += size;
  floatsPerInstance = total;
  const GLsizei stride = static_cast<GLsizei>(total) * static_cast<GLsizei>(sizeof(float));
  glBindVertexArray(vao);
  // glVertexAttribPointer records the buffer bound at that moment in the vertex array, so this
  // bind must come before the loop. Later growth keeps the buffer's id, so the attributes need no
  // second setup.
  glBindBuffer(GL_ARRAY_BUFFER, storage.id);
  GLuint location = 0;
  uintptr_t offset = 0;
  for (const int size : attributeSizes) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    glVertexAttribDivisor(location, divisor);
    offset += static_cast<uintptr_t>(size) * sizeof(float);
    ++location;
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  count = 0;
}

void InstanceBuffer::upload(const float* data, int32_t instanceCount) {
  if (storage.id == 0) return;
  // Nothing to copy from is an empty upload, not a read through a null pointer.
  if (instanceCount < 0 || data == nullptr) instanceCount = 0;
  // Widened before multiplying, so a large count can't overflow 32 bits; 6 floats for 10 instances
  // make 240 bytes.
  const int64_t size = static_cast<int64_t>(floatsPerInstance) * instanceCount * static_cast<int64_t>(sizeof(float));
  storage.upload(GL_ARRAY_BUFFER, data, size, GL_DYNAMIC_DRAW);
  // The buffer may still hold older instances past this count, so draws must go by `count`, not by
  // the storage's capacity.
  count = instanceCount;
}

void InstanceBuffer::release() {
  storage.release();
  if (vao != 0) glDeleteVertexArrays(1, &vao);
  vao = 0;
  count = 0;
  floatsPerInstance = 0;
}

// Unlike the other create() methods this keeps an existing array, so repeated calls are harmless.
void FullscreenTriangle::create() {
  if (vao == 0) glGenVertexArrays(1, &vao);
}

void FullscreenTriangle::release() {
  if (vao != 0) glDeleteVertexArrays(1, &vao);
  vao = 0;
}

// The program, framebuffer and viewport are the caller's to set; the vertex array binding ends at
// 0.
void FullscreenTriangle::draw() const {
  // A core context draws nothing without a vertex array; skip the error.
  if (vao == 0) return;
  glBindVertexArray(vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
}
