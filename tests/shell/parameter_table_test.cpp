// Every parameter as a host sees it, and every look, against tables written out here by hand
// from the documented parameter list: names, types, ranges, defaults, groups and items through
// plugMain, the way the host asks for them. Nothing below is read from the effect's own tables,
// so a slip there (a range, a default, an item list, an order) shows here.
//
// Its own program: the range query switches the whole process to range-aware values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effect/kerbstitch.h"
#include "effect/looks.h"
#include "effect/param_table.h"
#include "ffgl/ffgl_abi.h"

FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace {

enum Kind { kFloat, kInteger, kBool, kOption, kEvent, kText, kColor, kFile };

// One row per parameter of the documented table, in its order. For an Option, `items` is the
// '|'-separated list; for a Color, `color` is 0xRRGGBB. A new parameter is one more row at the end.
struct Row {
  const char* name;
  const char* group;
  Kind kind;
  float defaultValue;
  float min, max;
  const char* items;
  uint32_t color;
};

const char* const kListA = "Advanced Output|Grid|Full Frame";
const char* const kListB = "All|1|2|3|4|5|6|7|8|9|10|11|12";
const char* const kListC = "Custom|Curve Classic|Hex Chain|Star Fans|Soft Pills|Notch Tech|Stairs|Tile Grid|Deco Double|Ticket|Blade";
const char* const kListD = "Curve In|Curve Out|Chamfer|Notch|Steps";
const char* const kListE = "None|Color|Stripes";
const char* const kListF = "Off|4 Beats|2 Beats|1 Beat|1/2 Beat|1/4 Beat";

const std::vector<Row> kRows = {
    {"Slices", "Slices", kOption, 0, 0, 0, kListA, 0},
    {"Screen", "Slices", kOption, 0, 0, 0, kListB, 0},
    {"Slice From", "Slices", kInteger, 0, 0, 512, nullptr, 0},
    {"Slice To", "Slices", kInteger, 0, 0, 512, nullptr, 0},
    {"Name Filter", "Slices", kText, 0, 0, 0, nullptr, 0},
    {"Grid Columns", "Slices", kInteger, 4, 1, 64, nullptr, 0},
    {"Grid Rows", "Slices", kInteger, 2, 1, 64, nullptr, 0},
    {"Grid Gap", "Slices", kFloat, 0, 0, 200, nullptr, 0},
    {"Preset File", "Slices", kFile, 0, 0, 0, nullptr, 0},
    {"Reload Slices", "Slices", kEvent, 0, 0, 0, nullptr, 0},
    {"Look", "Look", kOption, 1, 0, 0, kListC, 0},
    {"Corner Shape", "Corners", kOption, 0, 0, 0, kListD, 0},
    {"Corners All", "Corners", kFloat, 0.6f, 0, 1, nullptr, 0},
    {"Top Left", "Corners", kFloat, 1, -1, 1, nullptr, 0},
    {"Top Right", "Corners", kFloat, 1, -1, 1, nullptr, 0},
    {"Bottom Left", "Corners", kFloat, 1, -1, 1, nullptr, 0},
    {"Bottom Right", "Corners", kFloat, 1, -1, 1, nullptr, 0},
    {"Columns", "Cells", kInteger, 1, 1, 16, nullptr, 0},
    {"Rows", "Cells", kInteger, 1, 1, 16, nullptr, 0},
    {"Cell Gap", "Cells", kFloat, 0, 0, 200, nullptr, 0},
    {"Inset", "Cells", kFloat, 0, 0, 300, nullptr, 0},
    {"Thickness", "Lines", kFloat, 4, 0, 60, nullptr, 0},
    {"Echo Lines", "Lines", kInteger, 0, 0, 4, nullptr, 0},
    {"Echo Gap", "Lines", kFloat, 6, 0, 80, nullptr, 0},
    {"Inner Line", "Inner", kBool, 1, 0, 0, nullptr, 0},
    {"Inner Shape", "Inner", kOption, 2, 0, 0, kListD, 0},
    {"Inner Corners", "Inner", kFloat, 0.8f, -1, 1, nullptr, 0},
    {"Inner Inset", "Inner", kFloat, 14, 0, 300, nullptr, 0},
    {"Inner Thickness", "Inner", kFloat, 3, 0, 60, nullptr, 0},
    {"Spokes", "Fans", kInteger, 9, 0, 24, nullptr, 0},
    {"Spoke Length", "Fans", kFloat, 0.6f, 0, 1, nullptr, 0},
    {"Spoke Width", "Fans", kFloat, 2.5f, 0.5f, 20, nullptr, 0},
    {"Spoke Rotation", "Fans", kFloat, 0, -4, 4, nullptr, 0},
    {"Color 1", "Colors", kColor, 0, 0, 0, nullptr, 0xFFFFFF},
    {"Color 2", "Colors", kColor, 0, 0, 0, nullptr, 0x39FF14},
    {"Stripe Amount", "Colors", kFloat, 1, 0, 1, nullptr, 0},
    {"Stripe Direction", "Colors", kFloat, 45, 0, 360, nullptr, 0},
    {"Stripe Density", "Colors", kFloat, 3, 0.1f, 40, nullptr, 0},
    {"Stripe Speed", "Colors", kFloat, 0.3f, -4, 4, nullptr, 0},
    {"Stripe Width", "Colors", kFloat, 0.35f, 0, 1, nullptr, 0},
    {"Stripe Softness", "Colors", kFloat, 0.1f, 0, 1, nullptr, 0},
    {"Fill", "Fill", kOption, 0, 0, 0, kListE, 0},
    {"Fill Color", "Fill", kColor, 0, 0, 0, nullptr, 0x101840},
    {"Fill Opacity", "Fill", kFloat, 0.6f, 0, 1, nullptr, 0},
    {"Mask Source", "Fill", kBool, 0, 0, 0, nullptr, 0},
    {"Corner Animation", "Animation", kFloat, 0, 0, 1, nullptr, 0},
    {"Animation Speed", "Animation", kFloat, 0.5f, 0, 8, nullptr, 0},
    {"Animation Spread", "Animation", kFloat, 0.25f, 0, 1, nullptr, 0},
    {"BPM Sync", "Animation", kOption, 0, 0, 0, kListF, 0},
    {"Glow", "Output", kFloat, 0.6f, 0, 3, nullptr, 0},
    {"Glow Size", "Output", kFloat, 10, 0, 80, nullptr, 0},
    {"Brightness", "Output", kFloat, 1, 0, 3, nullptr, 0},
    {"FX Opacity", "Output", kFloat, 1, 0, 1, nullptr, 0},
    {"Frame Only", "Output", kBool, 0, 0, 0, nullptr, 0},
    {"Source Mix", "Output", kFloat, 1, 0, 1, nullptr, 0},
    {"Polygon Slices", "Slices", kOption, 0, 0, 0, "Box|Shape", 0},
    {"Marquee", "Marquee", kOption, 0, 0, 0, "Off|Dashes|Comets", 0},
    {"Dash Count", "Marquee", kInteger, 8, 1, 64, nullptr, 0},
    {"Dash Length", "Marquee", kFloat, 0.5f, 0, 1, nullptr, 0},
    {"Marquee Speed", "Marquee", kFloat, 0.5f, -4, 4, nullptr, 0},
    {"Marquee Sync", "Marquee", kOption, 0, 0, 0, "Off|4 Beats|2 Beats|1 Beat|1/2 Beat|1/4 Beat", 0},
    {"Marquee Lines", "Marquee", kOption, 1, 0, 0, "Outline|Outline and Echoes|All Lines", 0},
    {"Dash Softness", "Marquee", kFloat, 0.1f, 0, 1, nullptr, 0},
};

// The ten looks, in item order of "Look": the values each one writes.
struct LookRow {
  const char* name;
  int outer;
  float cornersAll;
  int columns, rows;
  float cellGap, thickness;
  int echoLines;
  float echoGap;
  int innerLine, inner;
  float innerCorners, innerInset, innerThickness;
  int spokes;
  float spokeLength;
  uint32_t color1, color2;
};

const LookRow kLooks[] = {
    {"Curve Classic", 0, 0.6f, 1, 1, 0, 4, 0, 6, 1, 2, 0.8f, 14, 3, 9, 0.6f, 0xFFFFFF, 0x39FF14},
    {"Hex Chain", 2, 1, 1, 3, 0, 4, 0, 6, 1, 2, 1, 14, 3, 0, 0.6f, 0xFFFFFF, 0x39FF14},
    {"Star Fans", 0, 1, 1, 3, 0, 4, 0, 6, 1, 2, 0.9f, 16, 3, 11, 0.8f, 0xFFFFFF, 0x39FF14},
    {"Soft Pills", 1, 1, 1, 1, 0, 5, 2, 7, 0, 1, 1, 14, 3, 0, 0.6f, 0x00E5FF, 0xFF2BD6},
    {"Notch Tech", 3, 0.35f, 1, 1, 0, 3, 0, 6, 1, 3, 0.35f, 12, 2, 0, 0.6f, 0x39FF14, 0xFFFFFF},
    {"Stairs", 4, 0.5f, 1, 1, 0, 4, 1, 6, 0, 4, 0.5f, 14, 3, 0, 0.6f, 0xFFD400, 0xFF2BD6},
    {"Tile Grid", 0, 0.5f, 4, 3, 6, 3, 0, 6, 0, 2, 0.8f, 10, 2, 5, 0.6f, 0x00E5FF, 0x0030FF},
    {"Deco Double", 2, 0.5f, 1, 1, 0, 4, 1, 8, 1, 0, 0.7f, 26, 3, 0, 0.6f, 0xFFC107, 0xFFFFFF},
    {"Ticket", 0, 0.45f, 1, 1, 0, 4, 0, 6, 1, 0, 0.45f, 10, 2, 7, 0.5f, 0xFF2BD6, 0x00E5FF},
    {"Blade", 2, 1, 1, 1, 0, 3, 3, 5, 0, 2, 1, 14, 3, 0, 0.6f, 0x00E5FF, 0x0030FF},
};

std::vector<std::string> split(const char* list) {
  std::vector<std::string> items(1);
  for (const char* c = list; *c != '\0'; ++c) {
    if (*c == '|') {
      items.emplace_back();
    } else {
      items.back() += *c;
    }
  }
  return items;
}

// Hue, saturation, brightness of 0xRRGGBB, each 0..1, as the host is to be told them.
void hsv(uint32_t rgb, float out[3]) {
  const float r = ((rgb >> 16) & 0xFF) / 255.0f, g = ((rgb >> 8) & 0xFF) / 255.0f, b = (rgb & 0xFF) / 255.0f;
  const float max = std::fmax(r, std::fmax(g, b)), min = std::fmin(r, std::fmin(g, b)), d = max - min;
  float h = 0;
  if (d > 1e-6f) {
    if (max == r) {
      h = std::fmod((g - b) / d, 6.0f);
    } else if (max == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h /= 6;
    if (h < 0) h += 1;
  }
  out[0] = h;
  out[1] = max > 1e-6f ? d / max : 0;
  out[2] = max;
}

// One host parameter as the documented table makes it.
struct HostRow {
  std::string name;
  std::string group;
  uint32_t type;
  float defaultValue;
  const char* defaultText;  // for text and file parameters
  float min, max;
  std::vector<std::string> items;
};

std::vector<HostRow> hostRows() {
  std::vector<HostRow> out;
  for (const Row& r : kRows) {
    HostRow h{r.name, r.group, 0, r.defaultValue, nullptr, 0, 1, {}};
    switch (r.kind) {
      case kFloat:
      case kInteger:
        h.type = r.kind == kFloat ? ffgl::kParamStandard : ffgl::kParamInteger;
        h.min = r.min;
        h.max = r.max;
        break;
      case kBool:
        h.type = ffgl::kParamBoolean;
        break;
      case kOption:
        h.type = ffgl::kParamOption;
        h.items = split(r.items);
        break;
      case kEvent:
        h.type = ffgl::kParamEvent;
        break;
      case kText:
      case kFile:
        h.type = r.kind == kText ? ffgl::kParamText : ffgl::kParamFile;
        h.defaultText = "";
        break;
      case kColor: {
        float parts[3];
        hsv(r.color, parts);
        const char* suffixes[4] = {"", "_saturation", "_brightness", "_alpha"};
        const uint32_t types[4] = {ffgl::kParamHue, ffgl::kParamSaturation, ffgl::kParamBrightness, ffgl::kParamAlpha};
        for (int c = 0; c < 4; ++c) {
          out.push_back(HostRow{std::string(r.name) + suffixes[c], r.group, types[c], c < 3 ? parts[c] : 1.0f,
                                nullptr, 0, 1, {}});
        }
        continue;
      }
    }
    out.push_back(h);
  }
  return out;
}

ffgl::FFMixed call(uint32_t code, ffgl::FFMixed input = ffgl::mixedFromUInt(0), void* instance = nullptr) {
  return plugMain(code, input, instance);
}
template <typename T>
ffgl::FFMixed callP(uint32_t code, T* record) {
  return call(code, ffgl::mixedFromPointer(record));
}
std::string text(ffgl::FFMixed m) { return m.PointerValue ? static_cast<const char*>(m.PointerValue) : "<null>"; }

TEST(ParameterTable, EveryHostParameterIsAsDocumented) {
  const std::vector<HostRow> rows = hostRows();
  ASSERT_EQ(call(ffgl::kGetNumParameters).UIntValue, rows.size());
  for (uint32_t i = 0; i < rows.size(); ++i) {
    const HostRow& r = rows[i];
    SCOPED_TRACE("host parameter " + std::to_string(i) + " \"" + r.name + "\"");
    EXPECT_EQ(text(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(i))), r.name);
    EXPECT_EQ(call(ffgl::kGetParameterType, ffgl::mixedFromUInt(i)).UIntValue, r.type);
    if (r.defaultText != nullptr) {
      EXPECT_EQ(text(call(ffgl::kGetParameterDefault, ffgl::mixedFromUInt(i))), r.defaultText);
    } else {
      EXPECT_NEAR(ffgl::floatFromMixed(call(ffgl::kGetParameterDefault, ffgl::mixedFromUInt(i))), r.defaultValue, 1e-6);
    }

    char group[64];
    std::memset(group, 0, sizeof group);
    ffgl::StringQuery q{i, group, sizeof group - 1};
    ASSERT_EQ(callP(ffgl::kGetParameterGroup, &q).UIntValue, ffgl::kSuccess);
    EXPECT_EQ(std::string(group), r.group);

    const uint32_t elements = call(ffgl::kGetNumParameterElements, ffgl::mixedFromUInt(i)).UIntValue;
    ASSERT_EQ(elements, r.items.size());
    for (uint32_t e = 0; e < elements; ++e) {
      ffgl::ElementQuery element{i, e};
      EXPECT_EQ(text(callP(ffgl::kGetParameterElementName, &element)), r.items[e]) << "item " << e;
      EXPECT_EQ(ffgl::floatFromMixed(callP(ffgl::kGetParameterElementValue, &element)), static_cast<float>(e));
    }

    const uint32_t extensions = call(ffgl::kGetNumFileExtensions, ffgl::mixedFromUInt(i)).UIntValue;
    EXPECT_EQ(extensions, r.type == ffgl::kParamFile ? 1u : 0u);
    if (r.type == ffgl::kParamFile) {
      ffgl::FileExtensionQuery xml{i, 0};
      EXPECT_EQ(text(callP(ffgl::kGetFileExtension, &xml)), "xml");
    }

    // Last: the range query makes the process range-aware.
    ffgl::RangeRecord range{i, -99.0f, -99.0f};
    ASSERT_EQ(callP(ffgl::kGetRange, &range).UIntValue, ffgl::kSuccess);
    EXPECT_EQ(range.min, r.min);
    EXPECT_EQ(range.max, r.max);
  }
  EXPECT_EQ(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(static_cast<uint32_t>(rows.size()))).PointerValue,
            nullptr);
}

// An instance starts at the documented defaults, the colours included.
TEST(ParameterTable, AFreshInstanceHoldsTheDefaults) {
  const std::vector<HostRow> rows = hostRows();
  Kerbstitch k;
  ASSERT_EQ(k.paramCount(), rows.size());
  ffgl::RangeRecord any{0, 0, 0};
  callP(ffgl::kGetRange, &any);  // values in real units from here on
  for (uint32_t i = 0; i < rows.size(); ++i) {
    const HostRow& r = rows[i];
    SCOPED_TRACE("host parameter " + std::to_string(i) + " \"" + r.name + "\"");
    if (r.type == ffgl::kParamText || r.type == ffgl::kParamFile) {
      EXPECT_STREQ(k.getTextParam(i), r.defaultText);
    } else {
      EXPECT_NEAR(k.getFloatParam(i), r.defaultValue, 1e-6);
    }
  }
}

// Each look writes exactly its documented values, the four corners at 1, and nothing else.
TEST(ParameterTable, EveryLookWritesItsValues) {
  ASSERT_EQ(split(kListC).size(), 1 + sizeof kLooks / sizeof kLooks[0]);
  const Kerbstitch fresh;
  for (int l = 1; l <= 10; ++l) {
    const LookRow& look = kLooks[l - 1];
    SCOPED_TRACE(look.name);
    ASSERT_EQ(split(kListC)[static_cast<size_t>(l)], look.name);
    Kerbstitch k;
    // Corners away from 1, so that the look is seen to set them.
    for (int32_t corner : {param::kTopLeft, param::kTopRight, param::kBottomLeft, param::kBottomRight}) {
      k.setParamValue(corner, -0.25f);
    }
    applyLook(k, l);
    const struct {
      const char* name;
      float value;
    } expected[] = {
        {"Corner Shape", float(look.outer)}, {"Corners All", look.cornersAll},
        {"Top Left", 1},                     {"Top Right", 1},
        {"Bottom Left", 1},                  {"Bottom Right", 1},
        {"Columns", float(look.columns)},    {"Rows", float(look.rows)},
        {"Cell Gap", look.cellGap},          {"Thickness", look.thickness},
        {"Echo Lines", float(look.echoLines)}, {"Echo Gap", look.echoGap},
        {"Inner Line", float(look.innerLine)}, {"Inner Shape", float(look.inner)},
        {"Inner Corners", look.innerCorners}, {"Inner Inset", look.innerInset},
        {"Inner Thickness", look.innerThickness}, {"Spokes", float(look.spokes)},
        {"Spoke Length", look.spokeLength},
    };
    std::vector<bool> governed(kRows.size(), false);
    for (const auto& e : expected) {
      int32_t d = -1;
      for (size_t i = 0; i < kRows.size(); ++i) {
        if (std::string(kRows[i].name) == e.name) d = static_cast<int32_t>(i);
      }
      ASSERT_GE(d, 0) << e.name;
      governed[static_cast<size_t>(d)] = true;
      EXPECT_EQ(k.paramValue(d), e.value) << e.name;
    }
    const struct {
      int32_t descriptor;
      uint32_t rgb;
    } colors[] = {{33, look.color1}, {34, look.color2}};
    for (const auto& c : colors) {
      governed[static_cast<size_t>(c.descriptor)] = true;
      const fx::Rgba got = k.paramColor(c.descriptor);
      EXPECT_NEAR(got.r, ((c.rgb >> 16) & 0xFF) / 255.0f, 1e-5) << kRows[c.descriptor].name;
      EXPECT_NEAR(got.g, ((c.rgb >> 8) & 0xFF) / 255.0f, 1e-5) << kRows[c.descriptor].name;
      EXPECT_NEAR(got.b, (c.rgb & 0xFF) / 255.0f, 1e-5) << kRows[c.descriptor].name;
      EXPECT_EQ(got.a, 1.0f) << kRows[c.descriptor].name << ": the look leaves alpha alone";
    }
    for (size_t d = 0; d < kRows.size(); ++d) {
      if (governed[d] || kRows[d].kind == kText || kRows[d].kind == kFile) continue;
      if (kRows[d].kind == kColor) {
        const fx::Rgba a = k.paramColor(static_cast<int32_t>(d)), b = fresh.paramColor(static_cast<int32_t>(d));
        EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << kRows[d].name << " moved";
      } else {
        EXPECT_EQ(k.paramValue(static_cast<int32_t>(d)), fresh.paramValue(static_cast<int32_t>(d)))
            << kRows[d].name << " moved";
      }
    }
  }
  // The defaults are the first look.
  Kerbstitch classic;
  applyLook(classic, 1);
  for (size_t d = 0; d < kRows.size(); ++d) {
    if (kRows[d].kind == kText || kRows[d].kind == kFile || kRows[d].kind == kColor) continue;
    EXPECT_EQ(fresh.paramValue(static_cast<int32_t>(d)), classic.paramValue(static_cast<int32_t>(d))) << kRows[d].name;
  }
}

// The documented colour figures, worked out by hand.
TEST(ParameterTable, DefaultColoursAsTheHostSeesThem) {
  float parts[3];
  hsv(0x39FF14, parts);
  EXPECT_NEAR(parts[0], 433.0f / 1410.0f, 1e-6);
  EXPECT_NEAR(parts[1], 235.0f / 255.0f, 1e-6);
  EXPECT_EQ(parts[2], 1.0f);
  hsv(0x101840, parts);
  EXPECT_NEAR(parts[0], 23.0f / 36.0f, 1e-6);
  EXPECT_NEAR(parts[1], 0.75f, 1e-6);
  EXPECT_NEAR(parts[2], 64.0f / 255.0f, 1e-6);
}

}  // namespace
