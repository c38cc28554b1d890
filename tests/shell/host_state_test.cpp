// The real effect, driven through plugMain from a host whose GL state is nowhere near the
// defaults: every piece of it must come back after the frame, whether the frame drew boxes,
// polygon outlines, or threw half-way with the outlines bound; and whatever the host left set, the
// frame draws the picture it draws from the default state, inside the host's viewport alone.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "effect/kerbstitch.h"
#include "ffgl/ffgl_abi.h"
#include "gl/gl_toolkit.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "shell/fx_plugin.h"
#include "missing.h"
#include "patience.h"
#include "wine_path.h"

// Declared here so the tests call the plugin through the one entry point a host uses: a function
// code, a value or record pointer in `input`, and the instance, or null for calls that concern no
// instance.
FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace {

// With these sizes kViewport is {3, 5, 54, 36}, so it covers x 3 to 56 and y 5 to 40. That leaves
// a border on all four sides in which stray drawing can be seen.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
// The host draws into part of its target only.
constexpr int32_t kViewport[4] = {3, 5, kWidth - 10, kHeight - 12};
// Channels of 0 and 255 only, because they survive the trip through a float clear colour exactly
// and can be compared byte for byte.
constexpr uint8_t kSentinel[4] = {0, 255, 0, 255};

// Asks for the names by index until one equals `name` exactly. A null name is taken as the end of
// the list, so no later index is tried; -1 means not found, which setParam turns into false.
int32_t paramIndex(const char* name) {
  for (uint32_t i = 0; i < 128; ++i) {
    const ffgl::FFMixed answer = plugMain(ffgl::kGetParameterName, ffgl::mixedFromUInt(i), nullptr);
    if (answer.PointerValue == nullptr) return -1;
    if (std::string(static_cast<const char*>(answer.PointerValue)) == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// True only when the name exists and the plugin answers success. The record lives on this stack
// frame, so its pointer is good for the length of the call and no longer.
bool setParam(void* instance, const char* name, ffgl::FFMixed value) {
  const int32_t index = paramIndex(name);
  if (index < 0) return false;
  ffgl::SetParameterRecord r{static_cast<uint32_t>(index), value};
  return plugMain(ffgl::kSetParameter, ffgl::mixedFromPointer(&r), instance).UIntValue == ffgl::kSuccess;
}

// At namespace scope because the function that counts must be a plain function pointer and can
// capture nothing. The test sets it to zero before it swaps that function in.
int drawCalls = 0;
// Takes the place of glDrawArraysInstanced, so it must keep that function's parameters and calling
// convention. It throws from inside the plugin's render, at a point where the render has already
// bound its own state.
void GLAD_API_PTR throwingDraw(GLenum, GLint, GLsizei, GLsizei) {
  ++drawCalls;
  throw std::runtime_error("the box draw failed");
}

struct Case {
  const char* name;
  float polygonSlices;  // "Polygon Slices": 0 Box, 1 Shape
  bool renderThrows;
};

// GoogleTest finds this overload by argument type and prints the case's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// SetUp makes only the context, the input and the two framebuffers. The test calls makeHostState
// itself once the plugin instance exists, then snapshots the state and compares it after the
// frame. The handles below stay zero until makeHostState has run.
class HostStateTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string error;
    if (!context.create(4, 1, &error)) KS_SKIP_FOR_MISSING() << "no GL 4.1 context: " << error;
    std::vector<uint8_t> picture(static_cast<size_t>(kWidth * kHeight * 4));
    // Each pixel is the same opaque colour, 40, 90, 140, 255. Its green of 90 is far from the
    // sentinel's 255, which is how the failed render's fallback picture is recognised later.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : 40 + i % 4 * 50);
    input = kshost::createTexture(picture.data(), kWidth, kHeight);
    ASSERT_TRUE(target.create(kWidth, kHeight));
    // A second framebuffer, so that the host's read and draw bindings can differ. A plugin that
    // put one name back on both targets would then be noticed.
    ASSERT_TRUE(readSide.create(8, 8));
  }

  void TearDown() override {
    // TearDown runs even when SetUp stopped early, and without a context there is nothing to
    // delete and no GL to call.
    if (!context.valid()) return;
    glBindVertexArray(0);
    glUseProgram(0);
    // Zero names are ignored by the glDelete calls, so this also works when the test ended before
    // makeHostState. The program is unbound first because GL puts off deleting one that is still
    // in use.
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
    // The vertex array is bound before the element buffer because that binding is stored in the
    // vertex array, not in the context. In the other order it would land in whichever vertex array
    // was bound before.
    glBindVertexArray(vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBindBuffer(GL_TEXTURE_BUFFER, buffers[2]);
    // 64 bytes are four RGBA32F texels of 16 bytes each.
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
    // Offsets must be multiples of the driver's alignment, and each point gets a different one.
    // With an alignment of 256, point 3 covers bytes 768 to 1279, well inside the 4096 allocated.
    for (GLuint point = 0; point < 4; ++point) {
      glBindBufferRange(GL_UNIFORM_BUFFER, point, buffers[3], static_cast<GLintptr>(alignment) * point, 512);
    }
    // This has to follow the loop, since glBindBufferRange also binds its buffer to the general
    // uniform target and would replace this one.
    glBindBuffer(GL_UNIFORM_BUFFER, buffers[4]);
    // The polygon outlines' unit and the active one hold a buffer texture; 2D textures on four.
    for (const int unit : {0, 1, 2, 3}) {
      // A unit keeps one binding per texture target, so units 1 and 3 hold a 2D texture and the
      // buffer texture at once, while 0 and 2 hold the 2D texture alone.
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, unit % 2 == 0 ? textures[1] : textures[2]);
      if (unit % 2 == 1) glBindTexture(GL_TEXTURE_BUFFER, textures[0]);
    }
    glActiveTexture(GL_TEXTURE3);
    glUseProgram(hostProgram.id);
    glEnable(GL_BLEND);
    // Colour and alpha get different equations and factors, so restoring them through the
    // non-separate calls would lose one half.
    glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    glEnable(GL_SCISSOR_TEST);
    // The scissor test is on but its box covers the whole target. glClear obeys the scissor, so a
    // smaller box could keep the sentinel fill from reaching pixels outside the viewport.
    glScissor(0, 0, kWidth, kHeight);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readSide.fbo);
    glViewport(kViewport[0], kViewport[1], kViewport[2], kViewport[3]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  }

  // Runs one frame with the host's target named in the record and returns the plugin's answer. It
  // binds nothing, so the frame meets whatever state the host left.
  uint32_t frame(void* instance) {
    ffgl::Texture record = input.record();
    ffgl::Texture* inputs[1] = {&record};
    ffgl::ProcessOpenGLRecord r{1, inputs, target.fbo};
    return plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&r), instance).UIntValue;
  }

  // Fills the target with a colour no pass draws, through a state of its own that is put back.
  void fillTarget(const kshost::GlState& host) {
    target.clear(kSentinel[0] / 255.0f, kSentinel[1] / 255.0f, kSentinel[2] / 255.0f, kSentinel[3] / 255.0f);
    // Read and draw framebuffers are put back separately because the host keeps them different;
    // binding GL_FRAMEBUFFER would set both. The values come from the snapshot, so it must have
    // been taken before this call.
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
  // In order: element array, vertex array data, storage of the buffer texture, the uniform ranges,
  // and the general uniform target.
  GLuint buffers[5] = {};
  GLuint textures[3] = {};
};

// The order matters: instance and parameters, host state, snapshot, frames until the layout is
// there, sentinel fill, then the one frame that is judged. The snapshot is not renewed after the
// waiting frames, so those must keep the host's state too.
TEST_P(HostStateTest, EveryPieceOfTheHostStateComesBack) {
  const Case& c = GetParam();
  ffgl::Viewport viewport{0, 0, kWidth, kHeight};
  void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
  ASSERT_NE(instance, nullptr);
  // The answer is a union, so a failure code can show up in the pointer field as a small non-null
  // address. Null and FF_FAIL are therefore both ruled out.
  ASSERT_NE(reinterpret_cast<uintptr_t>(instance), uintptr_t{ffgl::FF_FAIL});
  const std::string stage = kstest::hostPath(KS_STAGE_FILE);
  ASSERT_TRUE(setParam(instance, "Slices", ffgl::mixedFromFloat(0.0f)));  // Advanced Output
  ASSERT_TRUE(setParam(instance, "Polygon Slices", ffgl::mixedFromFloat(c.polygonSlices)));
  ASSERT_TRUE(setParam(instance, "Preset File", ffgl::mixedFromPointer(stage.c_str())));

  ASSERT_NO_FATAL_FAILURE(makeHostState());
  const kshost::GlState host = kshost::queryGlState();
  // These checks prove the snapshot really holds unusual values; otherwise a plugin that reset
  // everything to defaults could pass.
  ASSERT_EQ(host.activeTexture, GL_TEXTURE3);
  ASSERT_NE(host.drawFramebuffer, host.readFramebuffer);
  ASSERT_EQ(kshost::takeGlError(), static_cast<uint32_t>(GL_NO_ERROR));

  // The stage's layout is read on the store's thread; the outlines are there once it arrived.
  const auto& geometry = static_cast<Kerbstitch*>(instance)->geometry;
  // Each poll draws a frame and then looks at the geometry. More than one box is required in
  // either mode, and at least one polygon as well when Shape is chosen.
  ASSERT_TRUE(kstest::eventually(
      [&] { return frame(instance) == ffgl::kSuccess && geometry.boxList().size() > 1 &&
                   (c.polygonSlices < 0.5f || geometry.polygonCount() > 0); },
      std::chrono::seconds(5)))
      << "the stage layout did not arrive";

  // Filled only now because the waiting frames have already drawn into this target.
  fillTarget(host);
  auto original = glad_glDrawArraysInstanced;
  drawCalls = 0;
  // glad calls GL through global function pointers, so replacing this one reaches the plugin's
  // draws as well. It is swapped after the waiting frames and put back straight after the judged
  // frame, so no other draw throws.
  if (c.renderThrows) glad_glDrawArraysInstanced = &throwingDraw;
  const uint32_t answer = frame(instance);
  glad_glDrawArraysInstanced = original;
  // Success is expected in the throwing case too: the exception has to be caught inside the plugin
  // and must not reach the host.
  EXPECT_EQ(answer, ffgl::kSuccess);
  if (c.renderThrows) {
    EXPECT_EQ(drawCalls, 1) << "the render never reached its draw";
  }

  // Queried before the pixels are read back, so that the comparison sees what the frame left and
  // not what the reading did.
  const kshost::GlState after = kshost::queryGlState();
  EXPECT_EQ(after, host) << after.differences(host);
  // Starts at -1, which is no buffer name, so a query that writes nothing cannot pass. The query
  // reads the bound vertex array, so this checks that the host's array still holds its own element
  // buffer.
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
  // The two probes lie beyond opposite corners of the viewport, which starts at (3, 5) and ends at
  // (56, 40).
  EXPECT_TRUE(isSentinel(at(1, 1))) << "drawn outside the viewport";
  EXPECT_TRUE(isSentinel(at(kWidth - 1, kHeight - 1))) << "drawn outside the viewport";
  // The viewport's centre: 3 + 27 = 30 and 5 + 18 = 23.
  const int32_t cx = kViewport[0] + kViewport[2] / 2;
  const int32_t cy = kViewport[1] + kViewport[3] / 2;
  EXPECT_FALSE(isSentinel(at(cx, cy))) << "nothing drawn in the viewport";
  if (c.renderThrows) {
    // The input picture stretched over the viewport: opaque and none of the sentinel green.
    EXPECT_EQ(at(cx, cy)[3], 255);
    EXPECT_NE(at(cx, cy)[1], 255);
  }

  // The instance goes before the process-wide shutdown, and both go while the context still
  // exists, since TearDown and the context's destructor run later.
  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
  plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Frames, HostStateTest,
                         ::testing::Values(Case{"Box", 0.0f, false}, Case{"Shape", 1.0f, false},
                                           Case{"ShapeThrowingAfterTheOutlinesAreBound", 1.0f, true}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// A host's framebuffer with sRGB colour (so that sRGB encoding shows when left on) and depth and
// stencil (so that their tests can hide what is drawn).
struct FullTarget {
  GLuint fbo = 0;
  GLuint color = 0;
  GLuint depthStencil = 0;
  bool create() {
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    // The framebuffer stays bound on return, so callers bind the one they need before they draw.
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  void release() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &depthStencil);
    glDeleteTextures(1, &color);
    // Zeroed names make a second release harmless.
    fbo = color = depthStencil = 0;
  }
};

// GL's initial state for everything a case below changes.
void defaultState() {
  // Leaves the framebuffer bindings, the viewport and the depth and stencil clear values alone;
  // fill takes care of those itself.
  glDisable(GL_SCISSOR_TEST);
  glScissor(0, 0, kWidth, kHeight);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, 0xff);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}

// Here each case gets a fresh instance, and the host state is applied before that instance exists.
// Creating it, drawing its first frame and deleting it are thus all done under the host's
// settings.
class HostDrawState : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!context.create(4, 1, &error)) KS_SKIP_FOR_MISSING() << "no GL 4.1 context: " << error;
    std::vector<uint8_t> picture(static_cast<size_t>(kWidth * kHeight * 4));
    // Colour channels run from 40 to 239 and so never match the sentinel's 0 or 255. The first
    // pixel is 40, 47, 54, 255 and the next starts at 68, so a shifted or skewed picture shows as
    // a difference.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : 40 + i * 7 % 200);
    input = kshost::createTexture(picture.data(), kWidth, kHeight);
    ASSERT_TRUE(target.create());
    ASSERT_TRUE(other.create());
  }
  void TearDown() override {
    if (!context.valid()) return;
    plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr);
    target.release();
    other.release();
    kshost::releaseTexture(input);
  }

  // Every pixel of a target set to the sentinel colour, depth 0 and stencil 0, from the default
  // state.
  static void fill(const FullTarget& t) {
    // The defaults come first because glClear obeys the scissor box and the colour mask, which an
    // earlier case may have left set.
    defaultState();
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(kSentinel[0] / 255.0f, kSentinel[1] / 255.0f, kSentinel[2] / 255.0f, kSentinel[3] / 255.0f);
    // No fragment depth is less than 0, so with this clear a depth test left on with GL_LESS would
    // reject everything drawn.
    glClearDepth(0.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
  }
  static std::vector<uint8_t> read(const FullTarget& t) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth * kHeight * 4));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
    // A row is 64 * 4 = 256 bytes, a multiple of four, so the rows arrive without padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  // The first frame of a fresh instance over the full frame (its clocks at 0): drawn into
  // whatever framebuffer is bound, with `reported` named in the record.
  uint32_t firstFrame(const std::vector<std::pair<const char*, float>>& settings, GLuint reported) {
    ffgl::Viewport viewport{0, 0, kWidth, kHeight};
    void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
    EXPECT_TRUE(instance != nullptr && reinterpret_cast<uintptr_t>(instance) != uintptr_t{ffgl::FF_FAIL});
    // An explicit return, because EXPECT_TRUE carries on after a failure and the ASSERT macros
    // cannot be used in a function that returns a value.
    if (instance == nullptr || reinterpret_cast<uintptr_t>(instance) == uintptr_t{ffgl::FF_FAIL}) return ffgl::FF_FAIL;
    EXPECT_TRUE(setParam(instance, "Slices", ffgl::mixedFromFloat(2.0f)));  // Full Frame
    for (const auto& s : settings) EXPECT_TRUE(setParam(instance, s.first, ffgl::mixedFromFloat(s.second))) << s.first;
    ffgl::Texture record = input.record();
    ffgl::Texture* inputs[1] = {&record};
    ffgl::ProcessOpenGLRecord r{1, inputs, reported};
    const uint32_t answer = plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&r), instance).UIntValue;
    // The draw binding is noted right after the frame and bound again once the instance is gone,
    // so the caller can check what the frame itself left bound.
    GLint drawn = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawn));
    return answer;
  }

  kshost::GlContext context;
  kshost::HostTexture input;
  FullTarget target;
  FullTarget other;
};

// Whether every pixel outside the host's viewport still holds the sentinel.
::testing::AssertionResult outsideUntouched(const std::vector<uint8_t>& pixels) {
  // The viewport's ranges are half open: x from 3 up to but not including 57, y from 5 up to 41.
  // The first changed pixel outside them ends the search and is named in the failure.
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const bool inside = x >= kViewport[0] && x < kViewport[0] + kViewport[2] && y >= kViewport[1] &&
                          y < kViewport[1] + kViewport[3];
      const uint8_t* p = &pixels[static_cast<size_t>(y * kWidth + x) * 4];
      if (!inside && !(p[0] == kSentinel[0] && p[1] == kSentinel[1] && p[2] == kSentinel[2] && p[3] == kSentinel[3])) {
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " outside the viewport was drawn";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A pixel counts once if any of its four channels differs from the sentinel.
int32_t drawnPixels(const std::vector<uint8_t>& pixels) {
  int32_t drawn = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) drawn += std::memcmp(&pixels[i], kSentinel, 4) != 0;
  return drawn;
}

TEST_F(HostDrawState, AnyHostStateDrawsThePictureOfTheDefaultStateInsideTheViewport) {
  struct StateCase {
    const char* name;
    void (*apply)();
  };
  // The default state must stay first, because its picture becomes the reference for the cases
  // after it.
  const StateCase cases[] = {
      {"default state", [] {}},
      {"scissor box over one corner", [] {
         glEnable(GL_SCISSOR_TEST);
         // The box meets the viewport only in x 3 to 11 and y 5 to 11, which is 63 of its 1944
         // pixels, so a scissor test left on changes the picture plainly.
         glScissor(0, 0, 12, 12);
       }},
      {"depth test that passes nothing", [] {
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_NEVER);
       }},
      {"stencil test that passes nothing", [] {
         glEnable(GL_STENCIL_TEST);
         glStencilFunc(GL_NEVER, 0, 0xff);
       }},
      {"both faces culled", [] {
         glEnable(GL_CULL_FACE);
         glCullFace(GL_FRONT_AND_BACK);
       }},
      {"back faces culled, clockwise front faces", [] {
         glEnable(GL_CULL_FACE);
         // With clockwise fronts, triangles wound counter-clockwise become back faces and are
         // culled.
         glFrontFace(GL_CW);
       }},
      {"colour mask without red and alpha", [] { glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_FALSE); }},
      {"sRGB encoding", [] { glEnable(GL_FRAMEBUFFER_SRGB); }},
      {"blend that keeps nothing", [] {
         glEnable(GL_BLEND);
         glBlendFunc(GL_ZERO, GL_ZERO);
       }},
      {"pixel store of packed rows", [] {
         glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
         // An upload that relied on the default pixel store would take rows of five pixels and
         // begin two rows, ten pixels, into its data.
         glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
         glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
       }},
  };
  // The source copied under the shapes; cleared around them; cleared with the source inside them.
  const std::vector<std::vector<std::pair<const char*, float>>> looks = {
      {{"Stripe Speed", 0.5f}}, {{"Frame Only", 1.0f}}, {{"Mask Source", 1.0f}}};
  for (size_t look = 0; look < looks.size(); ++look) {
    // Empty again for each look, so each is compared with its own default picture.
    std::vector<uint8_t> reference;
    for (const StateCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", look " + std::to_string(look));
      fill(target);
      // The viewport and the case's settings follow the fill, which resets both and needs its
      // clear to reach the whole target.
      glViewport(kViewport[0], kViewport[1], kViewport[2], kViewport[3]);
      c.apply();
      const kshost::GlState host = kshost::queryGlState();
      ASSERT_EQ(firstFrame(looks[look], target.fbo), ffgl::kSuccess);
      const kshost::GlState after = kshost::queryGlState();
      EXPECT_EQ(after, host) << after.differences(host);
      EXPECT_EQ(kshost::takeGlError(), static_cast<uint32_t>(GL_NO_ERROR));
      defaultState();
      const std::vector<uint8_t> pixels = read(target);
      EXPECT_TRUE(outsideUntouched(pixels));
      if (reference.empty()) {
        reference = pixels;
        // More than 972 of the viewport's 1944 pixels must be drawn; otherwise a blank picture
        // could serve as the reference and the later cases would match it for nothing.
        EXPECT_GT(drawnPixels(pixels), kViewport[2] * kViewport[3] / 2) << "too little drawn in the viewport";
      } else {
        size_t differing = 0;
        // The match is exact, with no tolerance, which works because each case draws the first
        // frame of a new instance.
        for (size_t i = 0; i < pixels.size(); ++i) differing += pixels[i] != reference[i];
        EXPECT_EQ(differing, 0u) << "channels that differ from the default state's picture";
      }
    }
  }
}

// The framebuffer bound at the call is the one drawn into, from the first frame on, whatever
// the record names; the one it names is left alone.
TEST_F(HostDrawState, DrawsIntoTheBoundFramebufferNotTheOneTheRecordNames) {
  fill(target);
  fill(other);
  // Bound again because fill leaves the framebuffer it filled last, here `other`, bound.
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
  glViewport(kViewport[0], kViewport[1], kViewport[2], kViewport[3]);
  ASSERT_EQ(firstFrame({{"Frame Only", 1.0f}}, other.fbo), ffgl::kSuccess);
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(target.fbo));
  defaultState();
  const std::vector<uint8_t> drawn = read(target);
  const std::vector<uint8_t> named = read(other);
  EXPECT_GT(drawnPixels(drawn), kViewport[2] * kViewport[3] / 2) << "the bound framebuffer was not drawn";
  EXPECT_EQ(drawnPixels(named), 0) << "pixels of the framebuffer the record names were drawn";
}

// "Resync" asks the process for one restart of the beat per press, on the frame after it; a
// button held down or released asks nothing more.
TEST_F(HostDrawState, ResyncAsksOneRestartOfTheBeatPerPress) {
  ffgl::Viewport viewport{0, 0, kWidth, kHeight};
  void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
  ASSERT_TRUE(instance != nullptr && reinterpret_cast<uintptr_t>(instance) != uintptr_t{ffgl::FF_FAIL});
  ASSERT_TRUE(setParam(instance, "Slices", ffgl::mixedFromFloat(2.0f)));
  ffgl::Texture record = input.record();
  ffgl::Texture* inputs[1] = {&record};
  ffgl::ProcessOpenGLRecord r{1, inputs, target.fbo};
  const auto frame = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, kWidth, kHeight);
    EXPECT_EQ(plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&r), instance).UIntValue, ffgl::kSuccess);
  };
  // The count belongs to the whole process and earlier tests may have raised it, so only the
  // difference from this value is checked.
  const uint64_t before = fx::beatRestartsAsked();
  frame();
  EXPECT_EQ(fx::beatRestartsAsked(), before) << "asked with the button never pressed";
  ASSERT_TRUE(setParam(instance, "Resync", ffgl::mixedFromFloat(1.0f)));
  frame();
  EXPECT_EQ(fx::beatRestartsAsked(), before + 1);
  // No parameter is set before this frame, so the button is still held; the next frame sees it
  // released. Neither may raise the count.
  frame();
  ASSERT_TRUE(setParam(instance, "Resync", ffgl::mixedFromFloat(0.0f)));
  frame();
  EXPECT_EQ(fx::beatRestartsAsked(), before + 1) << "held or released, the button asks again";
  // Pressing again after the release is a new press, so the count reaches two.
  ASSERT_TRUE(setParam(instance, "Resync", ffgl::mixedFromFloat(1.0f)));
  frame();
  EXPECT_EQ(fx::beatRestartsAsked(), before + 2);
  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
}

}  // namespace
