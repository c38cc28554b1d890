/*
 * Creates the textures and framebuffers a host works with, reads pixels back, and records GL state
 * so that two moments can be compared. A typical frame check binds a HostFramebuffer, takes
 * queryGlState(), lets the drawing run, takes a second snapshot and asks differences() what
 * changed. Creation and read-back put the bindings they touch back, whereas bind() changes them on
 * purpose. The objects are plain GL names without destructors, so releaseTexture() and release()
 * must be called while their context is current.
 */
#include "host/gl_objects.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kshost {

// The picture's own size is the minimum for each side separately. A 100x50 picture with hardware
// size 128x64 gets 28 columns of padding on the right and 14 rows above it; with the default 0 the
// texture is exactly 100x50.
HostTexture createTexture(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t hardwareWidth,
                          uint32_t hardwareHeight, uint32_t padding) {
  HostTexture texture;
  texture.width = width;
  texture.height = height;
  texture.hardwareWidth = std::max(hardwareWidth, width);
  texture.hardwareHeight = std::max(hardwareHeight, height);
  // An empty size yields a texture with id 0 and no GL call; releaseTexture() accepts it.
  if (texture.hardwareWidth == 0 || texture.hardwareHeight == 0) return texture;

  // Splits the value from its highest byte down, independent of the machine's byte order: the
  // default 0xff00ffff becomes ff, 00, ff, ff, opaque magenta.
  const uint8_t pad[4] = {static_cast<uint8_t>(padding >> 24), static_cast<uint8_t>(padding >> 16),
                          static_cast<uint8_t>(padding >> 8), static_cast<uint8_t>(padding)};
  std::vector<uint8_t> texels(static_cast<size_t>(texture.hardwareWidth) * texture.hardwareHeight * 4);
  for (size_t i = 0; i < texels.size(); i += 4) std::memcpy(texels.data() + i, pad, 4);
  // Without a picture the whole texture stays padding. Source rows are `width` texels apart,
  // target rows `hardwareWidth`: for 100 in 128, row 1 is read at byte 400 and written at byte
  // 512.
  if (rgba != nullptr) {
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(texels.data() + static_cast<size_t>(y) * texture.hardwareWidth * 4,
                  rgba + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
    }
  }

  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &texture.id);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  // Rows of 4-byte texels always have a length divisible by 4, so GL reads the array without gaps
  // between rows.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(texture.hardwareWidth),
               static_cast<GLsizei>(texture.hardwareHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  // Only level 0 exists. GL's default minifying filter expects mipmaps and would leave the texture
  // incomplete, so a filter without them is needed.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return texture;
}

void releaseTexture(HostTexture& texture) {
  if (texture.id != 0) glDeleteTextures(1, &texture.id);
  // Resetting the record makes a second release do nothing and keeps a deleted id from being used
  // again.
  texture = HostTexture{};
}

// Old objects go first, so after a failure the framebuffer is empty rather than still holding its
// former size. The new texture's contents are undefined until something is cleared or drawn.
bool HostFramebuffer::create(int32_t w, int32_t h) {
  release();
  if (w < 1 || h < 1) return false;
  GLint previousTexture = 0;
  GLint previousFramebuffer = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
  glGenTextures(1, &colorTexture);
  glBindTexture(GL_TEXTURE_2D, colorTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
  // The status applies to the bound framebuffer, so it has to be read before the former binding
  // returns.
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  width = w;
  height = h;
  // Comes after width and height are set, so that an incomplete framebuffer ends with both at 0
  // again.
  if (!complete) release();
  return complete;
}

void HostFramebuffer::release() {
  if (fbo != 0) glDeleteFramebuffers(1, &fbo);
  if (colorTexture != 0) glDeleteTextures(1, &colorTexture);
  fbo = 0;
  colorTexture = 0;
  width = 0;
  height = 0;
}

// GL_FRAMEBUFFER sets the draw and the read binding together. Neither these nor the viewport are
// put back, so call it before taking a snapshot meant to include them.
void HostFramebuffer::bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, width, height);
}

// The new clear colour remains in the GL state, where queryGlState() records it; clear before the
// first of two snapshots to be compared.
void HostFramebuffer::clear(float red, float green, float blue, float alpha) const {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glClearColor(red, green, blue, alpha);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
}

// Pixel (x, y) starts at byte (y * width + x) * 4: at width 64, pixel (2, 1) is at 264. After
// release() both sides are 0 and the result is empty.
std::vector<uint8_t> HostFramebuffer::readPixels() const {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  if (fbo == 0) return pixels;
  GLint previousRead = 0;
  GLint previousAlignment = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  // An alignment of 4 suits RGBA8 rows of any width, so what is written matches the vector's size
  // exactly.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  return pixels;
}

GlState queryGlState() {
  GlState state;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &state.drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &state.readFramebuffer);
  glGetIntegerv(GL_VIEWPORT, state.viewport);
  glGetIntegerv(GL_CURRENT_PROGRAM, &state.program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &state.vertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &state.arrayBuffer);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &state.activeTexture);
  // Texture bindings belong to a unit and can only be queried for the active one, so each unit is
  // activated in turn. GL_ACTIVE_TEXTURE must therefore have been read before this loop.
  for (int unit = 0; unit < 8; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &state.textures[unit]);
    glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &state.bufferTextures[unit]);
  }
  glGetIntegerv(GL_TEXTURE_BUFFER, &state.textureBuffer);
  glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &state.uniformBuffer);
  for (GLuint point = 0; point < 4; ++point) {
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, point, &state.uniformBindings[point]);
    GLint64 value = 0;
    glGetInteger64i_v(GL_UNIFORM_BUFFER_START, point, &value);
    state.uniformStarts[point] = value;
    // Cleared again so that a failed size query gives 0 and not the start offset just read.
    value = 0;
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, point, &value);
    state.uniformSizes[point] = value;
  }
  // Puts back the unit that was active on entry, so the snapshot itself changes no state that it
  // records.
  glActiveTexture(static_cast<GLenum>(state.activeTexture));
  state.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
  glGetIntegerv(GL_BLEND_SRC_RGB, &state.blendSrcRgb);
  glGetIntegerv(GL_BLEND_DST_RGB, &state.blendDstRgb);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &state.blendSrcAlpha);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &state.blendDstAlpha);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &state.blendEquationRgb);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &state.blendEquationAlpha);
  state.scissorTest = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  glGetIntegerv(GL_SCISSOR_BOX, state.scissorBox);
  state.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  state.stencilTest = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
  state.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
  state.framebufferSrgb = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (int i = 0; i < 4; ++i) state.colorMask[i] = mask[i] == GL_TRUE;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &state.unpackAlignment);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, state.clearColor);
  return state;
}

// This state's value comes first, for example "program: 3 vs 0; blend: 1 vs 0". The equality
// operators rest on this text being empty, so a field added to GlState takes part in comparisons
// only once it is listed here.
std::string GlState::differences(const GlState& other) const {
  std::string out;
  // Widening to long long lets one helper take the flags, the 32-bit names and the 64-bit ranges.
  // The longest name has 21 characters, so even with two full 64-bit numbers an entry fits the 128
  // bytes.
  const auto field = [&out](const char* name, long long mine, long long theirs) {
    if (mine == theirs) return;
    char text[128];
    std::snprintf(text, sizeof text, "%s%s: %lld vs %lld", out.empty() ? "" : "; ", name, mine, theirs);
    out += text;
  };
  field("draw framebuffer", drawFramebuffer, other.drawFramebuffer);
  field("read framebuffer", readFramebuffer, other.readFramebuffer);
  static const char* const viewportNames[4] = {"viewport x", "viewport y", "viewport width", "viewport height"};
  for (int i = 0; i < 4; ++i) field(viewportNames[i], viewport[i], other.viewport[i]);
  field("program", program, other.program);
  field("vertex array", vertexArray, other.vertexArray);
  field("array buffer", arrayBuffer, other.arrayBuffer);
  field("active texture", activeTexture, other.activeTexture);
  static const char* const textureNames[8] = {"texture unit 0", "texture unit 1", "texture unit 2", "texture unit 3",
                                              "texture unit 4", "texture unit 5", "texture unit 6", "texture unit 7"};
  for (int i = 0; i < 8; ++i) field(textureNames[i], textures[i], other.textures[i]);
  static const char* const bufferTextureNames[8] = {
      "buffer texture unit 0", "buffer texture unit 1", "buffer texture unit 2", "buffer texture unit 3",
      "buffer texture unit 4", "buffer texture unit 5", "buffer texture unit 6", "buffer texture unit 7"};
  for (int i = 0; i < 8; ++i) field(bufferTextureNames[i], bufferTextures[i], other.bufferTextures[i]);
  field("texture buffer", textureBuffer, other.textureBuffer);
  field("uniform buffer", uniformBuffer, other.uniformBuffer);
  static const char* const bindingNames[4] = {"uniform binding 0", "uniform binding 1", "uniform binding 2",
                                              "uniform binding 3"};
  static const char* const startNames[4] = {"uniform start 0", "uniform start 1", "uniform start 2",
                                            "uniform start 3"};
  static const char* const sizeNames[4] = {"uniform size 0", "uniform size 1", "uniform size 2", "uniform size 3"};
  for (int i = 0; i < 4; ++i) {
    field(bindingNames[i], uniformBindings[i], other.uniformBindings[i]);
    field(startNames[i], uniformStarts[i], other.uniformStarts[i]);
    field(sizeNames[i], uniformSizes[i], other.uniformSizes[i]);
  }
  field("blend", blend, other.blend);
  field("blend src rgb", blendSrcRgb, other.blendSrcRgb);
  field("blend dst rgb", blendDstRgb, other.blendDstRgb);
  field("blend src alpha", blendSrcAlpha, other.blendSrcAlpha);
  field("blend dst alpha", blendDstAlpha, other.blendDstAlpha);
  field("blend equation rgb", blendEquationRgb, other.blendEquationRgb);
  field("blend equation alpha", blendEquationAlpha, other.blendEquationAlpha);
  field("scissor test", scissorTest, other.scissorTest);
  static const char* const scissorNames[4] = {"scissor x", "scissor y", "scissor width", "scissor height"};
  for (int i = 0; i < 4; ++i) field(scissorNames[i], scissorBox[i], other.scissorBox[i]);
  field("depth test", depthTest, other.depthTest);
  field("stencil test", stencilTest, other.stencilTest);
  field("cull face", cullFace, other.cullFace);
  field("framebuffer sRGB", framebufferSrgb, other.framebufferSrgb);
  static const char* const maskNames[4] = {"colour mask red", "colour mask green", "colour mask blue", "colour mask alpha"};
  for (int i = 0; i < 4; ++i) field(maskNames[i], colorMask[i], other.colorMask[i]);
  field("unpack alignment", unpackAlignment, other.unpackAlignment);
  // Clear colours in 1/1000 steps: the values set and read back are the same floats.
  static const char* const clearNames[4] = {"clear red", "clear green", "clear blue", "clear alpha"};
  for (int i = 0; i < 4; ++i) {
    // Rounding makes tiny differences equal: 0.25 and 0.2503 both become 250. The text shows the
    // scaled values, so 0.5 against 1.0 reads "500 vs 1000".
    field(clearNames[i], std::lround(clearColor[i] * 1000.0f), std::lround(other.clearColor[i] * 1000.0f));
  }
  return out;
}

// Call it once before the code under test to drop old errors and once after it to get that code's
// first one. The loop discards at most 16 more, so it ends even if glGetError keeps reporting
// errors.
uint32_t takeGlError() {
  const GLenum first = glGetError();
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  return first;
}

}  // namespace kshost
