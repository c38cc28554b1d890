// Frame processing on a real GL context (llvmpipe), driven through plugMain: the clocks, the
// input check, the borrowed GL state, the one-time setup and the fallback picture.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "effect/param_table.h"
#include "ffgl/ffgl_abi.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "shell/fx_plugin.h"

#include "missing.h"

FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace {

using Pixel = std::array<uint8_t, 4>;

double fakeNow = 100.0;
double fakeClock() { return fakeNow; }

// An effect that records what the framework hands it and leaves GL in a mess.
class ProbePlugin : public fx::FxPlugin {
 public:
  explicit ProbePlugin(bool ready) : fx::FxPlugin(param::kParamTable, param::kParamCount), initResult(ready) {
    frameClock = &fakeClock;
  }
  bool initEffectGL() override {
    ++inits;
    return initResult;
  }
  void releaseEffectGL() override { ++releases; }
  void renderEffect(const fx::FrameInfo& frame) override {
    frames.push_back(frame);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_SCISSOR_TEST);
    glViewport(1, 1, 2, 2);
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, frame.inputTexture);
    glUseProgram(copyProgramId());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (throwNext) {
      throwNext = false;
      throw std::runtime_error("render failed");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFbo);
    glDisable(GL_SCISSOR_TEST);
    glViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // State the host must get back whatever the effect left.
    glBlendEquation(GL_MAX);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glEnable(GL_SCISSOR_TEST);
  }

  void useRealClock() { frameClock = nullptr; }

  void setBeat(float newBpm, float phase) {
    ffgl::BeatInfo b{newBpm, phase};
    plugMain(ffgl::kSetBeatInfo, ffgl::mixedFromPointer(&b), this);
  }

  bool initResult;
  bool throwNext = false;
  int inits = 0;
  int releases = 0;
  std::vector<fx::FrameInfo> frames;
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!context.create(4, 1, &error)) KS_SKIP_FOR_MISSING() << "no GL 4.1 context: " << error;
    input = makeTexture(kSize, kSize, kInputColor);
    glGenFramebuffers(1, &hostFbo);
    hostTarget = makeTexture(kSize, kSize, Pixel{0, 0, 0, 0});
    glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, hostTarget, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, kSize, kSize);
    texture = ffgl::Texture{kSize, kSize, kSize, kSize, input};
    textures[0] = &texture;
    record = ffgl::ProcessOpenGLRecord{1, textures, hostFbo};
  }

  void TearDown() override {
    if (!context.valid()) return;
    glDeleteFramebuffers(1, &hostFbo);
    glDeleteTextures(1, &hostTarget);
    glDeleteTextures(1, &input);
  }

  static GLuint makeTexture(int w, int h, Pixel fill) {
    std::vector<Pixel> pixels(static_cast<size_t>(w * h), fill);
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
  }

  void fillHost(Pixel p) {
    glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
    glClearColor(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  Pixel hostPixel(int x, int y) {
    Pixel p{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, hostFbo);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return p;
  }

  uint32_t frame(void* instance, const ffgl::ProcessOpenGLRecord* r) {
    return plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(r), instance).UIntValue;
  }
  uint32_t frame(ProbePlugin& p) { return frame(&p, &record); }

  // Starts a GL period the way the host does after instantiation.
  void begin(ProbePlugin& p) {
    ffgl::Viewport vp{0, 0, kSize, kSize};
    ASSERT_EQ(p.initGL(&vp), 0u);
  }

  static constexpr uint32_t kSize = 8;
  static constexpr Pixel kInputColor{10, 200, 30, 255};
  kshost::GlContext context;
  GLuint input = 0, hostFbo = 0, hostTarget = 0;
  ffgl::Texture texture{};
  ffgl::Texture* textures[1] = {};
  ffgl::ProcessOpenGLRecord record{};
};

TEST_F(FrameTest, ClampsTheTimeStepAndRunsTheFreeBeatClock) {
  ProbePlugin p(true);
  begin(p);
  fakeNow = 100.0;
  ASSERT_EQ(frame(p), 0u);
  EXPECT_EQ(p.frames.back().deltaTime, 0.0f);  // no previous frame in this period
  EXPECT_EQ(p.frames.back().beat, 0.0);
  fakeNow += 2.0;
  frame(p);
  EXPECT_FLOAT_EQ(p.frames.back().deltaTime, 0.1f);
  fakeNow -= 1.0;  // a clock that steps back gives no negative step
  frame(p);
  EXPECT_EQ(p.frames.back().deltaTime, 0.0f);

  const double start = p.frames.back().beat;
  for (int i = 0; i < 60; ++i) {
    fakeNow += 1.0 / 60.0;
    frame(p);
  }
  EXPECT_NEAR(p.frames.back().beat - start, 2.0, 1e-6);  // 120 bpm for one second
  p.deInitGL();
}

// The platform's own clock: a frame's step is at least the wait before it and at most what a
// clock around both frames saw (clamped alike), however slow the machine. A clock in the wrong
// unit or one that stands still falls outside.
TEST_F(FrameTest, TheRealClockStepsAsTimePasses) {
  using Clock = std::chrono::steady_clock;
  ProbePlugin p(true);
  p.useRealClock();
  begin(p);
  for (const auto wait : {std::chrono::milliseconds(20), std::chrono::milliseconds(60)}) {
    const Clock::time_point before = Clock::now();
    ASSERT_EQ(frame(p), 0u);
    std::this_thread::sleep_for(wait);
    ASSERT_EQ(frame(p), 0u);
    const double bracket = std::chrono::duration<double>(Clock::now() - before).count();
    const double least = std::chrono::duration<double>(wait).count();
    const float step = p.frames.back().deltaTime;
    EXPECT_GE(step, std::fmin(least, 0.1) - 1e-4) << "after a wait of " << least << " s";
    EXPECT_LE(step, std::fmin(bracket, 0.1) + 1e-4) << "within " << bracket << " s";
  }
  p.deInitGL();
}

TEST_F(FrameTest, UnusableHostTemposRunAt120) {
  for (float bpm : {0.0f, 1.0f, 1000.0f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()}) {
    ProbePlugin p(true);
    begin(p);
    p.setBeat(bpm, 0.0f);
    frame(p);
    fakeNow += 0.05;
    frame(p);
    EXPECT_NEAR(p.frames.back().beat, 0.1, 1e-6) << bpm;
    p.deInitGL();
  }
  ProbePlugin p(true);
  begin(p);
  p.setBeat(60.0f, 0.0f);
  frame(p);
  fakeNow += 0.05;
  frame(p);
  EXPECT_NEAR(p.frames.back().beat, 0.05, 1e-6);
  p.deInitGL();
}

TEST_F(FrameTest, FollowsTheHostBarPhase) {
  ProbePlugin p(true);
  begin(p);
  struct Step {
    float phase;
    double beat;
  };
  const Step steps[] = {
      {0.5f, 2.0},            // the host has moved: beat from the phase
      {0.9f, 3.6},
      {0.1f, 4.4},            // wrapped below 0.9 - 0.5: one bar counted
      {0.1f, 4.4},            // unchanged phase keeps the beat, whatever the tempo
      {0.75f, 7.0},
      {0.25f, 5.0},           // 0.25 is not below 0.25: no bar counted
      {std::numeric_limits<float>::quiet_NaN(), 5.0},
  };
  // Bars are counted for the process: other tests in it may have counted some already.
  double bars = -1.0;
  for (const Step& s : steps) {
    p.setBeat(140.0f, s.phase);
    fakeNow += 0.05;
    frame(p);
    if (bars < 0.0) {
      bars = p.frames.back().beat - s.beat;
      EXPECT_EQ(std::fmod(bars, 4.0), 0.0) << "whole bars before the first phase";
    }
    EXPECT_NEAR(p.frames.back().beat, s.beat + bars, 1e-6) << s.phase;
  }
  p.deInitGL();
}

// Two instances, one made a bar after the other, read the same beat at every phase of the bars
// after: the host gives no bar number, and a chase must light the same boxes in both.
TEST_F(FrameTest, InstancesMadeABarApartReadTheSameBeat) {
  ProbePlugin early(true);
  begin(early);
  for (const float phase : {0.2f, 0.5f, 0.8f, 0.1f}) {
    early.setBeat(120.0f, phase);
    fakeNow += 0.05;
    frame(early);
  }
  const double firstBeat = early.frames.front().beat;
  EXPECT_NEAR(early.frames.back().beat - firstBeat, 4.0 * (1.1 - 0.2), 1e-6) << "a bar counted";
  ProbePlugin late(true);
  begin(late);
  for (const float phase : {0.3f, 0.55f, 0.8f, 0.05f, 0.3f}) {
    for (ProbePlugin* p : {&late, &early}) {
      p->setBeat(120.0f, phase);
      fakeNow += 0.05;
      frame(*p);
    }
    EXPECT_NEAR(late.frames.back().beat, early.frames.back().beat, 1e-6) << phase;
  }
  EXPECT_NEAR(early.frames.back().beat - firstBeat, 4.0 * (2.3 - 0.2), 1e-6) << "each bar counted once";
  early.deInitGL();
  late.deInitGL();
}

// A restart asked for mid-bar leaves that bar alone; the next bar's start reads beat 0 in every
// instance, the one that never asked included, and the bars count on from there.
TEST_F(FrameTest, ARestartMakesTheNextBarBeatZeroForEveryInstance) {
  ProbePlugin asking(true);
  ProbePlugin other(true);
  begin(asking);
  begin(other);
  const auto both = [&](float phase) {
    for (ProbePlugin* p : {&asking, &other}) {
      p->setBeat(120.0f, phase);
      fakeNow += 0.05;
      frame(*p);
    }
    EXPECT_NEAR(asking.frames.back().beat, other.frames.back().beat, 1e-6) << phase;
  };
  // Two bars, so that one is counted even if a restart asked earlier in the process takes the first.
  for (const float phase : {0.2f, 0.7f, 0.1f, 0.7f, 0.1f, 0.5f}) both(phase);
  const double before = asking.frames.back().beat;
  ASSERT_GE(before, 4.0) << "a bar was counted before the restart";
  fx::restartBeatAtNextBar();
  both(0.7f);
  EXPECT_NEAR(asking.frames.back().beat, before + 0.8, 1e-6) << "the bar under way runs on";
  both(0.05f);
  EXPECT_NEAR(asking.frames.back().beat, 0.2, 1e-6) << "the next bar is bar 0";
  both(0.7f);
  both(0.1f);
  EXPECT_NEAR(asking.frames.back().beat, 4.4, 1e-6) << "bars count on from it";
  asking.deInitGL();
  other.deInitGL();
}

// Without the host's beat an instance restarts at its own next bar, once per restart asked; one
// made after the restart was asked keeps its clock.
TEST_F(FrameTest, ARestartWithoutTheHostBeatWaitsForTheInstancesOwnBar) {
  ProbePlugin p(true);
  begin(p);
  const auto run = [&](ProbePlugin& q, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 20.0 + 0.5); ++i) {
      fakeNow += 0.05;
      frame(q);
    }
  };
  frame(p);     // the clock starts
  run(p, 2.5);  // 5 beats at 120 bpm
  const double before = p.frames.back().beat;
  ASSERT_NEAR(before, 5.0, 1e-6);
  fx::restartBeatAtNextBar();
  ProbePlugin later(true);
  begin(later);
  run(p, 1.0);
  EXPECT_NEAR(p.frames.back().beat, 7.0, 1e-6) << "the bar under way runs on";
  run(p, 1.0);
  EXPECT_NEAR(p.frames.back().beat, 1.0, 1e-6) << "the bar that began at beat 8 reads beat 0";
  run(p, 2.0);
  EXPECT_NEAR(p.frames.back().beat, 5.0, 1e-6) << "one restart asked, one restart made";
  run(later, 4.0);
  EXPECT_NEAR(later.frames.back().beat - later.frames.front().beat, 8.0 - 0.1, 1e-6) << "asked before it was made";
  p.deInitGL();
  later.deInitGL();
}

TEST_F(FrameTest, TakesThePictureAreaFromTheHostTexture) {
  ProbePlugin p(true);
  begin(p);
  struct Case {
    uint32_t w, h, hw, hh;
    float u, v;
  };
  const Case cases[] = {{1920, 1080, 2048, 2048, 1920.0f / 2048, 1080.0f / 2048},
                        {640, 480, 0, 512, 1.0f, 480.0f / 512},
                        {kSize, kSize, kSize, kSize, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    ffgl::Texture t{c.w, c.h, c.hw, c.hh, input};
    ffgl::Texture* list[1] = {&t};
    ffgl::ProcessOpenGLRecord r{1, list, hostFbo};
    ASSERT_EQ(frame(&p, &r), 0u);
    EXPECT_FLOAT_EQ(p.frames.back().maxUV[0], c.u);
    EXPECT_FLOAT_EQ(p.frames.back().maxUV[1], c.v);
    EXPECT_EQ(p.frames.back().inputTexture, input);
    EXPECT_EQ(p.frames.back().hostFbo, hostFbo);
    EXPECT_EQ(p.frames.back().viewport[2], static_cast<int32_t>(kSize));
  }
  p.deInitGL();
}

TEST_F(FrameTest, RefusesFramesWithoutInputOrViewport) {
  ProbePlugin p(true);
  begin(p);
  fillHost({1, 2, 3, 4});
  ffgl::Texture* noTexture[1] = {nullptr};
  ffgl::Texture zero{kSize, kSize, kSize, kSize, 0};
  ffgl::Texture* zeroTexture[1] = {&zero};
  const ffgl::ProcessOpenGLRecord bad[] = {{0, textures, hostFbo}, {1, nullptr, hostFbo}, {1, noTexture, hostFbo},
                                           {1, zeroTexture, hostFbo}};
  for (const auto& r : bad) EXPECT_EQ(frame(&p, &r), ffgl::FF_FAIL);
  EXPECT_EQ(frame(&p, nullptr), ffgl::FF_FAIL);
  EXPECT_EQ(hostPixel(0, 0), (Pixel{1, 2, 3, 4}));

  glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
  glViewport(0, 0, 0, kSize);
  glEnable(GL_BLEND);
  const kshost::GlState host = kshost::queryGlState();
  EXPECT_EQ(frame(p), ffgl::FF_FAIL);
  const kshost::GlState after = kshost::queryGlState();
  EXPECT_EQ(after, host) << after.differences(host);  // the host's own state, blending on, handed back
  glDisable(GL_BLEND);
  EXPECT_EQ(hostPixel(0, 0), (Pixel{1, 2, 3, 4}));
  EXPECT_TRUE(p.frames.empty());
  p.deInitGL();
}

TEST_F(FrameTest, GivesTheHostItsGlStateBack) {
  ProbePlugin p(true);
  begin(p);
  glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
  glViewport(0, 0, kSize, kSize);
  ASSERT_EQ(frame(p), 0u);

  GLint v = -1;
  const std::pair<GLenum, GLint> expected[] = {
      {GL_CURRENT_PROGRAM, 0},          {GL_VERTEX_ARRAY_BINDING, 0},
      {GL_ARRAY_BUFFER_BINDING, 0},     {GL_ACTIVE_TEXTURE, GL_TEXTURE0},
      {GL_FRAMEBUFFER_BINDING, static_cast<GLint>(hostFbo)},
      {GL_BLEND_EQUATION_RGB, GL_FUNC_ADD}, {GL_BLEND_SRC_RGB, GL_ONE}, {GL_BLEND_DST_RGB, GL_ZERO},
      {GL_UNPACK_ALIGNMENT, 4},
  };
  for (const auto& e : expected) {
    glGetIntegerv(e.first, &v);
    EXPECT_EQ(v, e.second) << std::hex << e.first;
  }
  for (GLenum cap : {GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_CULL_FACE}) EXPECT_FALSE(glIsEnabled(cap)) << cap;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], static_cast<GLint>(kSize));
  EXPECT_EQ(viewport[3], static_cast<GLint>(kSize));
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (GLboolean m : mask) EXPECT_TRUE(m);
  for (int unit = 7; unit >= 0; --unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    EXPECT_EQ(v, 0) << unit;
  }
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(hostPixel(0, 0), (Pixel{255, 0, 0, 255}));  // the render drew
  p.deInitGL();
}

TEST_F(FrameTest, ShowsTheInputWhenTheEffectCannotStart) {
  ProbePlugin p(false);
  begin(p);
  for (int i = 0; i < 3; ++i) {
    fillHost({0, 0, 0, 0});
    ASSERT_EQ(frame(p), 0u);
    EXPECT_EQ(hostPixel(3, 4), kInputColor);
  }
  EXPECT_EQ(p.inits, 1);
  EXPECT_EQ(p.releases, 1);
  EXPECT_TRUE(p.frames.empty());

  // A new GL period tries again.
  p.deInitGL();
  p.initResult = true;
  begin(p);
  frame(p);
  EXPECT_EQ(p.inits, 2);
  EXPECT_EQ(p.frames.size(), 1u);
  p.deInitGL();
}

TEST_F(FrameTest, AFailedRenderShowsTheInputForThatFrameOnly) {
  ProbePlugin p(true);
  begin(p);
  p.throwNext = true;
  ASSERT_EQ(frame(p), 0u);
  EXPECT_EQ(hostPixel(0, 0), kInputColor);
  GLint fbo = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
  EXPECT_EQ(fbo, static_cast<GLint>(hostFbo));
  ASSERT_EQ(frame(p), 0u);
  EXPECT_EQ(hostPixel(0, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(p.frames.size(), 2u);
  p.deInitGL();
}

TEST_F(FrameTest, CopiesTheSourceAtAnOpacity) {
  ProbePlugin p(true);
  begin(p);
  frame(p);  // builds the copy program
  glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
  glViewport(0, 0, kSize, kSize);
  glDisable(GL_BLEND);
  const float full[2] = {1.0f, 1.0f};
  p.drawSourceCopy(input, full, 0.5f);
  const Pixel half = hostPixel(2, 2);
  EXPECT_NEAR(half[0], 5, 1);
  EXPECT_NEAR(half[1], 100, 1);
  EXPECT_NEAR(half[2], 15, 1);
  EXPECT_NEAR(half[3], 128, 1);
  p.passThrough(0, full);  // no texture: transparent black
  EXPECT_EQ(hostPixel(2, 2), (Pixel{0, 0, 0, 0}));
  p.deInitGL();
}

}  // namespace
