// The GL objects a host hands to a plug-in (an input texture, a framebuffer to draw into), pixel
// read-back, and a snapshot of the GL state a plug-in must leave as it found it. Uses the host's
// own GL entry points; a context from GlContext must be current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ffgl/ffgl_abi.h"

namespace kshost {

struct HostTexture {
  uint32_t id = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t hardwareWidth = 0;
  uint32_t hardwareHeight = 0;

  ffgl::Texture record() const { return ffgl::Texture{width, height, hardwareWidth, hardwareHeight, id}; }
};

// An RGBA8 picture (rows bottom first, as GL reads them) in the lower-left corner of a texture of
// the hardware size; a hardware size below the picture's is raised to it. The texels outside the
// picture hold `padding` (0xRRGGBBAA), so a plug-in that samples them shows it.
HostTexture createTexture(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t hardwareWidth = 0,
                          uint32_t hardwareHeight = 0, uint32_t padding = 0xff00ffffu);
void releaseTexture(HostTexture& texture);

// A framebuffer with one RGBA8 colour texture, serving as the host's framebuffer.
class HostFramebuffer {
 public:
  uint32_t fbo = 0;
  uint32_t colorTexture = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool create(int32_t width, int32_t height);
  void release();
  // Binds it and sets the viewport to all of it, as a host does before a frame.
  void bind() const;
  void clear(float red, float green, float blue, float alpha) const;
  // RGBA8, rows bottom first; keeps the bound framebuffer as it was.
  std::vector<uint8_t> readPixels() const;
};

// The GL state a plug-in is expected to restore at the end of its frame.
struct GlState {
  int32_t drawFramebuffer = 0;
  int32_t readFramebuffer = 0;
  int32_t viewport[4] = {0, 0, 0, 0};
  int32_t program = 0;
  int32_t vertexArray = 0;
  int32_t arrayBuffer = 0;
  int32_t activeTexture = 0;
  int32_t textures[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // GL_TEXTURE_2D binding of units 0 to 7
  int32_t bufferTextures[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // GL_TEXTURE_BUFFER binding of units 0 to 7
  int32_t textureBuffer = 0;  // the buffer bound to the GL_TEXTURE_BUFFER target
  int32_t uniformBuffer = 0;  // the buffer bound to the GL_UNIFORM_BUFFER target
  // The buffer and range bound at uniform buffer binding points 0 to 3.
  int32_t uniformBindings[4] = {0, 0, 0, 0};
  int64_t uniformStarts[4] = {0, 0, 0, 0};
  int64_t uniformSizes[4] = {0, 0, 0, 0};
  bool blend = false;
  int32_t blendSrcRgb = 0;
  int32_t blendDstRgb = 0;
  int32_t blendSrcAlpha = 0;
  int32_t blendDstAlpha = 0;
  int32_t blendEquationRgb = 0;
  int32_t blendEquationAlpha = 0;
  bool scissorTest = false;
  int32_t scissorBox[4] = {0, 0, 0, 0};
  bool depthTest = false;
  bool stencilTest = false;
  bool cullFace = false;
  bool framebufferSrgb = false;
  bool colorMask[4] = {true, true, true, true};
  int32_t unpackAlignment = 0;
  float clearColor[4] = {0, 0, 0, 0};

  // Names of the fields that differ, with both values; empty when the states are equal.
  std::string differences(const GlState& other) const;
  bool operator==(const GlState& other) const { return differences(other).empty(); }
  bool operator!=(const GlState& other) const { return !(*this == other); }
};

// Reads the state; the active texture unit is visited and put back.
GlState queryGlState();

// Discards pending GL errors and answers the first one (GL_NO_ERROR when there was none).
uint32_t takeGlError();

}  // namespace kshost
