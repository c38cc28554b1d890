// The real effect, driven through plugMain from a host whose GL state is nowhere near the
// defaults: every piece of it must come back after the frame, whether the frame drew boxes,
// polygon outlines, or threw half-way with the outlines bound.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "effect/kerbstitch.h"
#include "ffgl/ffgl_abi.h"
#include "gl/gl_toolkit.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "missing.h"
#include "patience.h"
#include "wine_path.h"

FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
// The host draws into part of its target only.
constexpr int32_t kViewport[4] = {3, 5, kWidth - 10, kHeight - 12};
constexpr uint8_t kSentinel[4] = {0, 255, 0, 255};

int32_t paramIndex(const char* name) {
  for (uint32_t i = 0; i < 128; ++i) {
    const ffgl::FFMixed answer = plugMain(ffgl::kGetParameterName, ffgl::mixedFromUInt(i), nullptr);
    if (answer.PointerValue == nullptr) return -1;
    if (std::string(static_cast<const char*>(answer.PointerValue)) == name) return static_cast<int32_t>(i);
  }
  return -1;
}

bool setParam(void* instance, const char* name, ffgl::FFMixed value) {
  const int32_t index = paramIndex(name);
  if (index < 0) return false;
  ffgl::SetParameterRecord r{static_cast<uint32_t>(index), value};
  return plugMain(ffgl::kSetParameter, ffgl::mixedFromPointer(&r), instance).UIntValue == ffgl::kSuccess;
}

int drawCalls = 0;
void GLAD_API_PTR throwingDraw(GLenum, GLint, GLsizei, GLsizei) {
  ++drawCalls;
  throw std::runtime_error("the box draw failed");
}

struct Case {
  const char* name;
  float polygonSlices;  // "Polygon Slices": 0 Box, 1 Shape
  bool renderThrows;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class HostStateTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string error;
    if (!context.create(4, 1, &error)) KS_SKIP_FOR_MISSING() << "no GL 4.1 context: " << error;
    std::vector<uint8_t> picture(static_cast<size_t>(kWidth * kHeight * 4));
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : 40 + i % 4 * 50);
    input = kshost::createTexture(picture.data(), kWidth, kHeight);
    ASSERT_TRUE(target.create(kWidth, kHeight));
    ASSERT_TRUE(readSide.create(8, 8));
  }

  void TearDown() override {
    if (!context.valid()) return;
    glBindVertexArray(0);
    glUseProgram(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(5, buffers);
    glDeleteTextures(3, textures);
    hostProgram.release();
    target.release();
    readSide.release();
    kshost::releaseTexture(input);
  }

  // Everything a busy host might have bound or switched on when it hands over a frame.
  void makeHostState() {
    ASSERT_TRUE(buildProgram(hostProgram, "out vec4 o; void main() { o = vec4(1.0); }"));
    glGenVertexArrays(1, &vao);
    glGenBuffers(5, buffers);
    glGenTextures(3, textures);
    glBindVertexArray(vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBindBuffer(GL_TEXTURE_BUFFER, buffers[2]);
    glBufferData(GL_TEXTURE_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    glBindTexture(GL_TEXTURE_BUFFER, textures[0]);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffers[2]);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    // A range of one uniform buffer at every binding point an effect may read from, another bound
    // to the target.
    glBindBuffer(GL_UNIFORM_BUFFER, buffers[3]);
    glBufferData(GL_UNIFORM_BUFFER, 4096, nullptr, GL_STATIC_DRAW);
    GLint alignment = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    for (GLuint point = 0; point < 4; ++point) {
      glBindBufferRange(GL_UNIFORM_BUFFER, point, buffers[3], static_cast<GLintptr>(alignment) * point, 512);
    }
    glBindBuffer(GL_UNIFORM_BUFFER, buffers[4]);
    // The polygon outlines' unit and the active one hold a buffer texture; 2D textures on four.
    for (const int unit : {0, 1, 2, 3}) {
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, unit % 2 == 0 ? textures[1] : textures[2]);
      if (unit % 2 == 1) glBindTexture(GL_TEXTURE_BUFFER, textures[0]);
    }
    glActiveTexture(GL_TEXTURE3);
    glUseProgram(hostProgram.id);
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kWidth, kHeight);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readSide.fbo);
    glViewport(kViewport[0], kViewport[1], kViewport[2], kViewport[3]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  }

  uint32_t frame(void* instance) {
    ffgl::Texture record = input.record();
    ffgl::Texture* inputs[1] = {&record};
    ffgl::ProcessOpenGLRecord r{1, inputs, target.fbo};
    return plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&r), instance).UIntValue;
  }

  // Fills the target with a colour no pass draws, through a state of its own that is put back.
  void fillTarget(const kshost::GlState& host) {
    target.clear(kSentinel[0] / 255.0f, kSentinel[1] / 255.0f, kSentinel[2] / 255.0f, kSentinel[3] / 255.0f);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(host.drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(host.readFramebuffer));
    glViewport(host.viewport[0], host.viewport[1], host.viewport[2], host.viewport[3]);
    glClearColor(host.clearColor[0], host.clearColor[1], host.clearColor[2], host.clearColor[3]);
  }

  kshost::GlContext context;
  kshost::HostTexture input;
  kshost::HostFramebuffer target;
  kshost::HostFramebuffer readSide;
  GlProgram hostProgram;
  GLuint vao = 0;
  GLuint buffers[5] = {};
  GLuint textures[3] = {};
};

TEST_P(HostStateTest, EveryPieceOfTheHostStateComesBack) {
  const Case& c = GetParam();
  ffgl::Viewport viewport{0, 0, kWidth, kHeight};
  void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(reinterpret_cast<uintptr_t>(instance), uintptr_t{ffgl::FF_FAIL});
  const std::string stage = kstest::hostPath(KS_STAGE_FILE);
  ASSERT_TRUE(setParam(instance, "Slices", ffgl::mixedFromFloat(0.0f)));  // Advanced Output
  ASSERT_TRUE(setParam(instance, "Polygon Slices", ffgl::mixedFromFloat(c.polygonSlices)));
  ASSERT_TRUE(setParam(instance, "Preset File", ffgl::mixedFromPointer(stage.c_str())));

  ASSERT_NO_FATAL_FAILURE(makeHostState());
  const kshost::GlState host = kshost::queryGlState();
  ASSERT_EQ(host.activeTexture, GL_TEXTURE3);
  ASSERT_NE(host.drawFramebuffer, host.readFramebuffer);
  ASSERT_EQ(kshost::takeGlError(), static_cast<uint32_t>(GL_NO_ERROR));

  // The stage's layout is read on the store's thread; the outlines are there once it arrived.
  const auto& geometry = static_cast<Kerbstitch*>(instance)->geometry;
  ASSERT_TRUE(kstest::eventually(
      [&] { return frame(instance) == ffgl::kSuccess && geometry.boxList().size() > 1 &&
                   (c.polygonSlices < 0.5f || geometry.polygonCount() > 0); },
      std::chrono::seconds(5)))
      << "the stage layout did not arrive";

  fillTarget(host);
  auto original = glad_glDrawArraysInstanced;
  drawCalls = 0;
  if (c.renderThrows) glad_glDrawArraysInstanced = &throwingDraw;
  const uint32_t answer = frame(instance);
  glad_glDrawArraysInstanced = original;
  EXPECT_EQ(answer, ffgl::kSuccess);
  if (c.renderThrows) {
    EXPECT_EQ(drawCalls, 1) << "the render never reached its draw";
  }

  const kshost::GlState after = kshost::queryGlState();
  EXPECT_EQ(after, host) << after.differences(host);
  GLint elements = -1;
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
  EXPECT_EQ(elements, static_cast<GLint>(buffers[0]));
  EXPECT_EQ(kshost::takeGlError(), static_cast<uint32_t>(GL_NO_ERROR));

  // The frame drew into the host's viewport and nowhere else; a failed render shows the input.
  const std::vector<uint8_t> pixels = target.readPixels();
  const auto at = [&](int32_t x, int32_t y) { return &pixels[static_cast<size_t>(y * kWidth + x) * 4]; };
  const auto isSentinel = [](const uint8_t* p) {
    return p[0] == kSentinel[0] && p[1] == kSentinel[1] && p[2] == kSentinel[2] && p[3] == kSentinel[3];
  };
  EXPECT_TRUE(isSentinel(at(1, 1))) << "drawn outside the viewport";
  EXPECT_TRUE(isSentinel(at(kWidth - 1, kHeight - 1))) << "drawn outside the viewport";
  const int32_t cx = kViewport[0] + kViewport[2] / 2;
  const int32_t cy = kViewport[1] + kViewport[3] / 2;
  EXPECT_FALSE(isSentinel(at(cx, cy))) << "nothing drawn in the viewport";
  if (c.renderThrows) {
    // The input picture stretched over the viewport: opaque and none of the sentinel green.
    EXPECT_EQ(at(cx, cy)[3], 255);
    EXPECT_NE(at(cx, cy)[1], 255);
  }

  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
  plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Frames, HostStateTest,
                         ::testing::Values(Case{"Box", 0.0f, false}, Case{"Shape", 1.0f, false},
                                           Case{"ShapeThrowingAfterTheOutlinesAreBound", 1.0f, true}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
