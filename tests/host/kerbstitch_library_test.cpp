// The plug-in library itself, loaded at run time and driven only through its exports, as a live
// video host does: under Wine this is the Windows DLL with its own GL loader resolving through
// opengl32.dll.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/gl_context.h"
#include "host/gl_objects.h"
#include "host/plugin_host.h"
#include "patience.h"
#include "robust_support.h"

namespace {

std::string pluginPath() { return kshost::executableDirectory() + "/" + KS_PLUGIN_FILE; }

// The shared context of the program; the first test that needs it makes it.
kshost::GlContext& sharedContext(std::string& error) {
  static kshost::GlContext* context = [&] {
    auto* made = new kshost::GlContext;
    made->create(4, 1, &error);
    return made;
  }();
  return *context;
}

// One frame from `input` into `target`, cleared to a sentinel green first.
uint32_t frame(const kshost::PluginHost& host, void* instance, const kshost::HostTexture& input,
               const kshost::HostFramebuffer& target) {
  target.clear(0.0f, 1.0f, 0.0f, 1.0f);
  target.bind();
  return host.processFrame(instance, &input, target.fbo);
}

// Unloading is where a library that leaves a thread of its own running brings the host down:
// the thread wakes (at least once a second) in code that is gone. De-initialising must leave
// nothing of the library running: the process is back to the threads it had before the load.
// It runs first so that nothing else holds the library loaded.
TEST(KerbstitchUnload, RunsAgainAfterDeinitialiseUnloadAndReload) {
  std::string contextError;
  ASSERT_TRUE(sharedContext(contextError).valid()) << contextError;
  const int before = ksrobust::threadCount();
  ASSERT_GT(before, 0);
  kshost::PluginHost host;
  std::string error;
  ASSERT_TRUE(host.load(pluginPath(), &error)) << error;
  const uint8_t grey[4] = {128, 128, 128, 255};
  kshost::HostTexture input = kshost::createTexture(grey, 1, 1);
  kshost::HostFramebuffer target;
  ASSERT_TRUE(target.create(16, 16));

  void* instance = host.instantiate(ffgl::Viewport{0, 0, 16, 16});
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(frame(host, instance, input, target), ffgl::kSuccess);
  // The first frame started the slice watcher.
  EXPECT_GT(ksrobust::threadCount(), before);
  ASSERT_EQ(host.deinstantiate(instance), ffgl::kSuccess);
  ASSERT_EQ(host.deinitialise(), ffgl::kSuccess);
  host.unload();
  // A joined thread may take a moment to leave the system's list; one still running never does.
  int after = 0;
  EXPECT_TRUE(kstest::eventually([&] { return (after = ksrobust::threadCount()) <= before; }, std::chrono::seconds(2)))
      << after << " threads after the unload, " << before << " before the load";

  ASSERT_TRUE(host.load(pluginPath(), &error)) << error;
  instance = host.instantiate(ffgl::Viewport{0, 0, 16, 16});
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(frame(host, instance, input, target), ffgl::kSuccess);
  EXPECT_EQ(host.deinstantiate(instance), ffgl::kSuccess);
  EXPECT_EQ(host.deinitialise(), ffgl::kSuccess);
  host.unload();
  target.release();
  kshost::releaseTexture(input);
}

// The library stays loaded for the rest of the program.
class KerbstitchLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host = new kshost::PluginHost;
    host->load(pluginPath(), &loadError);
  }
  static void TearDownTestSuite() { host->deinitialise(); }
  void SetUp() override {
    std::string contextError;
    ASSERT_TRUE(sharedContext(contextError).valid()) << contextError;
    ASSERT_TRUE(host->loaded()) << pluginPath() << ": " << loadError;
    kshost::takeGlError();
  }
  void TearDown() override {
    target.release();
    kshost::releaseTexture(input);
  }

  static kshost::PluginHost* host;
  static std::string loadError;
  kshost::HostFramebuffer target;
  kshost::HostTexture input;
};

kshost::PluginHost* KerbstitchLibraryTest::host = nullptr;
std::string KerbstitchLibraryTest::loadError;

TEST_F(KerbstitchLibraryTest, DescribesItselfThroughItsExports) {
  const ffgl::PluginInfo* info = host->info();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(info->uniqueId, 4), "Qz7K");
  EXPECT_EQ(std::string(info->name, 16), "Tarvo Kerbstitch");
  EXPECT_EQ(host->parameterCount(), 86u);
  EXPECT_TRUE(host->setLogCallback(nullptr));
}

TEST_F(KerbstitchLibraryTest, FramesDrawAndHandTheHostItsStateBack) {
  std::vector<uint8_t> picture(64 * 36 * 4, 0);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i * 7) % 256);
  input = kshost::createTexture(picture.data(), 64, 36, 64, 64);
  ASSERT_TRUE(target.create(64, 36));
  void* instance = host->instantiate(ffgl::Viewport{0, 0, 64, 36});
  ASSERT_NE(instance, nullptr);

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    host->setTime(instance, i / 60.0);
    target.clear(0.0f, 1.0f, 0.0f, 1.0f);
    target.bind();
    const kshost::GlState before = kshost::queryGlState();
    ASSERT_EQ(host->processFrame(instance, &input, target.fbo), ffgl::kSuccess);
    const kshost::GlState after = kshost::queryGlState();
    EXPECT_EQ(after, before) << after.differences(before);
    EXPECT_EQ(kshost::takeGlError(), static_cast<uint32_t>(GL_NO_ERROR));
  }
  // The sentinel green the target was cleared to is gone from every pixel: at its defaults the
  // effect draws the whole input under its shapes, so the frame covered the host framebuffer.
  // (The input has no pure green pixel.)
  const std::vector<uint8_t> pixels = target.readPixels();
  size_t sentinel = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    if (pixels[i] == 0 && pixels[i + 1] == 255 && pixels[i + 2] == 0) ++sentinel;
  }
  EXPECT_EQ(sentinel, 0u) << "pixels the frame never drew, of " << pixels.size() / 4;
  EXPECT_EQ(host->deinstantiate(instance), ffgl::kSuccess);
}

}  // namespace
