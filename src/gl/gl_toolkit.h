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

// Loads the GL entry points once per process and decides whether the context is usable
// (3.3 or later). Later calls answer the cached decision without touching GL.
bool loadGl();

class GlProgram {
 public:
  uint32_t id = 0;

  bool build(const char* vertexSource, const char* fragmentSource, std::string* diagnostics = nullptr);
  void release();
  int32_t uniform(const char* name);

 private:
  std::vector<std::pair<std::string, int32_t>> locations;
};

// Fragment source = version line + body; vertex source = the given one or the full-frame stage.
bool buildProgram(GlProgram& program, const char* fragmentBody, const char* vertexSource = nullptr);

void bindTexture(int unit, uint32_t texture);

class InstanceBuffer {
 public:
  uint32_t vao = 0;
  uint32_t vbo = 0;
  int32_t count = 0;
  int32_t floatsPerInstance = 0;
  int64_t capacity = 0;

  void create(std::initializer_list<int> attributeSizes, uint32_t divisor);
  void upload(const float* data, int32_t instanceCount);
  void release();
};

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
