// The thin layer over OpenGL the rest of the plug-in draws with. Render thread only; GL objects
// are created and released explicitly, never by destructors.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Resolves one GL entry point by name for the context that is current; null when unknown.
void* resolveGlProc(const char* name);

// Some drivers answer wglGetProcAddress with small integers or all-ones instead of null for
// functions they only export from opengl32.dll; those answers must not be called.
bool isUsableWglProc(const void* proc);

// The oldest context whose entry points the toolkit loads: 3.3. The programs ask for 4.1 core
// themselves, so an older context fails at their build and the picture passes through.
bool isSupportedGlVersion(int major, int minor);

// Loads the GL entry points once per process and decides whether the context is usable
// (isSupportedGlVersion). Later calls answer the cached decision without touching GL; a failure is final.
bool loadGl();

class GlProgram {
 public:
  uint32_t id = 0;

  // Compiles and links the two complete sources. On failure `id` stays 0, every GL object made
  // here is deleted, and `diagnostics` (when given) receives "[vs] ", "[fs] " or "[link] " logs.
  bool build(const char* vertexSource, const char* fragmentSource, std::string* diagnostics = nullptr);
  void release();
  // Location of a uniform of the current program, cached by name (-1 included).
  int32_t uniform(const char* name);

 private:
  std::vector<std::pair<std::string, int32_t>> locations;
};

// The complete fragment source of a body: the version line, then the body.
std::string fragmentSource(const char* fragmentBody);

// Fragment source = version line + body; vertex source = the given one or the full-frame stage.
// The logs of a failed build go to `diagnostics` when given, and are dropped otherwise.
bool buildProgram(GlProgram& program, const char* fragmentBody, const char* vertexSource = nullptr,
                  std::string* diagnostics = nullptr);

// Makes the unit active and binds the texture (0 unbinds) to its 2D target; the unit stays active.
void bindTexture(int unit, uint32_t texture);

// One GL buffer whose storage grows to the largest upload and never shrinks, so a layout that
// comes back costs no new storage.
class GrowBuffer {
 public:
  uint32_t id = 0;
  int64_t capacity = 0;  // bytes of the storage

  // False when the driver gave no buffer.
  bool create();
  // Binds the buffer to `target`, fills it from `data` (an empty upload copies nothing) and
  // leaves the target unbound.
  void upload(uint32_t target, const void* data, int64_t bytes, uint32_t usage);
  void release();
};

// One vertex array with one buffer of interleaved per-instance float attributes (attribute i at
// location i).
class InstanceBuffer {
 public:
  uint32_t vao = 0;
  GrowBuffer storage;
  int32_t count = 0;
  int32_t floatsPerInstance = 0;

  void create(std::initializer_list<int> attributeSizes, uint32_t divisor);
  void upload(const float* data, int32_t instanceCount);
  void release();
};

// An attribute-less vertex array; the full-frame vertex stage makes its three vertices.
class FullscreenTriangle {
 public:
  uint32_t vao = 0;

  void create();
  void release();
  void draw() const;
};

extern const char* const kGlslVersionLine;     // "#version 410 core\n"
extern const char* const kFullFrameVertexSource;
extern const char* const kCopyFragmentBody;
