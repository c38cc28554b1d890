// Building the frame's request from the parameters, and what it hands to the slice store.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "effect/param_table.h"
#include "effect/slice_request.h"
#include "slices/slice_store.h"

#include "patience.h"

namespace {

using namespace std::chrono_literals;

// Checks how buildSliceRequest turns plug-in parameters and a frame into a SliceRequest, and what
// it passes on to a slice store. The plug-in here draws nothing, so its GL overrides are empty and
// only its parameters matter. Tests set parameters, call build(), then look at the returned
// request or at the store. The store does its reading apart from the test's thread, so tests wait
// on its progress before taking a snapshot.
class SlicesPlugin : public fx::FxPlugin {
 public:
  SlicesPlugin() : fx::FxPlugin(param::kParamTable, param::kParamCount) {}
  bool initEffectGL() override { return true; }
  void releaseEffectGL() override {}
  void renderEffect(const fx::FrameInfo&) override {}

  // Text goes in by host index, unlike setParamValue, which takes the descriptor itself. A failed
  // ASSERT_EQ leaves only this helper; the calling test runs on.
  void setText(int32_t descriptor, const char* text) {
    ASSERT_EQ(setTextParam(static_cast<uint32_t>(firstHostIndexOf(descriptor)), text), 0u);
  }
  // The value is back at 0 before build() runs, so the press must be picked up from the change and
  // not from the current value.
  void pressReload() {
    const uint32_t host = static_cast<uint32_t>(firstHostIndexOf(param::kReloadSlices));
    setFloatParam(host, 1.0f);
    setFloatParam(host, 0.0f);
  }
};

class BuildSliceRequest : public ::testing::Test {
 protected:
  // The store stops first so that it isn't still reading from the folder being deleted. dir stays
  // empty in tests that write no preset.
  void TearDown() override {
    store.stop();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // request and presetText are reused from call to call, so a field that isn't refreshed shows up
  // as a stale value.
  SliceRequest build() {
    buildSliceRequest(plugin, frame, request, presetText, store);
    return request;
  }

  // Call it once per test: a second call overwrites dir, and TearDown would leave the first folder
  // behind. sliceName goes into the XML unescaped, so it must not hold quotes, ampersands or angle
  // brackets.
  std::string writePreset(const std::string& sliceName) {
    dir = std::filesystem::temp_directory_path() /
          ("ks_geometry_request_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "preset.xml";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<XmlState name=\"t\"><ScreenSetup name=\"ScreenSetup\">"
           "<CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/>"
           "<screens><Screen name=\"S\"><layers><Slice uniqueId=\"1\">"
           "<Params name=\"Common\"><Param name=\"Name\" value=\""
        << sliceName
        << "\"/></Params><InputRect><v x=\"0\" y=\"0\"/><v x=\"100\" y=\"0\"/><v x=\"100\" y=\"50\"/>"
           "<v x=\"0\" y=\"50\"/></InputRect></Slice></layers></Screen></screens></ScreenSetup></XmlState>\n";
    return path.u8string();
  }

  SlicesPlugin plugin;
  SliceStore store;  // a store of the test's own, not the process's
  fx::FrameInfo frame;
  SliceRequest request;
  std::string presetText;
  std::filesystem::path dir;
};

TEST_F(BuildSliceRequest, RoundsWholeNumbersHalvesAwayFromZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value;
    int32_t whole;
  };
  // 2.5 must give 3, where rounding halves to even would give 2. Values beyond int32_t clamp to
  // its limits, and NaN becomes 0.
  const Case cases[] = {{0.0f, 0}, {0.49f, 0}, {0.5f, 1}, {1.5f, 2}, {2.5f, 3}, {-0.5f, -1},
                        {-1.49f, -1}, {-2.5f, -3}, {7.6f, 8}, {1e10f, std::numeric_limits<int32_t>::max()},
                        {-1e10f, std::numeric_limits<int32_t>::min()}, {nan, 0}};
  // Paired by index with descriptors below; a new entry needs both arrays and the loop's count of
  // 6 extended.
  const int32_t SliceRequest::*fields[] = {&SliceRequest::mode, &SliceRequest::screenFilter,
                                           &SliceRequest::sliceFrom, &SliceRequest::sliceTo,
                                           &SliceRequest::gridColumns, &SliceRequest::gridRows};
  const int32_t descriptors[] = {param::kSlices, param::kScreen, param::kSliceFrom,
                                 param::kSliceTo, param::kGridColumns, param::kGridRows};
  for (size_t f = 0; f < 6; ++f) {
    for (const Case& c : cases) {
      plugin.setParamValue(descriptors[f], c.value);
      EXPECT_EQ(build().*fields[f], c.whole) << "descriptor " << descriptors[f] << " value " << c.value;
    }
  }
}

TEST_F(BuildSliceRequest, TakesGapFilterAndViewportAsTheyAre) {
  plugin.setParamValue(param::kGridGap, 10.004f);
  plugin.setText(param::kNameFilter, "  Left; TOP \t");
  // The origin is non-zero so that taking it for the size would fail the test.
  frame.viewport[0] = 7;
  frame.viewport[1] = 9;
  frame.viewport[2] = 1280;
  frame.viewport[3] = 720;
  const SliceRequest r = build();
  EXPECT_EQ(r.gridGap, 10.004f);
  EXPECT_EQ(r.nameFilter, "  Left; TOP \t");
  EXPECT_EQ(r.viewportWidth, 1280);
  EXPECT_EQ(r.viewportHeight, 720);

  plugin.setText(param::kNameFilter, "");  // the reused request follows the parameter
  EXPECT_EQ(build().nameFilter, "");
}

TEST(TrimBlankAndControl, RemovesBytesUpTo0x20AtBothEnds) {
  struct Case {
    std::string in, out;
  };
  // The explicit lengths keep the NUL byte, at which a plain C string would end. The bytes above
  // 0x7f catch a comparison on signed char, where they are negative and would count as blank.
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"a", "a"},
      {"  C:\\My Presets\\a b.xml \n", "C:\\My Presets\\a b.xml"},
      {std::string("\x01\x1f", 2) + "x" + std::string("\0 ", 2), "x"},
      {"\x7fx\xc2\xa0", "\x7fx\xc2\xa0"},  // DEL and UTF-8 bytes stay
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    trimBlankAndControl(s);
    EXPECT_EQ(s, c.out) << "input \"" << c.in << "\"";
  }
}

TEST_F(BuildSliceRequest, StartsTheStoreAndHandsItTheTrimmedPresetPath) {
  const std::string path = writePreset("From the parameter");
  plugin.setText(param::kPresetFile, (" \t" + path + " \r\n").c_str());
  EXPECT_FALSE(store.progress().running);
  build();
  EXPECT_EQ(presetText, path);
  // Generation 2 is the first layout published from a file, so waiting for it ensures the snapshot
  // holds the preset.
  ASSERT_TRUE(store.waitFor([](const SliceStore::Progress& p) { return p.generation >= 2; }, kstest::patience(10s)));
  const auto set = store.snapshot(path);
  EXPECT_EQ(set->sourcePath, path);
  ASSERT_EQ(set->slices.size(), 1u);
  EXPECT_EQ(set->slices[0].name, "From the parameter");
}

TEST_F(BuildSliceRequest, AReloadPressAsksTheStoreToReadAgain) {
  const std::string path = writePreset("Reloaded");
  plugin.setText(param::kPresetFile, path.c_str());
  build();
  // Waiting until nothing is pending gives a settled count; otherwise the first read could pass
  // for the reload.
  ASSERT_TRUE(store.waitFor([](const SliceStore::Progress& p) { return p.reads >= 1 && !p.requestPending; }, kstest::patience(10s)));
  const uint64_t reads = store.progress().reads;

  plugin.pressReload();
  build();
  ASSERT_TRUE(store.waitFor([&](const SliceStore::Progress& p) { return p.reads > reads && !p.requestPending; }, kstest::patience(10s)));
  EXPECT_EQ(store.progress().reads, reads + 1);
  EXPECT_EQ(store.snapshot(path)->generation, 2u);  // the same layout is not published again
}

}  // namespace
