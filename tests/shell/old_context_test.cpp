// The real effect in a context older than its shaders (3.3, core and compatibility profile):
// the host gets its input picture back unchanged, its GL state as it was, no GL error, and one
// line in its log that says why. Mesa is told to offer no more than 3.3: on POSIX here, under
// Wine by the caller (scripts/wine-run VAR=value PROGRAM).
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "ffgl/ffgl_abi.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "missing.h"

FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);
FF_EXPORT void FF_CALL SetLogCallback(ffgl::LogFn log);

namespace {

#ifndef _WIN32
// Before any context exists: Mesa reads these once per process.
const bool kOldMesa = [] {
  setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 0);
  setenv("MESA_GLSL_VERSION_OVERRIDE", "330", 0);
  return true;
}();
#endif

std::vector<std::string> logged;
void hostLog(const char* line) { logged.emplace_back(line); }

struct Case {
  const char* name;
  kshost::GlContext::Profile profile;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class OldContextTest : public ::testing::TestWithParam<Case> {};

TEST_P(OldContextTest, ShowsTheInputAndSaysWhyOnce) {
  kshost::GlContext context;
  std::string error;
  if (!context.create(3, 3, &error, GetParam().profile)) KS_SKIP_FOR_MISSING() << "no GL 3.3 context: " << error;
  ASSERT_TRUE(context.major() < 4 || (context.major() == 4 && context.minor() < 1))
      << "the driver offers " << context.version() << ": MESA_GL_VERSION_OVERRIDE=3.3 was not in effect";

  constexpr uint32_t kWidth = 24, kHeight = 16;
  std::vector<uint8_t> picture(kWidth * kHeight * 4);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : 30 + (i * 13) % 200);
  // The picture fills part of a larger texture, whose padding must not show.
  kshost::HostTexture input = kshost::createTexture(picture.data(), kWidth, kHeight, 32, 32);
  kshost::HostFramebuffer target;
  ASSERT_TRUE(target.create(kWidth, kHeight));
  target.clear(0.0f, 0.0f, 1.0f, 1.0f);
  target.bind();

  logged.clear();
  SetLogCallback(&hostLog);
  ffgl::Viewport viewport{0, 0, kWidth, kHeight};
  void* instance = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(reinterpret_cast<uintptr_t>(instance), uintptr_t{ffgl::FF_FAIL});

  ffgl::Texture record = input.record();
  ffgl::Texture* inputs[1] = {&record};
  ffgl::ProcessOpenGLRecord frame{1, inputs, target.fbo};
  const kshost::GlState host = kshost::queryGlState();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), instance).UIntValue, ffgl::kSuccess);
    const kshost::GlState after = kshost::queryGlState();
    EXPECT_EQ(after, host) << after.differences(host);
    EXPECT_EQ(kshost::takeGlError(), static_cast<uint32_t>(GL_NO_ERROR));
  }
  EXPECT_EQ(target.readPixels(), picture) << "the frame is not the input picture";

  // A second instance has nothing new to say.
  void* second = plugMain(ffgl::kInstantiateGL, ffgl::mixedFromPointer(&viewport), nullptr).PointerValue;
  ASSERT_NE(second, nullptr);
  ASSERT_NE(reinterpret_cast<uintptr_t>(second), uintptr_t{ffgl::FF_FAIL});
  EXPECT_EQ(plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(&frame), second).UIntValue, ffgl::kSuccess);
  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), second);

  // Once per process: the first case run in it hears the line, a later one not.
  static int casesRun = 0;
  const size_t expectedLines = ++casesRun == 1 ? 1u : 0u;
  ASSERT_EQ(logged.size(), expectedLines);
  if (expectedLines == 1) {
    EXPECT_NE(logged[0].find("OpenGL 4.1"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find(std::to_string(context.major()) + "." + std::to_string(context.minor())),
              std::string::npos)
        << logged[0];
  }

  SetLogCallback(nullptr);
  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance);
  plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr);
  target.release();
  kshost::releaseTexture(input);
}

INSTANTIATE_TEST_SUITE_P(Profiles, OldContextTest,
                         ::testing::Values(Case{"Core", kshost::GlContext::Profile::Core},
                                           Case{"Compatibility", kshost::GlContext::Profile::Compatibility}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
