// Two layers with the effect, each following its own Advanced Output file, or one a file and the
// other the host's own layout: every frame each draws its own layout (held against the CPU
// reference), and rewriting one layer's file changes that layer alone.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "effect_rig.h"
#include "patience.h"
#include "pixel_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Composition pixels, x0, y0, x1, y1, of a 1920 x 1080 composition; on the 96 x 54 output one
// output pixel is 20 of them.
using Rect = std::array<int, 4>;
using Layout = std::vector<Rect>;
constexpr int32_t kWidth = 96, kHeight = 54;
constexpr double kScale = 1.0 / 20.0;

std::string layoutXml(const Layout& layout) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"layers\"><ScreenSetup name=\"ScreenSetup\">"
      "<CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/><screens><Screen name=\"One\"><layers>\n";
  int n = 0;
  for (const Rect& r : layout) {
    const std::string id = std::to_string(++n);
    const std::string x0 = std::to_string(r[0]), y0 = std::to_string(r[1]);
    const std::string x1 = std::to_string(r[2]), y1 = std::to_string(r[3]);
    text += "<Slice uniqueId=\"" + id + "\"><Params name=\"Common\"><Param name=\"Name\" value=\"s" + id + "\"/></Params><InputRect><v x=\"" + x0 + "\" y=\"" + y0 + "\"/><v x=\"" + x1 +
            "\" y=\"" + y0 + "\"/><v x=\"" + x1 + "\" y=\"" + y1 + "\"/><v x=\"" + x0 + "\" y=\"" + y1 +
            "\"/></InputRect></Slice>\n";
  }
  return text + "</layers></Screen></screens></ScreenSetup></XmlState>\n";
}

// Written anew, with a write time a step later than any before, so no coarse file clock hides it.
void writeLayout(const fs::path& path, const Layout& layout) {
  static fs::file_time_type next = fs::file_time_type::clock::now() - 24h;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << layoutXml(layout);
  next += 10s;
  fs::last_write_time(path, next);
}

// A folder of its own, made before main so that the library finds the host's files in it: on
// Linux the documents folder follows HOME.
struct Folder {
  fs::path root;
  Folder() {
    root = fs::temp_directory_path() /
           ("ks_layers_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(root / "home" / "Documents");
#ifndef _WIN32
    setenv("HOME", (root / "home").c_str(), 1);
#endif
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};
const Folder folder;

class Layers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { library = rig::sharedLibrary(KS_PLUGIN_PATH, &openError); }
  void SetUp() override {
    ASSERT_NE(library, nullptr) << "cannot load " << KS_PLUGIN_PATH << ": " << openError;
    source = rig::sourcePicture(kWidth, kHeight);
    scene.slices = 0;  // Advanced Output
  }

  void start(rig::Instance& instance, const std::string& presetFile) {
    std::string error;
    ASSERT_TRUE(instance.create(*library, kWidth, kHeight, &source, &error)) << error;
    ASSERT_TRUE(instance.apply(scene));
    ASSERT_TRUE(instance.setText("Preset File", presetFile));
  }

  rig::Expected expected(const Layout& layout) const {
    rig::Expected e = rig::expectedFor(scene, kWidth, kHeight, true);
    e.boxes.clear();
    for (const Rect& r : layout) {
      const double x0 = r[0] * kScale, x1 = r[2] * kScale;
      const double y0 = kHeight - r[1] * kScale, y1 = kHeight - r[3] * kScale;
      e.boxes.push_back({(x0 + x1) / 2.0, (y0 + y1) / 2.0, 1.0, 0.0, (x1 - x0) / 2.0, (y0 - y1) / 2.0,
                         static_cast<double>(e.boxes.size())});
    }
    return e;
  }

  // Whether the picture is the layout's, within the pixel tests' tolerance; pictures already
  // found to be a layout's are not compared again.
  bool shows(const rig::Picture& drawn, const Layout& layout, std::string* why = nullptr) {
    for (const auto& known : seen) {
      if (known.first == layout && known.second == drawn.rgba) return true;
    }
    const rig::Expected e = expected(layout);
    const rig::Comparison c = rig::compare(drawn, e, &source, e.boxes.size() > 1 ? rig::kOverPicture : rig::kOverBlack);
    if (c.failed != 0) {
      if (why != nullptr) *why = c.describe();
      return false;
    }
    seen.emplace_back(layout, drawn.rgba);
    return true;
  }

  // Frames of both until each shows its layout; false when that does not come.
  bool untilBothShow(rig::Instance& a, const Layout& la, rig::Instance& b, const Layout& lb) {
    rig::Picture pa, pb;
    return kstest::eventually([&] { return a.render(pa) && b.render(pb) && shows(pa, la) && shows(pb, lb); }, 10s);
  }

  // 100 frames of both, each checked against its own layout.
  void hundredFrames(rig::Instance& a, const Layout& la, rig::Instance& b, const Layout& lb) {
    rig::Picture pa, pb;
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(a.render(pa) && b.render(pb));
      std::string why;
      ASSERT_TRUE(shows(pa, la, &why)) << "frame " << i << ", first layer: " << why;
      ASSERT_TRUE(shows(pb, lb, &why)) << "frame " << i << ", second layer: " << why;
    }
  }

  // Rewrites the second layer's file: frames until it shows the new layout, while the first
  // layer shows its own on every one of them.
  void rewriteSecond(const fs::path& file, rig::Instance& a, const Layout& la, rig::Instance& b, const Layout& next) {
    writeLayout(file, next);
    rig::Picture pa, pb;
    bool changed = false;
    const auto end = std::chrono::steady_clock::now() + kstest::patience(10s);
    for (int i = 0; !changed && std::chrono::steady_clock::now() < end; ++i) {
      ASSERT_TRUE(a.render(pa) && b.render(pb));
      std::string why;
      ASSERT_TRUE(shows(pa, la, &why)) << "frame " << i << " after the rewrite, first layer: " << why;
      changed = shows(pb, next);
      if (!changed) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(changed) << "the second layer never showed its rewritten file";
  }

  static inline rig::Library* library = nullptr;
  static inline std::string openError;
  rig::Picture source;
  rig::Scene scene;
  std::vector<std::pair<Layout, std::vector<uint8_t>>> seen;
};

const Layout kStage = {{200, 100, 800, 700}};
const Layout kFloor = {{1000, 200, 1800, 400}, {1000, 600, 1600, 1000}};
const Layout kFloorEdited = {{100, 100, 1800, 1000}};
const Layout kHostOwn = {{400, 300, 1400, 900}};
const Layout kHostEdited = {{1200, 100, 1800, 500}, {200, 700, 1000, 1000}};

TEST_F(Layers, TwoFilesEachOnItsOwnLayer) {
  const fs::path stage = folder.root / "two" / "stage.xml";
  const fs::path floor = folder.root / "two" / "floor.xml";
  writeLayout(stage, kStage);
  writeLayout(floor, kFloor);
  rig::Instance a, b;
  start(a, stage.u8string());
  start(b, floor.u8string());
  ASSERT_TRUE(untilBothShow(a, kStage, b, kFloor));
  hundredFrames(a, kStage, b, kFloor);
  rewriteSecond(floor, a, kStage, b, kFloorEdited);
  hundredFrames(a, kStage, b, kFloorEdited);
}

// A feature switched on at a later frame draws what an instance made with it on draws: at the
// second frame, before any warm-up, and after the warm-up has drawn every program once. The
// frames between show no trace of the warm-up. Every clock of the scene stands still.
TEST_F(Layers, MarqueeSwitchedOnLaterDrawsAsAFreshInstance) {
  scene.slices = 1;  // Grid
  scene.thickness = 3;
  scene.frameOnly = 0;
  scene.sourceMix = 0.5f;
  const auto fresh = [&](float marquee, rig::Picture& out) {
    rig::Instance made;
    std::string error;
    ASSERT_TRUE(made.create(*library, kWidth, kHeight, &source, &error)) << error;
    rig::Scene on = scene;
    on.marquee = marquee;
    ASSERT_TRUE(made.apply(on));
    ASSERT_TRUE(made.render(out));
  };
  rig::Instance a;
  std::string error;
  ASSERT_TRUE(a.create(*library, kWidth, kHeight, &source, &error)) << error;
  ASSERT_TRUE(a.apply(scene));
  rig::Picture off, early, between, late;
  ASSERT_TRUE(a.render(off));
  ASSERT_TRUE(a.set("Marquee", 1.0f));  // "Dashes"
  ASSERT_TRUE(a.render(early));
  ASSERT_TRUE(a.set("Marquee", 0.0f));
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(a.render(between));
    ASSERT_EQ(between.rgba, off.rgba) << "frame " << i << " of the warm-up";
  }
  ASSERT_TRUE(a.set("Marquee", 2.0f));  // "Comets"
  ASSERT_TRUE(a.render(late));

  rig::Picture dashes, comets;
  fresh(1.0f, dashes);
  fresh(2.0f, comets);
  ASSERT_NE(dashes.rgba, off.rgba) << "the marquee drew nothing";
  EXPECT_EQ(early.rgba, dashes.rgba) << "switched on at the second frame";
  EXPECT_EQ(late.rgba, comets.rgba) << "switched on after the warm-up";
}

#ifndef _WIN32
TEST_F(Layers, AFileAndTheHostsOwnLayout) {
  const fs::path stage = folder.root / "own" / "stage.xml";
  const fs::path preferences =
      folder.root / "home" / "Documents" / "Resolume Arena" / "Preferences" / "AdvancedOutput.xml";
  writeLayout(stage, kStage);
  writeLayout(preferences, kHostOwn);
  rig::Instance a, b;
  start(a, stage.u8string());
  start(b, "");
  ASSERT_TRUE(untilBothShow(a, kStage, b, kHostOwn));
  hundredFrames(a, kStage, b, kHostOwn);
  rewriteSecond(preferences, a, kStage, b, kHostEdited);
  hundredFrames(a, kStage, b, kHostEdited);
  // And the other way round: the file's layer changes, the host's layout stays.
  rewriteSecond(stage, b, kHostEdited, a, kFloor);
}
#endif

}  // namespace
