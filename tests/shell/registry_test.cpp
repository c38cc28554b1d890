/*
 * Checks how fx::FxPlugin turns a table of descriptors into host parameters and keeps their
 * values, along with the colour and rounding helpers. Two numberings run through the tests:
 * param(), setFloatParam() and getFloatParam() take a host index, while paramValue(), paramText(),
 * paramColor() and consumeEvent() take a descriptor constant, and firstHostIndexOf() leads from
 * the second to the first. Many tests write through one side and read back through the other.
 * Plugins are built afresh inside the tests, but the range-aware flag belongs to the process and
 * must still be unset here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "documented_tables.h"
#include "registry_fixture.h"

namespace {

using ffgl::FF_FAIL;
using ffgl::kSuccess;

// The indices are written out as numbers because a host may have saved them: a parameter inserted
// in the middle of the table would shift all that follow. Descriptor and host indices differ
// because a colour is one descriptor but four host parameters.
TEST(Registry, DeclaresEveryHostParameterInTableOrder) {
  // With the flag set, 0.25 sent to Grid Gap would be stored as 0.25 instead of 50, so the
  // expectations on normalised values would not hold.
  ASSERT_FALSE(fx::isRangeAwareHost()) << "these tests expect a host that sends 0..1 values";
  RegistryPlugin p;
  ASSERT_EQ(p.paramCount(), 86u);
  EXPECT_EQ(p.param(0)->name, "Slices");
  EXPECT_EQ(p.param(63)->name, "Source Mix");
  EXPECT_EQ(p.firstHostIndexOf(param::kSourceMix), 63);
  // Added after every parameter a host may have saved by index, in the group it belongs to.
  EXPECT_EQ(p.param(64)->name, "Polygon Slices");
  EXPECT_EQ(p.firstHostIndexOf(param::kPolygonSlices), 64);
  const char* stageNames[] = {"Slice Order", "Stagger", "Chase", "Chase Step", "Chase Fade", "Chase Dim"};
  for (uint32_t s = 0; s < 6; ++s) {
    EXPECT_EQ(p.param(65 + s)->name, stageNames[s]);
    EXPECT_EQ(p.param(65 + s)->group, "Stage");
  }
  EXPECT_EQ(p.firstHostIndexOf(param::kChaseDim), 70);
  EXPECT_EQ(p.param(71)->name, "Marquee");
  EXPECT_EQ(p.firstHostIndexOf(param::kMarquee), 71);
  EXPECT_EQ(p.param(77)->name, "Dash Softness");
  EXPECT_EQ(p.firstHostIndexOf(param::kDashSoftness), 77);

  // A colour is four consecutive host parameters.
  const char* colorNames[] = {"Color 1", "Color 1_saturation", "Color 1_brightness", "Color 1_alpha"};
  for (uint32_t c = 0; c < 4; ++c) {
    EXPECT_EQ(p.param(33 + c)->name, colorNames[c]);
    // Adding c works only while the type constants for hue, saturation, brightness and alpha are
    // consecutive and in that order.
    EXPECT_EQ(p.param(33 + c)->type, ffgl::kParamHue + c);
    EXPECT_EQ(p.param(33 + c)->group, "Colors");
  }
  // Color 1 takes 33 to 36 and Color 2 takes 37 to 40, so Stripe Amount comes at 41. Likewise Fill
  // Color takes 48 to 51 and Fill Opacity follows at 52.
  EXPECT_EQ(p.firstHostIndexOf(param::kColor1), 33);
  EXPECT_EQ(p.firstHostIndexOf(param::kColor2), 37);
  EXPECT_EQ(p.firstHostIndexOf(param::kStripeAmount), 41);
  EXPECT_EQ(p.firstHostIndexOf(param::kFillColor), 48);
  EXPECT_EQ(p.param(52)->name, "Fill Opacity");
  EXPECT_EQ(p.param(58)->name, "Glow");
}

// Every declaration against the documented table, item lists included.
TEST(Registry, DeclaresKindsTypesRangesAndDefaults) {
  RegistryPlugin p;
  const std::vector<kstest::HostRow> rows = kstest::hostRows();
  // The loop walks both lists with one index, so unequal lengths must end the test here.
  ASSERT_EQ(p.paramCount(), rows.size());
  for (uint32_t i = 0; i < rows.size(); ++i) {
    const kstest::HostRow& r = rows[i];
    SCOPED_TRACE(r.name);
    const ffgl::ParamDecl* d = p.param(i);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, r.name);
    EXPECT_EQ(d->type, r.type);
    // A row with a null defaultText has a number as its default; otherwise only the text is
    // compared.
    if (r.defaultText != nullptr) {
      EXPECT_EQ(d->defaultText, r.defaultText);
    } else {
      EXPECT_NEAR(d->defaultValue, r.defaultValue, 1e-6);
    }
    EXPECT_EQ(d->rangeMin, r.min);
    EXPECT_EQ(d->rangeMax, r.max);
    EXPECT_EQ(d->group, r.group);
    ASSERT_EQ(d->elements.size(), r.items.size());
    for (size_t e = 0; e < r.items.size(); ++e) {
      EXPECT_EQ(d->elements[e].name, r.items[e]);
      // An item's value is its position in the list, so the third item has the value 2, not a
      // fraction of the range.
      EXPECT_EQ(d->elements[e].value, static_cast<float>(e));
    }
  }

  EXPECT_EQ(p.param(p.at("Preset File"))->fileExtensions, std::vector<std::string>{"xml"});
}

// Option item lists: every '|' and the end close an item, empty ones included.
TEST(Registry, SplitsOptionItemsKeepingEmptyOnes) {
  // Static because the local struct below names the table in its constructor, and a local class
  // cannot use an automatic variable of the function around it.
  static const fx::ParamDesc table[] = {
      {"A", 3, 0, 0, 0, nullptr, "x||y", 0},
      {"B", 3, 0, 0, 0, "", "", 0},
      {"C", 3, 0, 0, 0, nullptr, nullptr, 0},
      {"D", 99, 0, 0, 0, "G", nullptr, 0},  // unknown kind: declares nothing
      {"E", 2, 1, 0, 0, "G", nullptr, 0},
  };
  struct Plain : fx::FxPlugin {
    Plain() : fx::FxPlugin(table, 5) {}
    bool initEffectGL() override { return true; }
    void releaseEffectGL() override {}
    void renderEffect(const fx::FrameInfo&) override {}
  } p;
  // Five descriptors give four host parameters, since D declares none. E is therefore descriptor 4
  // but host index 3, which the last expectation checks.
  ASSERT_EQ(p.paramCount(), 4u);
  EXPECT_EQ(p.param(0)->elements.size(), 3u);
  EXPECT_EQ(p.param(0)->elements[1].name, "");
  EXPECT_EQ(p.param(0)->elements[2].name, "y");
  EXPECT_EQ(p.param(0)->elements[2].value, 2.0f);
  EXPECT_EQ(p.param(1)->elements.size(), 1u);
  EXPECT_EQ(p.param(2)->elements.size(), 1u);
  EXPECT_EQ(p.param(0)->group, "");
  EXPECT_EQ(p.param(3)->name, "E");
  EXPECT_EQ(p.param(3)->group, "G");
  EXPECT_EQ(p.firstHostIndexOf(4), 3);
}

// Ranged values map from 0..1 onto the descriptor's range, and the stored value maps back on
// reading. Grid Gap runs to 200, so 0.25 is stored as 50 and reads back as 0.25. Whole-number
// parameters read back the rounded value: Grid Columns stores 33, which returns (33 - 1) / 63 and
// not the 0.5 that was sent.
TEST(Registry, StoresFloatsByKindFromNormalisedHostValues) {
  struct Case {
    const char* name;
    float sent;
    int descriptor;
    float stored;
    float readBack;
  };
  // Exactly 0.5 is the telling case for the on/off values: Inner Line stores 0 for it, Polygon
  // Slices stores 1. A threshold changed for one must not be carried over to the other.
  const Case cases[] = {
      {"Grid Gap", 0.25f, param::kGridGap, 50.0f, 0.25f},
      {"Grid Gap", 7.0f, param::kGridGap, 200.0f, 1.0f},     // clamped to 0..1 first
      {"Grid Gap", -3.0f, param::kGridGap, 0.0f, 0.0f},
      {"Grid Columns", 0.5f, param::kGridColumns, 33.0f, 32.0f / 63.0f},  // 1 + 0.5 * 63 = 32.5 rounds up
      {"Top Left", 0.25f, param::kTopLeft, -0.5f, 0.25f},
      {"Inner Line", 0.6f, param::kInnerLine, 1.0f, 1.0f},
      {"Inner Line", 0.5f, param::kInnerLine, 0.0f, 0.0f},
      {"Look", 7.6f, param::kLook, 8.0f, 8.0f},               // no upper bound on items
      {"Look", 1e30f, param::kLook, 1e30f, 1e30f},
      {"Look", -2.0f, param::kLook, 0.0f, 0.0f},
      {"Screen", 0.49f, param::kScreen, 0.0f, 0.0f},
      {"Polygon Slices", 0.49f, param::kPolygonSlices, 0.0f, 0.0f},
      {"Polygon Slices", 0.5f, param::kPolygonSlices, 1.0f, 1.0f},
      {"Polygon Slices", 1.0f, param::kPolygonSlices, 1.0f, 1.0f},
      {"Polygon Slices", -1.0f, param::kPolygonSlices, 0.0f, 0.0f},
      {"Reload Slices", 3.5f, param::kReloadSlices, 3.5f, 3.5f},  // events keep the raw value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " <- " + std::to_string(c.sent));
    // A new plugin for each case, so that a refused or ignored write cannot pass on a value left
    // by the case before.
    RegistryPlugin p;
    ASSERT_EQ(p.setFloatParam(p.at(c.name), c.sent), kSuccess);
    EXPECT_FLOAT_EQ(p.paramValue(c.descriptor), c.stored);
    EXPECT_FLOAT_EQ(p.getFloatParam(p.at(c.name)), c.readBack);
  }
}

// Numbers that are not finite are refused and leave the old value in place, whereas finite ones
// outside the range are accepted and clamped.
TEST(Registry, RefusesWhatItCannotStore) {
  RegistryPlugin p;
  const float before = p.paramValue(param::kGlow);
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(p.setFloatParam(p.at("Glow"), bad), FF_FAIL);
    EXPECT_EQ(p.setFloatParam(p.at("Color 1"), bad), FF_FAIL);
  }
  EXPECT_EQ(p.paramValue(param::kGlow), before);
  // 86 is the first index past the end. 0xFFFFFFFF is what at() returns for an unknown name, so a
  // misspelt name is refused instead of reaching some other parameter.
  EXPECT_EQ(p.setFloatParam(86, 0.5f), FF_FAIL);
  EXPECT_EQ(p.setFloatParam(0xFFFFFFFFu, 0.5f), FF_FAIL);
  EXPECT_EQ(p.setFloatParam(p.at("Name Filter"), 0.5f), FF_FAIL);
  EXPECT_EQ(p.setFloatParam(p.at("Preset File"), 0.5f), FF_FAIL);
  EXPECT_EQ(p.setTextParam(86, "x"), FF_FAIL);
  EXPECT_EQ(p.getFloatParam(80), 0.0f);
  EXPECT_STREQ(p.getTextParam(80), "");
  EXPECT_STREQ(p.paramDisplay(86), "");
}

TEST(Registry, CountsRisingEdgesOfEvents) {
  RegistryPlugin p;
  const uint32_t reload = p.at("Reload Slices");
  EXPECT_FALSE(p.consumeEvent(param::kReloadSlices));
  p.setFloatParam(reload, 1);
  p.setFloatParam(reload, 1);  // held: not a new edge
  EXPECT_TRUE(p.consumeEvent(param::kReloadSlices));
  EXPECT_FALSE(p.consumeEvent(param::kReloadSlices));
  // The value has to go back to 0 before another 1 counts as a press.
  p.setFloatParam(reload, 0);
  p.setFloatParam(reload, 1);
  p.setFloatParam(reload, 0);
  p.setFloatParam(reload, 1);  // two presses between checks read as one
  EXPECT_TRUE(p.consumeEvent(param::kReloadSlices));
  EXPECT_FALSE(p.consumeEvent(param::kReloadSlices));
}

TEST(Registry, BuildsDisplayTexts) {
  RegistryPlugin p;
  struct Case {
    const char* name;
    const char* shown;
  };
  // Ranged values show two decimals and whole-number ones none. Color 2 shows its hue, 433 / 1410
  // or about 0.307, hence 0.31.
  const Case defaults[] = {
      {"Glow", "0.60"}, {"Spokes", "9"}, {"Slices", "0"}, {"Look", "1"}, {"Inner Line", "1"},
      {"Color 2", "0.31"}, {"Color 2_alpha", "1.00"}, {"Reload Slices", "0"}, {"Top Left", "1.00"},
  };
  for (const Case& c : defaults) EXPECT_STREQ(p.paramDisplay(p.at(c.name)), c.shown) << c.name;

  // Stored option values have no upper bound, so the display must saturate, not overflow.
  p.setFloatParam(p.at("Look"), 1e30f);
  EXPECT_STREQ(p.paramDisplay(p.at("Look")), "2147483647");
  // The effect-side setter lets through values that setFloatParam would clamp or refuse, so the
  // display has to cope with them itself.
  p.setParamValue(param::kSlices, -1e30f);
  EXPECT_STREQ(p.paramDisplay(p.at("Slices")), "-2147483648");
  p.setParamValue(param::kSlices, std::numeric_limits<float>::quiet_NaN());
  EXPECT_STREQ(p.paramDisplay(p.at("Slices")), "0");

  p.setTextParam(p.at("Name Filter"), "left;top");
  // Both calls return character pointers, so this compares addresses: the display of a text
  // parameter is the stored text itself, not a formatted copy. The next line compares the
  // contents.
  EXPECT_EQ(p.paramDisplay(p.at("Name Filter")), p.getTextParam(p.at("Name Filter")));
  EXPECT_STREQ(p.paramDisplay(p.at("Name Filter")), "left;top");
}

TEST(Registry, CutsLongTextsAndTreatsNullAsEmpty) {
  RegistryPlugin p;
  const uint32_t file = p.at("Preset File");
  const std::string longText(5000, 'a');
  ASSERT_EQ(p.setTextParam(file, longText.c_str()), kSuccess);
  EXPECT_EQ(p.paramText(param::kPresetFile), longText.substr(0, 4096));
  ASSERT_EQ(p.setTextParam(file, nullptr), kSuccess);
  EXPECT_EQ(p.paramText(param::kPresetFile), "");
  // Any kind takes a text; it lands in the descriptor's text slot.
  EXPECT_EQ(p.setTextParam(p.at("Glow"), "x"), kSuccess);
  EXPECT_EQ(p.paramText(param::kGlow), "x");
}

// The two texts differ in both letter and length, so a read that caught a write halfway would
// match neither. Empty is allowed because the reader may run before the first write.
TEST(Registry, TextsAreReadWhileTheHostWritesThem) {
  RegistryPlugin p;
  const std::string a(300, 'a');
  const std::string b(3000, 'b');
  const uint32_t filter = p.at("Name Filter");
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) p.setTextParam(filter, (i & 1) ? a.c_str() : b.c_str());
  });
  std::string seen;
  for (int i = 0; i < 20000; ++i) {
    p.copyParamText(param::kNameFilter, seen);
    ASSERT_TRUE(seen.empty() || seen == a || seen == b);
  }
  writer.join();
}

TEST(Colors, ConvertsRgbToHsv) {
  struct Case {
    uint32_t rgb;
    float h, s, v;
  };
  // The first row by hand: green is the maximum at 255 and the spread is 255 - 20 = 235, so hue is
  // (2 + (20 - 57) / 235) / 6 = 433 / 1410. Grey, white and black have no spread and must give hue
  // 0 without dividing by it.
  const Case cases[] = {
      {0x39FF14, 433.0f / 1410.0f, 235.0f / 255.0f, 1.0f},
      {0x101840, 23.0f / 36.0f, 0.75f, 64.0f / 255.0f},
      {0xFFFFFF, 0, 0, 1},
      {0x000000, 0, 0, 0},
      {0xFF0000, 0, 1, 1},
      {0xFF00FF, 5.0f / 6.0f, 1, 1},  // red is the maximum, negative hue wraps
      {0x00FF00, 1.0f / 3.0f, 1, 1},
      {0x0000FF, 2.0f / 3.0f, 1, 1},
  };
  for (const Case& c : cases) {
    const fx::Hsv hsv = fx::rgbToHsv(c.rgb);
    EXPECT_NEAR(hsv.h, c.h, 1e-6) << std::hex << c.rgb;
    EXPECT_NEAR(hsv.s, c.s, 1e-6) << std::hex << c.rgb;
    EXPECT_NEAR(hsv.v, c.v, 1e-6) << std::hex << c.rgb;
  }
}

TEST(Colors, RoundTripsThroughEverySector) {
  // The first six colours fall one into each sixth of the hue circle, so each branch of the
  // conversion back is taken. The last is a grey, with no saturation.
  for (uint32_t rgb : {0xFF8000u, 0x80FF00u, 0x00FF80u, 0x0080FFu, 0x8000FFu, 0xFF0080u, 0x39FF14u, 0x101840u,
                       0x7F7F7Fu}) {
    const fx::Hsv hsv = fx::rgbToHsv(rgb);
    const fx::Rgba back = fx::hsvToRgb(hsv.h, hsv.s, hsv.v, 0.5f);
    EXPECT_NEAR(back.r * 255.0f, static_cast<float>((rgb >> 16) & 0xFF), 1e-3) << std::hex << rgb;
    EXPECT_NEAR(back.g * 255.0f, static_cast<float>((rgb >> 8) & 0xFF), 1e-3) << std::hex << rgb;
    EXPECT_NEAR(back.b * 255.0f, static_cast<float>(rgb & 0xFF), 1e-3) << std::hex << rgb;
    EXPECT_EQ(back.a, 0.5f);
  }
  // Hue is taken modulo 1.
  const fx::Rgba wrapped = fx::hsvToRgb(1.25f, 1, 1, 1);
  const fx::Rgba plain = fx::hsvToRgb(0.25f, 1, 1, 1);
  // A hue of 0.25 lies in the second sixth, where red is falling and stands at 0.5, so a hue that
  // failed to wrap would show in red.
  EXPECT_FLOAT_EQ(wrapped.r, plain.r);
  EXPECT_FLOAT_EQ(wrapped.g, plain.g);
}

TEST(Colors, HostComponentsMakeTheEffectColour) {
  RegistryPlugin p;
  // The default passes through hue, saturation and brightness on its way back to RGB, hence the
  // tolerances; alpha is not converted and is compared exactly.
  fx::Rgba c = p.paramColor(param::kColor2);
  EXPECT_NEAR(c.r, 0x39 / 255.0f, 1e-5);
  EXPECT_NEAR(c.g, 1.0f, 1e-5);
  EXPECT_NEAR(c.b, 0x14 / 255.0f, 1e-5);
  EXPECT_EQ(c.a, 1.0f);
  p.setFloatParam(p.at("Color 2_alpha"), 0.25f);
  p.setFloatParam(p.at("Color 2_brightness"), 2.0f);  // clamped to 1
  EXPECT_EQ(p.getFloatParam(p.at("Color 2_brightness")), 1.0f);
  EXPECT_EQ(p.paramColor(param::kColor2).a, 0.25f);
}

TEST(EffectSetters, RaiseValueEventsOnTheirHostParameters) {
  RegistryPlugin p;
  // Filling in the defaults must not count as a change made by the effect.
  EXPECT_EQ(p.pendingEventCount(), 0u);
  p.setParamValue(param::kSpokes, 5);
  EXPECT_EQ(p.paramValue(param::kSpokes), 5.0f);
  p.setParamColor(param::kColor2, 0x0030FF);
  p.setParamColor(param::kFillColor, 0x000000);

  // Room for more than the seven events expected, so that a stray alpha event would appear in the
  // list instead of being cut off.
  std::vector<ffgl::ParamEvent> events(16);
  const uint32_t n = p.takePendingEvents(events.data(), 16);
  std::vector<uint32_t> indices;
  for (uint32_t k = 0; k < n; ++k) {
    EXPECT_EQ(events[k].flags, ffgl::kEventValue);
    indices.push_back(events[k].index);
  }
  // Spokes, three components of Color 2 and of Fill Color; never the alpha companions.
  EXPECT_EQ(indices, (std::vector<uint32_t>{29, 37, 38, 39, 48, 49, 50}));
  EXPECT_EQ(p.pendingEventCount(), 0u);

  // A colour with zero brightness has no hue or saturation.
  EXPECT_EQ(p.getFloatParam(48), 0.0f);
  EXPECT_EQ(p.getFloatParam(49), 0.0f);
  EXPECT_EQ(p.getFloatParam(50), 0.0f);
  // The colour setter is given RGB only, so alpha stays at 1 even when the other three components
  // become 0.
  EXPECT_EQ(p.getFloatParam(51), 1.0f);
  EXPECT_NEAR(p.paramColor(param::kColor2).b, 1.0f, 1e-6);
}

// The two functions differ only on negative halves: -1.5 rounds to -2 in one and to -1 in the
// other.
TEST(Rounding, HalvesAwayFromZeroAndSaturates) {
  struct Case {
    float x;
    int32_t round, floorHalfUp;
  };
  // 0.49999997f is the largest float below one half. Adding 0.5f to it in float arithmetic gives
  // exactly 1, so a plain floor(x + 0.5f) would return 1 instead of 0. The huge values and NaN
  // have no int32_t equivalent, and converting them directly is undefined in C++.
  const Case cases[] = {
      {0.5f, 1, 1},   {-0.5f, -1, 0},    {1.49f, 1, 1},         {-1.5f, -2, -1},
      {2.5f, 3, 3},   {0.49999997f, 0, 0}, {1e30f, INT32_MAX, INT32_MAX}, {-1e30f, INT32_MIN, INT32_MIN},
      {std::numeric_limits<float>::quiet_NaN(), 0, 0},
      {std::numeric_limits<float>::infinity(), INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fx::roundToInt(c.x), c.round) << c.x;
    EXPECT_EQ(fx::floorHalfUpToInt(c.x), c.floorHalfUp) << c.x;
  }
}

}  // namespace
