/*
 * Checks the plug-in host from the outside in: first how a library load or a context request
 * fails, then real calls into a small test plug-in. The loading and version tests stand alone,
 * while the fixture tests share one GL context and get a freshly loaded plug-in with its own
 * target and input. A frame test makes an input texture, instantiates at the target's size, sets
 * parameters by name, binds the target, runs a frame and then reads back pixels or GL state.
 * Teardown undoes this in reverse and ends by checking that no GL error is pending.
 */
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "host/plugin_host.h"

namespace {

using kshost::GlState;
using kshost::HostFramebuffer;
using kshost::HostTexture;
using kshost::PluginHost;

std::string besideTests(const char* stem) {
  return kshost::executableDirectory() + "/" + kshost::libraryFileName(stem);
}

// A host whose load failed must still accept calls: with no entry point to call, it answers with a
// failure code or null.
TEST(PluginLoading, MissingLibraryFailsWithAReason) {
  PluginHost host;
  std::string error;
  EXPECT_FALSE(host.load(besideTests("no_such_plugin"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(host.loaded());
  EXPECT_EQ(host.callCode(ffgl::kGetNumParameters, ffgl::mixedFromUInt(0)), ffgl::FF_FAIL);
  EXPECT_EQ(host.info(), nullptr);
}

TEST(PluginLoading, LibraryWithoutPlugMainIsRefused) {
  PluginHost host;
  std::string error;
  // This library exists but lacks the entry point, so the reason has to name plugMain to tell the
  // case apart from a missing file.
  EXPECT_FALSE(host.load(besideTests("ks_test_noentry"), &error));
  EXPECT_NE(error.find("plugMain"), std::string::npos) << error;
  EXPECT_FALSE(host.loaded());
  EXPECT_FALSE(host.setLogCallback(nullptr));
}

TEST(GlContextVersion, ShortfallNamesWhatTheDriverOffers) {
  struct Case {
    const char* offered;
    const char* said;
  };
  // The version is the first major.minor pair, wherever it stands: "OpenGL ES 3.2 NVIDIA 535"
  // gives 3.2, not 535. Empty text, text without a number and a null pointer share one sentence.
  const Case cases[] = {
      {"3.3 (Core Profile) Mesa 23.2.1", "this graphics driver offers OpenGL 3.3; the effect needs 4.1"},
      {"3.1 Mesa 10.0", "this graphics driver offers OpenGL 3.1; the effect needs 4.1"},
      {"OpenGL ES 3.2 NVIDIA 535", "this graphics driver offers OpenGL 3.2; the effect needs 4.1"},
      {"", "this graphics driver offers no OpenGL context; the effect needs 4.1"},
      {"garbled", "this graphics driver offers no OpenGL context; the effect needs 4.1"},
      {nullptr, "this graphics driver offers no OpenGL context; the effect needs 4.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(kshost::versionShortfall(c.offered, 4, 1), c.said) << (c.offered ? c.offered : "null");
}

TEST(GlContextVersion, AVersionTheDriverLacksIsRefusedInWords) {
  kshost::GlContext context;
  std::string error;
  ASSERT_FALSE(context.create(9, 9, &error));
  EXPECT_FALSE(context.valid());
  // The driver here does make contexts, so it names a real version rather than an error number.
  EXPECT_NE(error.find("this graphics driver offers OpenGL "), std::string::npos) << error;
  EXPECT_NE(error.find("; the effect needs 9.9"), std::string::npos) << error;
  EXPECT_EQ(error.find("error"), std::string::npos) << error;
  // Nothing of the failed attempt stands in the way of the context that follows.
  std::string again;
  // The same object is used for the second try, so a failed create must leave it reusable.
  EXPECT_TRUE(context.create(4, 1, &again)) << again;
}

// One context for the program; each test loads the test plug-in afresh.
class HostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    context = new kshost::GlContext;
    // The result isn't checked here; SetUp tests valid() instead and prints the reason kept in
    // contextError, so a missing context fails each test with its cause.
    context->create(4, 1, &contextError);
  }
  static void TearDownTestSuite() {
    delete context;
    context = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(context->valid()) << contextError;
    std::string error;
    ASSERT_TRUE(host.load(besideTests("ks_test_plugin"), &error)) << error;
    // Drops errors left from before the test, so that the check in TearDown blames only what
    // happened since.
    kshost::takeGlError();
  }
  // Runs after a failed assertion too, so it must cope with a test that stopped halfway. The
  // instance goes first, while the library's code is still loaded, and deinitialise comes before
  // unload for the same reason. The error check is last so that it covers the releases as well.
  void TearDown() override {
    if (instance != nullptr) {
      EXPECT_EQ(host.deinstantiate(instance), ffgl::kSuccess);
    }
    target.release();
    kshost::releaseTexture(input);
    host.deinitialise();
    host.unload();
    EXPECT_EQ(kshost::takeGlError(), static_cast<uint32_t>(GL_NO_ERROR));
  }

  // Assertions here return only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE;
  // otherwise a test would run on with a null instance.
  void instantiate(int32_t width, int32_t height) {
    ASSERT_TRUE(target.create(width, height));
    const ffgl::Viewport viewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    instance = host.instantiate(viewport);
    ASSERT_NE(instance, nullptr);
  }

  static kshost::GlContext* context;
  static std::string contextError;
  PluginHost host;
  // Null means there is nothing for TearDown to deinstantiate; a test that ends the instance
  // itself must reset this.
  void* instance = nullptr;
  HostFramebuffer target;
  HostTexture input;
};

kshost::GlContext* HostTest::context = nullptr;
std::string HostTest::contextError;

TEST_F(HostTest, ReadsTheDescriptionAndFindsParametersByName) {
  const ffgl::PluginInfo* info = host.info();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->apiMajor, 2u);
  EXPECT_EQ(std::string(info->uniqueId, 4), "TstP");
  // The lengths are given explicitly because the name is exactly 16 characters long, which leaves
  // no room in 16 bytes for a terminator.
  EXPECT_EQ(std::string(info->name, 16), "Host Test Plugin");
  EXPECT_TRUE(host.setLogCallback(nullptr));

  EXPECT_EQ(host.parameterCount(), 6u);
  EXPECT_EQ(host.findParameter("Red"), 0);
  EXPECT_EQ(host.findParameter("Last Time"), 5);
  // "Last" begins the names of several parameters, so this shows that a lookup needs the whole
  // name.
  EXPECT_EQ(host.findParameter("Last"), -1);
  EXPECT_EQ(host.findParameter(""), -1);
  EXPECT_EQ(host.parameterType(1), static_cast<uint32_t>(ffgl::kParamText));
  // Six parameters have indices 0 to 5, which makes 6 the first one out of range.
  EXPECT_EQ(host.parameterType(6), ffgl::FF_FAIL);
  EXPECT_EQ(host.parameterName(6), "");
}

TEST_F(HostTest, SetsFloatAndTextParametersByHostName) {
  ASSERT_NO_FATAL_FAILURE(instantiate(4, 4));
  EXPECT_EQ(host.setParameter(instance, "Red", 0.75f), ffgl::kSuccess);
  EXPECT_FLOAT_EQ(host.getParameter(instance, 0), 0.75f);
  EXPECT_EQ(host.setParameterText(instance, "Label", "Kerb \xc3\xa9t"), ffgl::kSuccess);
  EXPECT_EQ(host.getParameterText(instance, 1), "Kerb \xc3\xa9t");
  EXPECT_EQ(host.setParameter(instance, "No Such Parameter", 1.0f), ffgl::FF_FAIL);
  EXPECT_EQ(host.setParameterText(instance, "No Such Parameter", "x"), ffgl::FF_FAIL);
}

TEST_F(HostTest, BeatAndTimeRecordsReachThePlugin) {
  ASSERT_NO_FATAL_FAILURE(instantiate(4, 4));
  EXPECT_EQ(host.setBeat(instance, 128.0f, 0.25f), ffgl::kSuccess);
  EXPECT_EQ(host.setTime(instance, 12.5), ffgl::kSuccess);
  // An unknown name would give -1, which the cast turns into 4294967295, far outside the six
  // indices.
  EXPECT_FLOAT_EQ(host.getParameter(instance, static_cast<uint32_t>(host.findParameter("Last Bpm"))), 128.0f);
  EXPECT_FLOAT_EQ(host.getParameter(instance, static_cast<uint32_t>(host.findParameter("Last Bar Phase"))), 0.25f);
  EXPECT_FLOAT_EQ(host.getParameter(instance, static_cast<uint32_t>(host.findParameter("Last Time"))), 12.5f);
}

TEST_F(HostTest, FrameIsDrawnIntoTheHostFramebuffer) {
  ASSERT_NO_FATAL_FAILURE(instantiate(6, 4));
  const uint8_t black[4] = {0, 0, 0, 255};
  input = kshost::createTexture(black, 1, 1);
  ASSERT_EQ(host.setParameter(instance, "Red", 1.0f), ffgl::kSuccess);
  // Cleared to transparent black, so a pixel the frame missed fails on red and alpha.
  target.clear(0, 0, 0, 0);
  target.bind();
  ASSERT_EQ(host.processFrame(instance, &input, target.fbo), ffgl::kSuccess);
  const std::vector<uint8_t> pixels = target.readPixels();
  ASSERT_EQ(pixels.size(), 6u * 4u * 4u);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_EQ(pixels[i + 0], 255) << "pixel " << i / 4;
    // One step of tolerance allows for rounding to 8 bits: half of full scale is 127.5, which may
    // land on 127 or 128.
    ASSERT_NEAR(pixels[i + 1], 64, 1) << "pixel " << i / 4;
    ASSERT_NEAR(pixels[i + 2], 128, 1) << "pixel " << i / 4;
    ASSERT_EQ(pixels[i + 3], 255) << "pixel " << i / 4;
  }
}

// The texture record carries the picture size and the larger allocated size; a plug-in that
// honours both shows the picture and none of the padding around it.
TEST_F(HostTest, InputPictureSmallerThanItsTextureArrivesWhole) {
  const uint32_t width = 5;
  const uint32_t height = 3;
  std::vector<uint8_t> picture(width * height * 4);
  // Since 37 is odd, the 60 bytes all differ (11, 48, 85, and so on, wrapping to 14 at byte 7), so
  // a shifted, flipped or swapped pixel shows up.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>((i * 37 + 11) % 256);
  // The picture fills only 5/8 of the texture's width and 3/8 of its height. The target has the
  // picture's own size, so the copy is one to one and can be compared exactly.
  input = kshost::createTexture(picture.data(), width, height, 8, 8);
  EXPECT_EQ(input.record().hardwareWidth, 8u);
  EXPECT_EQ(input.record().height, height);
  ASSERT_NO_FATAL_FAILURE(instantiate(static_cast<int32_t>(width), static_cast<int32_t>(height)));
  ASSERT_EQ(host.setParameter(instance, "Copy", 1.0f), ffgl::kSuccess);
  target.bind();
  ASSERT_EQ(host.processFrame(instance, &input, target.fbo), ffgl::kSuccess);
  EXPECT_EQ(target.readPixels(), picture);
}

TEST_F(HostTest, StateSnapshotShowsWhatAFrameChanged) {
  ASSERT_NO_FATAL_FAILURE(instantiate(8, 8));
  const uint8_t grey[4] = {90, 90, 90, 255};
  input = kshost::createTexture(grey, 1, 1);
  ASSERT_EQ(host.setParameter(instance, "Copy", 1.0f), ffgl::kSuccess);
  target.bind();
  // Taken after the bind, so the target's framebuffer is part of the state the plug-in has to hand
  // back.
  const GlState before = kshost::queryGlState();
  EXPECT_EQ(before.drawFramebuffer, static_cast<int32_t>(target.fbo));
  EXPECT_EQ(before.viewport[2], 8);
  ASSERT_EQ(host.processFrame(instance, &input, target.fbo), ffgl::kSuccess);
  const GlState after = kshost::queryGlState();
  EXPECT_EQ(after, before) << after.differences(before);

  // A frame that leaves state behind is seen, field by field.
  glEnable(GL_BLEND);
  // The height stays 8, so only the width differs.
  glViewport(0, 0, 3, 8);
  glActiveTexture(GL_TEXTURE2);
  // Binds on unit 2, which the line before made active; unit 0 keeps its binding and must not be
  // reported.
  glBindTexture(GL_TEXTURE_2D, input.id);
  const GlState changed = kshost::queryGlState();
  EXPECT_EQ(changed.activeTexture, GL_TEXTURE2);
  const std::string differences = changed.differences(before);
  EXPECT_NE(differences.find("blend"), std::string::npos) << differences;
  EXPECT_NE(differences.find("viewport width: 3 vs 8"), std::string::npos) << differences;
  EXPECT_NE(differences.find("texture unit 2"), std::string::npos) << differences;
  EXPECT_EQ(differences.find("texture unit 0"), std::string::npos) << differences;
  // Unbinds while unit 2 is still active, then returns to unit 0; the other order would leave the
  // texture bound on unit 2 of the shared context.
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_BLEND);
}

TEST_F(HostTest, PluginWorksAgainAfterUnloadAndReload) {
  ASSERT_NO_FATAL_FAILURE(instantiate(2, 2));
  const uint8_t black[4] = {0, 0, 0, 255};
  input = kshost::createTexture(black, 1, 1);
  ASSERT_EQ(host.deinstantiate(instance), ffgl::kSuccess);
  // Cleared at once, so that TearDown doesn't hand the dead instance back if a later assertion
  // fails.
  instance = nullptr;
  ASSERT_EQ(host.deinitialise(), ffgl::kSuccess);
  host.unload();
  EXPECT_FALSE(host.loaded());

  std::string error;
  ASSERT_TRUE(host.load(besideTests("ks_test_plugin"), &error)) << error;
  instance = host.instantiate(ffgl::Viewport{0, 0, 2, 2});
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(host.setParameter(instance, "Red", 0.0f), ffgl::kSuccess);
  target.bind();
  // The input and target were made by the host in its own context, so they outlive the unload and
  // serve the reloaded plug-in.
  ASSERT_EQ(host.processFrame(instance, &input, target.fbo), ffgl::kSuccess);
  const std::vector<uint8_t> pixels = target.readPixels();
  ASSERT_EQ(pixels.size(), 16u);
  EXPECT_EQ(pixels[0], 0);
  EXPECT_NEAR(pixels[1], 64, 1);
}

}  // namespace
