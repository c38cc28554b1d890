/*
 * Feeds preset texts, assembled from small XML builders, to fx::readAdvancedOutput and checks the
 * SliceSet it fills. The builders nest in the order of the format: points go into a list, the list
 * into a slice element, slices into a screen and screens into a preset, with raw strings where a
 * case needs a malformed or unusual shape. Most tests pass through runCases, which turns the
 * resulting set back into text with describe() and compares that with one expected string. The
 * remaining tests check the document fields, the nesting limit and the slice limit directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "slices/advanced_output.h"

namespace {

// Builders for the shape of the host's presets.
std::string v(const std::string& x, const std::string& y) {
  // Takes strings so that a case can write coordinates that are not plain numbers, such as "nan",
  // "abc" or a character reference.
  return "<v x=\"" + x + "\" y=\"" + y + "\"/>";
}

// Takes x and y in turn; an empty list gives an empty string. Nine significant digits are enough
// for a float to survive the way through text, which the cases close to a tolerance depend on.
std::string points(const std::vector<float>& xy) {
  std::string s;
  char buf[64];
  for (size_t i = 0; i + 1 < xy.size(); i += 2) {
    std::snprintf(buf, sizeof buf, "<v x=\"%.9g\" y=\"%.9g\"/>", xy[i], xy[i + 1]);
    s += buf;
  }
  return s;
}

std::string inputRect(const std::vector<float>& xy) {
  return "<InputRect orientation=\"0\">" + points(xy) + "</InputRect>";
}

// The points sit one level deeper here than in an InputRect, so the reader has to collect them
// from below the list and not just from its direct children.
std::string inputContour(const std::vector<float>& xy) {
  return "<InputContour closed=\"1\"><points>" + points(xy) + "</points><segments/></InputContour>";
}

// The default is written as empty and the value is always present, so cases about a missing value
// spell out their own Param tag.
std::string param(const std::string& name, const std::string& value) {
  return "<Param name=\"" + name + "\" T=\"STRING\" default=\"\" value=\"" + value + "\"/>";
}

std::string common(const std::string& params) {
  return "<Params name=\"Common\">" + params + "</Params>";
}

// The element name matters beyond the tag: a slice without a name of its own is called after it,
// as in "Polygon 2".
std::string element(const std::string& name, const std::string& inner) {
  return "<" + name + " uniqueId=\"1\">" + inner + "</" + name + ">";
}

// The screen has a Name parameter of its own, which must not end up as the name of a slice in it.
std::string screen(const std::string& layers) {
  return "<Screen name=\"S\"><Params name=\"Params\">" + param("Name", "Screen") + "</Params><layers>" + layers +
         "</layers></Screen>";
}

std::string preset(const std::string& screens, const std::string& head = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"p\"><ScreenSetup name=\"ScreenSetup\">" + head +
         "<screens>" + screens + "</screens></ScreenSetup></XmlState>";
}

// A rectangle of 100 by 50, its corners listed in order around the outline.
const std::vector<float> box = {0, 0, 100, 0, 100, 50, 0, 50};

// Without a name the Common block is left out altogether, so the reader has to make up a name.
std::string slice(const std::string& name = "") {
  return element("Slice", (name.empty() ? "" : common(param("Name", name))) + inputRect(box));
}

// One line per slice: name, screen, on/off, rect/poly and the points.
std::string describe(const fx::SliceSet& set) {
  std::string s;
  char buf[64];
  for (const fx::Slice& sl : set.slices) {
    s += sl.name + " s" + std::to_string(sl.screen) + (sl.enabled ? " on" : " off") + (sl.isRect ? " rect" : " poly");
    for (size_t i = 0; i + 1 < sl.points.size(); i += 2) {
      // %g prints six significant digits. That still shows 10.001 and 999999 in full, but smaller
      // differences in a coordinate would pass unseen.
      std::snprintf(buf, sizeof buf, " %g,%g", sl.points[i], sl.points[i + 1]);
      s += buf;
    }
    s += "\n";
  }
  return s;
}

// The field what labels a failure, text is the document and slices the expected output of
// describe(), empty when no slice should survive.
struct Case {
  const char* what;
  std::string text;
  std::string slices;
};

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    fx::SliceSet set;
    // True is expected even where no slice results: it says that the document was recognised, not
    // that it held anything usable.
    EXPECT_TRUE(fx::readAdvancedOutput(c.text, set)) << c.what;
    EXPECT_EQ(describe(set), c.slices) << c.what;
  }
}

// A last point less than 0.001 from the first is taken as closing the outline and removed, but
// only if 3 points remain; with exactly 3 it stays, since 2 make no area. The rectangle check
// comes after that, which is why a contour of four corners and a closing point ends up as "rect".
TEST(ReadAdvancedOutput, Outlines) {
  // In the case with large coordinates, -999999.99 becomes -1000000 as a float, because
  // neighbouring values are 0.0625 apart there, and it is dropped while 999999 and -999999 stay.
  // Bad points go one at a time, and the slice lives on as long as 3 usable ones are left. Text
  // without digits is no such failure: "abc" reads as 0 and keeps its point.
  runCases({
      {"two rectangles on one screen", preset(screen(slice("A") + slice("B"))),
       "A s1 on rect 0,0 100,0 100,50 0,50\nB s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"a contour of 3 or more points wins over the rectangle",
       preset(screen(element("Slice", inputRect(box) + inputContour({0, 0, 10, 0, 20, 5, 10, 10, 0, 10})))),
       "Slice 1 s1 on poly 0,0 10,0 20,5 10,10 0,10\n"},
      {"a contour of 2 points leaves the rectangle",
       preset(screen(element("Slice", inputRect(box) + inputContour({0, 0, 10, 0})))),
       "Slice 1 s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"the list order in the file does not matter",
       preset(screen(element("Slice", inputContour({0, 0, 10, 0, 5, 9}) + inputRect(box)))),
       "Slice 1 s1 on poly 0,0 10,0 5,9\n"},
      {"a closing point is removed and the rest may be a rectangle",
       preset(screen(element("Polygon", inputContour({0, 0, 100, 0, 100, 50, 0, 50, 0.0005f, -0.0005f})))),
       "Polygon 1 s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"a closing point after 3 points leaves a triangle",
       preset(screen(element("Polygon", inputContour({0, 0, 10, 0, 5, 9, 0, 0})))),
       "Polygon 1 s1 on poly 0,0 10,0 5,9\n"},
      {"3 points whose last is near the first stay 3",
       preset(screen(element("Polygon", inputContour({0, 0, 10, 0, 0, 0.0001f})))),
       "Polygon 1 s1 on poly 0,0 10,0 0,0.0001\n"},
      {"a point 0.001 away is not a closing point",
       preset(screen(element("Polygon", inputContour({10, 0, 100, 0, 100, 50, 0, 50, 10.001f, 0})))),
       "Polygon 1 s1 on poly 10,0 100,0 100,50 0,50 10.001,0\n"},
      {"points nested deeper inside the list count",
       preset(screen(element("Slice", "<InputRect><a><b>" + points(box) + "</b></a></InputRect>"))),
       "Slice 1 s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"a second InputRect and its points are ignored",
       preset(screen(element("Slice", inputRect(box) + inputRect({0, 0, 9, 0, 9, 9, 0, 9})))),
       "Slice 1 s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"an empty InputRect opens no list for the points after it",
       preset(screen(element("Slice", "<InputRect/>" + points(box) + inputRect({0, 0, 9, 0, 9, 9})))),
       ""},
      {"points outside a list are ignored", preset(screen(element("Slice", points(box)))), ""},
      {"a list deeper than a child of the slice is not its list",
       preset(screen(element("Slice", "<Other>" + inputRect(box) + "</Other>"))), ""},
      {"a v without y adds nothing, one without digits adds 0",
       preset(screen(element("Slice", "<InputRect>" + v("1", "1") + "<v x=\"5\"/>" + v("abc", "2") + v("4", "4") +
                                           "</InputRect>"))),
       "Slice 1 s1 on poly 1,1 0,2 4,4\n"},
      {"infinite, NaN and too large coordinates are dropped point by point",
       preset(screen(element("Slice", "<InputRect>" + v("1", "1") + v("1e7", "2") + v("3", "inf") + v("nan", "3") +
                                           v("-999999.99", "0") + v("999999", "2") + v("5", "-999999") +
                                           "</InputRect>"))),
       "Slice 1 s1 on poly 1,1 999999,2 5,-999999\n"},
      {"a slice left with fewer than 3 usable points is dropped",
       preset(screen(element("Slice", "<InputRect>" + v("1", "1") + v("1e7", "2") + v("2", "2") + "</InputRect>"))),
       ""},
      {"entities and character references in values",
       preset(screen(element("Slice", "<InputRect>" + v("&#49;0", " +2.5e1") + v("20", "0") + v("2&#x30;", "10") +
                                           "</InputRect>"))),
       "Slice 1 s1 on poly 10,25 20,0 20,10\n"},
  });
}

// The sheared outlines are parallelograms, so their opposite sides agree and the angle alone can
// reject them. A shift of 0.4 over a height of 50 is about half a degree and passes; 1.5 over 50
// is about 1.7 degrees and does not.
TEST(ReadAdvancedOutput, RectangleTest) {
  auto one = [](const std::vector<float>& xy) { return preset(screen(element("Slice", inputRect(xy)))); };
  // The 0.4 wide outline has perfect right angles and is still refused for its short side. The one
  // with five points covers a true rectangle, but an extra point on an edge is enough to make it a
  // polygon.
  const std::vector<Case> cases = {
      {"rotated rectangle", one({50, 0, 100, 50, 50, 100, 0, 50}), "Slice 1 s1 on rect 50,0 100,50 50,100 0,50\n"},
      {"one corner 1 px off is within tolerance", one({0, 0, 100, 0, 100, 50, 1, 50}),
       "Slice 1 s1 on rect 0,0 100,0 100,50 1,50\n"},
      {"one corner 3 px off is not", one({0, 0, 100, 0, 100, 50, 3, 50}),
       "Slice 1 s1 on poly 0,0 100,0 100,50 3,50\n"},
      {"a slight shear passes the angle test", one({0, 0, 100, 0, 100.4f, 50, 0.4f, 50}),
       "Slice 1 s1 on rect 0,0 100,0 100.4,50 0.4,50\n"},
      {"a stronger shear fails it", one({0, 0, 100, 0, 101.5f, 50, 1.5f, 50}),
       "Slice 1 s1 on poly 0,0 100,0 101.5,50 1.5,50\n"},
      {"a side shorter than half a pixel", one({0, 0, 0.4f, 0, 0.4f, 50, 0, 50}),
       "Slice 1 s1 on poly 0,0 0.4,0 0.4,50 0,50\n"},
      {"a trapezoid", one({0, 0, 100, 0, 80, 50, 20, 50}), "Slice 1 s1 on poly 0,0 100,0 80,50 20,50\n"},
      {"five points are never a rectangle", one({0, 0, 50, 0, 100, 0, 100, 50, 0, 50}),
       "Slice 1 s1 on poly 0,0 50,0 100,0 100,50 0,50\n"},
  };
  runCases(cases);
}

// The number in an automatic name is the slice's place among those kept, and slices with their own
// name count too: after "Par" the next one is "DmxSlice 2". Masks and dropped slices leave no gap.
// The screen number is the count of screens begun so far, which is why a slice found after the
// screens have ended still gets the last one.
TEST(ReadAdvancedOutput, NamesScreensAndFlags) {
  // Only "False", "false", "0" and an empty value switch a slice off; any other spelling, and no
  // Enabled at all, leaves it on. An Enabled with neither value nor default is passed over, so the
  // next one decides. A slice is added when its element ends, even by an end tag with another
  // name, so one still open at the end of the text is lost. The string literals break after \xA4
  // because the "c" that follows would be read as another hex digit.
  runCases({
      {"a Mask adds nothing and takes no number",
       preset(screen(slice() + element("Mask", inputRect(box)) + element("Polygon", inputContour(box)))),
       "Slice 1 s1 on rect 0,0 100,0 100,50 0,50\nPolygon 2 s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"a dropped slice takes no number",
       preset(screen(element("Slice", inputRect({0, 0, 1, 1})) + slice())),
       "Slice 1 s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"an empty name gives the automatic one, and the first Name counts",
       preset(screen(element("Slice", common(param("Name", "") + param("Name", "Late")) + inputRect(box)) +
                     element("Slice", common(param("Name", "First") + param("Name", "Second")) + inputRect(box)))),
       "Slice 1 s1 on rect 0,0 100,0 100,50 0,50\nFirst s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"names are decoded and kept byte for byte",
       preset(screen(slice("Fl\xC3\xA4" "che &amp; &#x2192; &quot;L&quot;"))),
       "Fl\xC3\xA4" "che & \xE2\x86\x92 \"L\" s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"Enabled values",
       preset(screen(element("A", common(param("Enabled", "False")) + inputRect(box)) +
                     element("B", common(param("Enabled", "false")) + inputRect(box)) +
                     element("C", common(param("Enabled", "0")) + inputRect(box)) +
                     element("D", common(param("Enabled", "")) + inputRect(box)) +
                     element("E", common(param("Enabled", "FALSE")) + inputRect(box)) +
                     element("F", common(param("Enabled", "no")) + inputRect(box)) +
                     element("G", common(param("Enabled", "1")) + inputRect(box)) + element("H", inputRect(box)))),
       "A 1 s1 off rect 0,0 100,0 100,50 0,50\nB 2 s1 off rect 0,0 100,0 100,50 0,50\n"
       "C 3 s1 off rect 0,0 100,0 100,50 0,50\nD 4 s1 off rect 0,0 100,0 100,50 0,50\n"
       "E 5 s1 on rect 0,0 100,0 100,50 0,50\nF 6 s1 on rect 0,0 100,0 100,50 0,50\n"
       "G 7 s1 on rect 0,0 100,0 100,50 0,50\nH 8 s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"value wins over default, default serves without value, the first Enabled counts",
       preset(screen(element("A", common("<Param name=\"Enabled\" default=\"1\" value=\"0\"/>") + inputRect(box)) +
                     element("B", common("<Param name=\"Enabled\" default=\"0\"/>") + inputRect(box)) +
                     element("C", common("<Param name=\"Enabled\"/>" + param("Enabled", "0") + param("Enabled", "1")) +
                                      inputRect(box)))),
       "A 1 s1 off rect 0,0 100,0 100,50 0,50\nB 2 s1 off rect 0,0 100,0 100,50 0,50\n"
       "C 3 s1 off rect 0,0 100,0 100,50 0,50\n"},
      {"parameters deeper in the slice or outside Params are not the slice's",
       preset(screen(element("Slice", "<SliceMask><Params name=\"Common\">" + param("Name", "Mask") +
                                           param("Enabled", "0") + "</Params></SliceMask>" + param("Name", "Loose") +
                                           "<Other>" + param("Name", "Other") + "</Other>" + inputRect(box)))),
       "Slice 1 s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"screens are counted as they begin",
       preset(screen(slice("A")) + "<Screen><layers>" + slice("B") + "</layers><other/>" + slice("C") + "</Screen>"),
       "A s1 on rect 0,0 100,0 100,50 0,50\nB s2 on rect 0,0 100,0 100,50 0,50\n"},
      {"a slice in layers after the screens ended keeps the last count",
       "<ScreenSetup><screens><Screen/><Screen/></screens><layers>" + slice("Late") + "</layers></ScreenSetup>",
       "Late s2 on rect 0,0 100,0 100,50 0,50\n"},
      {"a fixture screen before a video screen counts first, its fixtures are its slices",
       preset("<DmxScreen name=\"Lumiverse 1\"><layers>" +
              element("DmxSlice", common(param("Name", "Par")) + inputRect(box)) + element("DmxSlice", inputRect(box)) +
              "</layers></DmxScreen>" + screen(slice("Video"))),
       "Par s1 on rect 0,0 100,0 100,50 0,50\nDmxSlice 2 s1 on rect 0,0 100,0 100,50 0,50\n"
       "Video s2 on rect 0,0 100,0 100,50 0,50\n"},
      {"a Screen outside screens is not counted",
       "<ScreenSetup><Screen/><screens><Screen><layers>" + slice("A") + "</layers></Screen></screens></ScreenSetup>",
       "A s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"layers before the first screen give nothing",
       "<ScreenSetup><layers>" + slice("Early") + "</layers><screens>" + screen(slice("A")) + "</screens></ScreenSetup>",
       "A s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"any element under layers is a slice element",
       preset(screen(element("DmxSlice", common(param("Name", "Dmx")) + inputRect(box)))),
       "Dmx s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"a slice element still open at the end adds nothing",
       preset(screen(slice("A"))) + "<ScreenSetup><screens><Screen><layers><Slice>" + inputRect(box),
       "A s1 on rect 0,0 100,0 100,50 0,50\n"},
      {"a slice ended by a stray end tag is still added",
       preset(screen("<Slice>" + inputRect(box) + "</Whatever>")),
       "Slice 1 s1 on rect 0,0 100,0 100,50 0,50\n"},
  });
}

TEST(ReadAdvancedOutput, DocumentFields) {
  // When ok is false, the columns after it are not compared.
  struct DocCase {
    const char* what;
    std::string text;
    bool ok;
    float width, height;
    int screens;
    std::string presetFile;
    size_t slices;
  };
  // Repeated attributes in one tag keep the first value, while later tags override earlier ones,
  // so the size ends as 1920 by 720.5. The closing tags of the cut-off preset take 73 bytes, so
  // removing 120 lands among the points of slice B: A has ended and is kept, B is lost. A text
  // needs at least 16 bytes, which is why the first case has two spaces after its tag and the last
  // one, with a single space, fails.
  const DocCase cases[] = {
      {"an empty ScreenSetup tag alone", "<ScreenSetup/>  ", true, 0, 0, 0, "", 0},
      {"a preferences file",
       "<?xml version=\"1.0\"?><XmlState><ScreenSetup name=\"ScreenSetup\" presetFile=\"2 Faces\"><screens/>"
       "</ScreenSetup></XmlState>",
       true, 0, 0, 0, "2 Faces", 0},
      {"the first presetFile of a tag, the last tag that has one",
       "<ScreenSetup presetFile=\"a\" presetFile=\"b\"/><ScreenSetup presetFile=\"c &amp; d\" presetFile=\"e\"/>"
       "<ScreenSetup/>",
       true, 0, 0, 0, "c & d", 0},
      {"composition size, later elements override attribute by attribute",
       "<ScreenSetup><CurrentCompositionTextureSize width=\"1920\" height=\"1080\" width=\"5\"/>"
       "<CurrentCompositionTextureSize height=\" 720.5\"/></ScreenSetup>",
       true, 1920, 720.5f, 0, "", 0},
      {"composition size anywhere in the file", "<x><CurrentCompositionTextureSize width=\"4000\" height=\"8800\"/>"
       "</x><ScreenSetup/>", true, 4000, 8800, 0, "", 0},
      {"screens counted", preset(screen("") + screen(slice()) + screen("")), true, 0, 0, 3, "", 1},
      {"a preferences file whose only screen drives fixtures",
       "<?xml version=\"1.0\"?><XmlState><ScreenSetup name=\"ScreenSetup\" presetFile=\"2 Faces\"><screens>"
       "<DmxScreen name=\"Lumiverse 1\" LumiverseId=\"0\"><layers/></DmxScreen></screens></ScreenSetup></XmlState>",
       true, 0, 0, 1, "2 Faces", 0},
      {"no ScreenSetup is no document", "<XmlState><screens><Screen><layers>" + slice() + "</layers></Screen></screens>"
       "</XmlState>", false, 0, 0, 1, "", 1},
      {"a ScreenSetup end tag is not a ScreenSetup", "<Other></ScreenSetup><a/>", false, 0, 0, 0, "", 0},
      {"names are case-sensitive", "<screensetup/><SCREENSETUP/>", false, 0, 0, 0, "", 0},
      {"cut off after ScreenSetup keeps what ended before the damage",
       preset(screen(slice("A") + slice("B"))).substr(0, preset(screen(slice("A") + slice("B"))).size() - 120), true,
       0, 0, 1, "", 1},
      {"15 bytes", "<ScreenSetup/> ", false, 0, 0, 0, "", 0},
  };
  for (const DocCase& c : cases) {
    fx::SliceSet set;
    // The set starts with leftovers from an imagined earlier read, so the checks below also prove
    // that a successful read replaces them instead of adding to them.
    set.generation = 9;
    set.sourcePath = "stale";
    set.slices.resize(3);
    EXPECT_EQ(fx::readAdvancedOutput(c.text, set), c.ok) << c.what;
    // After a refusal the contents of the set are not examined, so callers should not rely on
    // them.
    if (!c.ok) continue;
    EXPECT_EQ(set.compWidth, c.width) << c.what;
    EXPECT_EQ(set.compHeight, c.height) << c.what;
    EXPECT_EQ(set.screenCount, c.screens) << c.what;
    EXPECT_EQ(set.presetFile, c.presetFile) << c.what;
    EXPECT_EQ(set.slices.size(), c.slices) << c.what;
    EXPECT_EQ(set.generation, 0u) << c.what;
    EXPECT_EQ(set.sourcePath, "") << c.what;
  }
}

TEST(ReadAdvancedOutput, TooDeepFails) {
  std::string deep;
  // 66 open elements are more than the reader follows. The ScreenSetup tag in front would make the
  // document valid by itself, so the refusal can only come from the depth.
  for (int i = 0; i < 66; ++i) deep += "<d>";
  fx::SliceSet set;
  EXPECT_FALSE(fx::readAdvancedOutput("<ScreenSetup/>" + deep, set));
}

TEST(ReadAdvancedOutput, SliceLimit) {
  std::string layers;
  for (int i = 0; i < 4200; ++i) layers += element("Slice", inputRect(box));
  fx::SliceSet set;
  ASSERT_TRUE(fx::readAdvancedOutput(preset(screen(layers)), set));
  // Slices past the limit are left out without failing the read. The first 4096 are the ones kept,
  // as the name of the last one shows.
  ASSERT_EQ(set.slices.size(), 4096u);
  EXPECT_EQ(set.slices[4095].name, "Slice 4096");
}

// n points on a zigzag from x = 0 to n - 1, y between 0 and 6, then `tail`.
std::vector<float> zigzag(int n, const std::vector<float>& tail = {}) {
  // With 256 points the last one is 255,3, far from the start at 0,0, so it is not mistaken for a
  // closing point. The tail is given as x and y in turn.
  std::vector<float> xy;
  for (int i = 0; i < n; ++i) {
    xy.push_back(static_cast<float>(i));
    xy.push_back(static_cast<float>(i % 7));
  }
  xy.insert(xy.end(), tail.begin(), tail.end());
  return xy;
}

TEST(ReadAdvancedOutput, OutlinesLongerThanKeptBecomeTheRectangleAroundAllTheirPoints) {
  // Never the first 256 points closed by a chord that is not in the file.
  const std::string bounds300 = "Slice 1 s1 on rect 0,0 299,0 299,6 0,6\n";
  // The expected text is built by the same rule as zigzag(), x = i and y = i % 7, by a lambda that
  // is called on the spot.
  const std::string kept256 = "Slice 1 s1 on poly" + [] {
    std::string text;
    for (int i = 0; i < 256; ++i) text += " " + std::to_string(i) + "," + std::to_string(i % 7);
    return text;
  }() + "\n";
  // The limit of 256 applies to what remains after unusable points and a closing point are gone,
  // so 256 points followed by 0,0 are kept unchanged. With -8,20 as a genuine 257th point the
  // outline becomes its bounding rectangle, from -8 to 255 and from 0 to 20, which shows that
  // points beyond the limit still widen the bounds.
  runCases({
      {"300 points", preset(screen(element("Slice", inputContour(zigzag(300))))), bounds300},
      {"256 points are kept as they are", preset(screen(element("Slice", inputContour(zigzag(256))))), kept256},
      {"256 points and a closing point", preset(screen(element("Slice", inputContour(zigzag(256, {0, 0}))))), kept256},
      {"257 points, the last one new", preset(screen(element("Slice", inputContour(zigzag(256, {-8, 20}))))),
       "Slice 1 s1 on rect -8,0 255,0 255,20 -8,20\n"},
      {"points that are dropped count neither", preset(screen(element("Slice", "<InputContour><points>" +
                                                                                      points(zigzag(256)) + v("nan", "1") +
                                                                                      v("1e7", "1") + "</points></InputContour>"))),
       kept256},
      {"a long rectangle list as well", preset(screen(element("Slice", inputRect(zigzag(300))))), bounds300},
  });
}

}  // namespace
