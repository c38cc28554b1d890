// Reads the real files the host wrote and checks what a user of the host would expect to see.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/slice_layout.h"
#include "slices/advanced_output.h"

namespace {

namespace fs = std::filesystem;

fs::path sharedFixtures() {
  return fs::u8path(KS_SHARED_FIXTURES);
}

// Binary mode keeps the CR bytes, which the line ending test depends on. A file that cannot be
// opened gives an empty string and no error, so a missing fixture shows up only in what the caller
// checks.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// "name|screen|on or off|rect or the number of contour points"
std::string describe(const fx::Slice& s) {
  // points holds x and y in turn, so half its size is the number of points: 32 values for
  // "Nose|1|on|16". A rectangle prints no count.
  return s.name + "|" + std::to_string(s.screen) + "|" + (s.enabled ? "on" : "off") + "|" +
         (s.isRect ? "rect" : std::to_string(s.points.size() / 2));
}

struct HostFile {
  const char* path;
  float width, height;
  // Compared on its own, because a screen without slices would leave no trace in the list below.
  int screens;
  std::vector<std::string> slices;
};

TEST(HostFiles, PresetsReadAsTheHostShowsThem) {
  // A missing folder skips the test, but once the folder is there a missing file fails it.
  if (!fs::is_directory(sharedFixtures())) GTEST_SKIP() << "no shared fixtures at " << KS_SHARED_FIXTURES;
  // The order is part of the expectation, and disabled slices stay in the list as "off". Names
  // repeat across screens with different shapes: "Head Back" has 15 points on screen 3 and 24 on
  // screen 4, so a name alone does not identify a slice.
  const HostFile files[] = {
      {"documents/Resolume Arena/Presets/Advanced Output/2 Faces.xml", 1920, 1080, 4, {
          "BG|1|on|rect", "Face Main|1|on|27", "Nose|1|on|16", "Left Side|1|on|13", "Right Side|1|on|13",
          "BG|2|on|rect", "Polygon 9|2|on|9", "Polygon 6|2|on|6", "Polygon 1|2|on|4", "Polygon 2|2|on|4",
          "Polygon 3|2|on|4", "Polygon 4|2|on|6", "Polygon 5|2|on|5", "Polygon 7|2|on|6", "Polygon 8|2|on|5",
          "Polygon 10|2|on|6", "Polygon 11|2|on|4", "Polygon 12|2|on|4", "Polygon 13|2|on|5",
          "Polygon 14|2|on|5", "Polygon 15|2|on|10", "Polygon 16|2|on|10", "Polygon 17|2|on|9",
          "Polygon 18|2|on|8", "Polygon 19|2|on|8", "BG 2|3|off|rect", "BG|3|off|rect", "Head Back|3|off|15",
          "Head Front|3|off|15", "Left Eye|3|off|7", "Right Eye|3|off|8", "BG 2|4|on|rect", "BG|4|on|rect",
          "Head Back|4|on|24", "Head Front|4|on|24", "Left Eye|4|on|8", "Right Eye|4|on|9",
          "Front Whole Canvas|4|on|rect",
      }},
      {"documents/Resolume Arena/Presets/Advanced Output/Decke Fl\xC3\xA4" "che.xml", 1920, 1080, 1, {
          "Slice 2|1|on|rect",
      }},
      {"presets/AMK DEFINTIVO 1.xml", 4000, 8800, 2, {
          "TOTEM R3|1|on|rect", "TOTEM R2|1|on|rect", "TOTEM R1|1|on|rect", "TOTEM L3|1|on|rect",
          "TOTEM L2|1|on|rect", "TOTEM L1|1|on|rect", "STAGE FRONT|1|on|rect", "STAGE FRONT 2|1|on|rect",
          "STAGE BACK|1|on|rect", "STAGE BACK 2|1|on|rect", "PORTAL BACK|1|on|rect", "PORTAL FRONT|1|on|rect",
          "TIRA 4|2|on|rect", "TIRA 3|2|on|rect", "TIRA 2|2|on|rect", "TIRA 1|2|on|rect", "BARRA|2|on|rect",
          "VIP R2|2|on|rect", "VIP R1|2|on|rect", "TECHO VIP R2|2|on|rect", "TECHO VIP R1|2|on|rect",
          "TECHO R|2|on|rect", "TECHO L|2|on|rect", "TECHO VIP L2|2|on|rect", "TECHO VIP L1|2|on|rect",
          "VIP L2|2|on|rect", "VIP L1|2|on|rect",
      }},
      {"presets/scenofrog1.xml", 1920, 1080, 7, {
          "CompoDefaut|1|on|rect", "EyeL|1|on|rect", "Slice|2|on|rect", "CompoDefaut|3|on|rect",
          "latjar|3|on|rect", "CompoDefaut|4|on|rect", "latcour|4|on|rect", "Cercle|5|on|rect",
          "Eyes|5|on|rect", "Latjar|5|on|rect", "Latcour|5|on|rect", "Eye|6|on|rect", "Cercle|6|on|rect",
          "Eyecour|7|on|rect", "Eye Jar|7|on|rect",
      }},
      {"presets/Totem+Cerce.xml", 1920, 1080, 4, {
          "Compo|1|on|rect", "All|1|on|rect", "Main|2|on|rect", "latjar|2|on|rect", "All|2|on|rect",
          "Main|3|on|rect", "latcour|3|on|rect", "All|3|on|rect", "Cercle|4|on|rect", "LatJar|4|on|rect",
          "LatCour|4|on|rect",
      }},
      {"presets/TC2026.xml", 1920, 1080, 2, {
          "Composition|1|on|rect", "4 - 8 ParLed|2|on|rect", "14 - 18 ParLed|2|on|rect",
          "24 - 28 ParLed|2|on|rect",
      }},
  };
  for (const HostFile& f : files) {
    // The umlaut in one file name is spelled as UTF-8 bytes; u8path keeps Windows from reading
    // them in its own code page.
    const fs::path path = sharedFixtures() / fs::u8path(f.path);
    // Adds the file to each failure message of this pass. A failed ASSERT leaves the whole test,
    // so the files after it go unchecked.
    SCOPED_TRACE(f.path);
    const std::string text = readFile(path);
    ASSERT_FALSE(text.empty());
    fx::SliceSet set;
    ASSERT_TRUE(fx::readAdvancedOutput(text, set));
    EXPECT_EQ(set.compWidth, f.width);
    EXPECT_EQ(set.compHeight, f.height);
    EXPECT_EQ(set.screenCount, f.screens);
    EXPECT_EQ(set.presetFile, "");
    std::vector<std::string> got;
    for (const fx::Slice& s : set.slices) {
      got.push_back(describe(s));
      // Every outline lies in or near the composition.
      for (size_t i = 0; i < s.points.size(); i += 2) {
        // Outlines may reach past the edges, even to negative values, but no further than twice
        // the size: for a width of 1920, x stays within -3840 to 3840. A NaN fails too, since it
        // compares false.
        EXPECT_TRUE(std::fabs(s.points[i]) <= 2 * f.width && std::fabs(s.points[i + 1]) <= 2 * f.height)
            << s.name << " point " << i / 2;
      }
    }
    EXPECT_EQ(got, f.slices);
  }
}

TEST(HostFiles, PreferencesNameThePreset) {
  if (!fs::is_directory(sharedFixtures())) GTEST_SKIP() << "no shared fixtures at " << KS_SHARED_FIXTURES;
  const std::string text =
      readFile(sharedFixtures() / "documents" / "Resolume Arena" / "Preferences" / "AdvancedOutput.xml");
  ASSERT_FALSE(text.empty());
  fx::SliceSet set;
  // Success does not mean there are slices: this file yields just the name of a preset, without
  // folder or extension, and the sizes and counts stay zero.
  ASSERT_TRUE(fx::readAdvancedOutput(text, set));
  EXPECT_EQ(set.presetFile, "2 Faces");
  EXPECT_EQ(set.screenCount, 0);
  EXPECT_TRUE(set.slices.empty());
  EXPECT_EQ(set.compWidth, 0.0f);
  EXPECT_EQ(set.compHeight, 0.0f);
}

TEST(HostFiles, FixtureScreenIsAScreenOfItsOwn) {
  if (!fs::is_directory(sharedFixtures())) GTEST_SKIP() << "no shared fixtures at " << KS_SHARED_FIXTURES;
  // A video screen with one slice and a mask, then a DMX screen with three fixtures: "Screen" 2 is
  // the DMX screen, the second entry of the host's screen list.
  fx::SliceSet set;
  ASSERT_TRUE(fx::readAdvancedOutput(readFile(sharedFixtures() / "presets" / "TC2026.xml"), set));
  ASSERT_EQ(set.slices.size(), 4u);
  // Screens count from 1 and the result holds indices into set.slices. Screen 3 does not exist and
  // selects nothing, while 0 selects from all screens.
  EXPECT_EQ(selectSlices(set, 1, 0, 0, ""), (std::vector<int32_t>{0}));
  EXPECT_EQ(selectSlices(set, 2, 0, 0, ""), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(selectSlices(set, 3, 0, 0, ""), (std::vector<int32_t>{}));
  EXPECT_EQ(selectSlices(set, 0, 0, 0, ""), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(HostFiles, LineEndingsDoNotMatter) {
  if (!fs::is_directory(sharedFixtures())) GTEST_SKIP() << "no shared fixtures at " << KS_SHARED_FIXTURES;
  // scenofrog1 is written with CRLF; the same text with LF must give the same layout.
  const std::string crlf = readFile(sharedFixtures() / "presets" / "scenofrog1.xml");
  // Without a CR LF in the fixture, both texts would be the same and the test would prove nothing.
  ASSERT_NE(crlf.find("\r\n"), std::string::npos);
  std::string lf;
  for (char c : crlf) {
    if (c != '\r') lf.push_back(c);
  }
  fx::SliceSet a;
  fx::SliceSet b;
  ASSERT_TRUE(fx::readAdvancedOutput(crlf, a));
  ASSERT_TRUE(fx::readAdvancedOutput(lf, b));
  EXPECT_TRUE(fx::sameLayout(a, b));
  // Two empty layouts would also be equal, so the count shows that slices were compared; it
  // matches the 15 entries listed for this file above.
  EXPECT_EQ(a.slices.size(), 15u);
}

}  // namespace
