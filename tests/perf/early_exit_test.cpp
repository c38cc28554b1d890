// The cut pass with its early exit draws what the plain pass draws, within 1/255 per channel, over
// a table of parameter scenes chosen to put pixels at the edges of the exit's reasoning: glow that
// fades inside the grown margin, fans in the cut-away corners, echoes and the inner line, fill and
// masked source, no lines at all, cells with gaps, negative corners and the oscillator.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "tests/perf/plugin_frames.h"

#include "missing.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 180;

struct Setting {
  const char* name;
  float value;  // normalised
};

struct Scene {
  const char* label;
  std::vector<Setting> settings;
};

float real(float value, float lo, float hi) { return (value - lo) / (hi - lo); }

// A float framebuffer, so differences below one 8-bit level are seen as they are.
struct FloatTarget {
  GLuint fbo = 0;
  GLuint texture = 0;
  bool create() {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kWidth, kHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  void bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kWidth, kHeight);
  }
  std::vector<float> read() const {
    std::vector<float> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
  }
  void release() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    fbo = texture = 0;
  }
};

class EarlyExit : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!context.create(4, 1, &error)) KS_SKIP_FOR_MISSING() << "no GL context: " << error;
    std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>((i * 37) >> 2);
    input = kshost::createTexture(picture.data(), kWidth, kHeight, 512, 256);
    ASSERT_TRUE(target.create());
  }
  void TearDown() override {
    if (!context.valid()) return;
    perf::removePlainCutHook();
    plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr);
    target.release();
    kshost::releaseTexture(input);
  }

  // One frame of a fresh instance (first frame: no time step, so every phase is 0 in both).
  std::vector<float> render(const Scene& scene, bool plain) {
    target.bind();
    ffgl::Viewport viewport{0, 0, kWidth, kHeight};
    void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
    EXPECT_TRUE(instance && reinterpret_cast<uintptr_t>(instance) != uintptr_t{ffgl::FF_FAIL});
    if (!instance || reinterpret_cast<uintptr_t>(instance) == uintptr_t{ffgl::FF_FAIL}) return {};
    perf::installPlainCutHook();  // the first GL instantiation has loaded the entry points
    for (const Setting& s : scene.settings) EXPECT_TRUE(perf::setParam(instance, s.name, s.value)) << s.name;
    ffgl::Texture record = input.record();
    ffgl::Texture* inputs[1] = {&record};
    ffgl::ProcessOpenGLRecord frame{1, inputs, target.fbo};
    target.bind();
    perf::plainCut() = plain;
    EXPECT_EQ(plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), instance).UIntValue, 0u);
    perf::plainCut() = false;
    std::vector<float> pixels = target.read();
    plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
    return pixels;
  }

  kshost::GlContext context;
  kshost::HostTexture input;
  FloatTarget target;
};

TEST_F(EarlyExit, DrawsWhatThePlainPassDraws) {
  const float grid = 0.5f;  // "Slices": Grid
  const std::vector<Scene> scenes = {
      {"default look, full frame", {{"Slices", 1.0f}}},
      {"grid 4x2, default look", {{"Slices", grid}}},
      {"faint wide glow fading inside the margin",
       {{"Slices", grid}, {"Glow", real(0.1f, 0, 3)}, {"Glow Size", real(40, 0, 80)}}},
      {"strong glow, bright, half opacity",
       {{"Slices", grid}, {"Glow", 1.0f}, {"Glow Size", real(20, 0, 80)}, {"Brightness", 1.0f},
        {"FX Opacity", 0.5f}}},
      {"no glow at all", {{"Slices", grid}, {"Glow", 0.0f}}},
      {"no lines, glow on", {{"Slices", grid}, {"Thickness", 0.0f}, {"Inner Line", 0.0f}}},
      {"no outline, inner line only", {{"Slices", grid}, {"Thickness", 0.0f}, {"Inner Inset", 0.0f}}},
      {"fans in full-size cut corners",
       {{"Slices", grid}, {"Corners All", 1.0f}, {"Spokes", real(24, 0, 24)}, {"Spoke Length", 1.0f},
        {"Spoke Width", 1.0f}, {"Glow", real(0.05f, 0, 3)}}},
      {"negative corners, curve out, fans",
       {{"Slices", grid}, {"Corners All", 1.0f}, {"Top Left", 0.0f}, {"Bottom Right", 0.0f},
        {"Corner Shape", 0.25f}, {"Glow", real(0.05f, 0, 3)}}},
      {"cells with gaps, inset and echoes",
       {{"Slices", grid}, {"Columns", real(3, 1, 16)}, {"Rows", real(2, 1, 16)}, {"Cell Gap", real(12, 0, 200)},
        {"Inset", real(6, 0, 300)}, {"Echo Lines", 1.0f}, {"Echo Gap", real(2, 0, 80)},
        {"Glow", real(0.2f, 0, 3)}}},
      {"stripe fill and masked source",
       {{"Slices", grid}, {"Fill", 1.0f}, {"Fill Opacity", 1.0f}, {"Mask Source", 1.0f},
        {"Glow", real(0.1f, 0, 3)}}},
      {"colour fill, frame only, steps",
       {{"Slices", grid}, {"Fill", 0.5f}, {"Frame Only", 1.0f}, {"Corner Shape", 1.0f}, {"Glow", 0.0f}}},
      {"oscillating corners, notch, chamfer inner",
       {{"Slices", grid}, {"Corner Animation", 1.0f}, {"Animation Spread", 1.0f}, {"Corner Shape", 0.75f},
        {"Inner Shape", 0.5f}, {"Inner Corners", 0.0f}, {"Glow", real(0.1f, 0, 3)}}},
      {"large grid, widest glow", {{"Slices", grid}, {"Grid Columns", real(8, 1, 64)},
                                   {"Grid Rows", real(6, 1, 64)}, {"Glow Size", 1.0f}}},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.label);
    const int buildsBefore = perf::plainCutBuilds();
    const std::vector<float> early = render(scene, false);
    const std::vector<float> plain = render(scene, true);
    ASSERT_EQ(perf::plainCutBuilds(), buildsBefore + 1) << "the plain pass was not built";
    ASSERT_EQ(early.size(), plain.size());
    ASSERT_FALSE(early.empty());
    float worst = 0.0f;
    size_t worstAt = 0, drawn = 0;
    for (size_t i = 0; i < early.size(); ++i) {
      const float d = std::fabs(early[i] - plain[i]);
      if (!(d <= worst)) {
        worst = d;
        worstAt = i;
      }
      if (plain[i] != 0.0f) ++drawn;
    }
    EXPECT_GT(drawn, 0u) << "the scene drew nothing";
    EXPECT_LE(worst, 1.0f / 255.0f) << "at pixel " << worstAt / 4 % kWidth << "," << worstAt / 4 / kWidth
                                    << " channel " << worstAt % 4 << ": " << early[worstAt] << " vs "
                                    << plain[worstAt];
  }
}

}  // namespace
