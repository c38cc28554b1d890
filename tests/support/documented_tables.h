// The documented parameter list and the ten looks, written out once by hand: the tests of the
// registry, the host's view and the looks read them from here. Nothing here is read from the
// effect's own tables, so a slip there (a range, a default, an item list, an order) shows.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ffgl/ffgl_abi.h"

namespace kstest {

// Holds the expected parameters and looks as constant tables, with small helpers that turn them
// into the form a test compares against. The kind of a row decides which of its other fields
// count. hostRows walks the parameter table in order, cutting option lists with split and turning
// each colour into four entries with hsv, so host positions drift from table positions after the
// first colour. The remaining functions look up a row or an item number by exact name. The tables
// are const and nothing here changes them, so the order of calls does not matter.
enum Kind { kFloat, kInteger, kBool, kOption, kEvent, kText, kColor, kFile };

// One row per parameter of the documented table, in its order. For an Option, `items` is the
// '|'-separated list; for a Color, `color` is 0xRRGGBB. A new parameter is one more row at the end.
struct Row {
  const char* name;
  const char* group;
  Kind kind;
  // For an option this is the zero-based item number: 2 in "Chase Step" picks "1 Beat". A colour
  // leaves it 0 and takes its default from `color`.
  float defaultValue;
  // Read for floats and integers only. Other kinds leave both at 0, and hostRows reports 0 to 1
  // for them.
  float min, max;
  // Must be set for every option, because hostRows hands it to split, which reads it without a
  // null check. It is null for the other kinds.
  const char* items;
  uint32_t color;
};

// The position of an item in these lists is its value, so inserting or reordering items changes
// what the numeric defaults and the look rows mean.
inline const char* const kListA = "Advanced Output|Grid|Full Frame";
inline const char* const kListB = "All|1|2|3|4|5|6|7|8|9|10|11|12";
// "Custom" stands first and has no row in kLooks, so the item number of a look is its kLooks index
// plus one.
inline const char* const kListC = "Custom|Curve Classic|Hex Chain|Star Fans|Soft Pills|Notch Tech|Stairs|Tile Grid|Deco Double|Ticket|Blade";
// Serves both "Corner Shape" and "Inner Shape", so a change here reaches both parameters.
inline const char* const kListD = "Curve In|Curve Out|Chamfer|Notch|Steps";
inline const char* const kListE = "None|Color|Stripes";
inline const char* const kListF = "Off|4 Beats|2 Beats|1 Beat|1/2 Beat|1/4 Beat";

// Order matters, since hostRows keeps it. "Look" defaults to item 1, "Curve Classic", and the
// defaults of the parameters that look covers equal its row in kLooks, for example 0.6 for
// "Corners All" and 9 for "Spokes". Changing one side alone makes the two disagree.
inline const std::vector<Row> kRows = {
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
    {"Slice Order", "Stage", kOption, 0, 0, 0,
     "Layout|Left to Right|Right to Left|Top to Bottom|Bottom to Top|From Centre|Random", 0},
    {"Stagger", "Stage", kFloat, 0, 0, 1, nullptr, 0},
    {"Chase", "Stage", kOption, 0, 0, 0, "Off|One|Two|Every Other|Half|Random|Bounce|Build", 0},
    {"Chase Step", "Stage", kOption, 2, 0, 0, "1/4 Beat|1/2 Beat|1 Beat|2 Beats|4 Beats", 0},
    {"Chase Fade", "Stage", kFloat, 0.2f, 0, 1, nullptr, 0},
    {"Chase Dim", "Stage", kFloat, 0, 0, 1, nullptr, 0},
    {"Marquee", "Marquee", kOption, 0, 0, 0, "Off|Dashes|Comets", 0},
    {"Dash Count", "Marquee", kInteger, 8, 1, 64, nullptr, 0},
    {"Dash Length", "Marquee", kFloat, 0.5f, 0, 1, nullptr, 0},
    {"Marquee Speed", "Marquee", kFloat, 0.5f, -4, 4, nullptr, 0},
    {"Marquee Sync", "Marquee", kOption, 0, 0, 0, kListF, 0},
    {"Marquee Lines", "Marquee", kOption, 1, 0, 0, "Outline|Outline and Echoes|All Lines", 0},
    {"Dash Softness", "Marquee", kFloat, 0.1f, 0, 1, nullptr, 0},
    {"Dash Offset", "Marquee", kFloat, 0, 0, 1, nullptr, 0},
    {"Resync", "Stage", kEvent, 0, 0, 0, nullptr, 0},
    {"Draw", "Draw", kOption, 0, 0, 0, "Off|Draw On|Draw On and Off|By Amount", 0},
    {"Draw Amount", "Draw", kFloat, 1, 0, 1, nullptr, 0},
    {"Draw Cycle", "Draw", kOption, 1, 0, 0, "8 Beats|4 Beats|2 Beats|1 Beat|1/2 Beat|Free", 0},
    {"Draw Speed", "Draw", kFloat, 0.25f, 0, 4, nullptr, 0},
    {"Draw From", "Draw", kOption, 0, 0, 0, "One Way|Both Ways", 0},
    {"Draw Hold", "Draw", kFloat, 0.25f, 0, 1, nullptr, 0},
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
  // innerLine is a 0 or 1 switch, while inner is an item number in kListD: 2 is "Chamfer".
  int innerLine, inner;
  float innerCorners, innerInset, innerThickness;
  int spokes;
  float spokeLength;
  uint32_t color1, color2;
};

inline const LookRow kLooks[] = {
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

// Starts with one item, so a list always yields one more item than it has separators: "Off|One"
// gives two, and an empty list gives one empty item. `list` must not be null.
inline std::vector<std::string> split(const char* list) {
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
inline void hsv(uint32_t rgb, float out[3]) {
  // For 0x39FF14 this gives about 0.224, 1 and 0.078. Green is largest and d is about 0.922, so
  // the hue is (0.078 - 0.224) / 0.922 + 2 = 1.843, or 0.307 after the division by 6. Saturation
  // is 0.922 and brightness 1.
  const float r = ((rgb >> 16) & 0xFF) / 255.0f, g = ((rgb >> 8) & 0xFF) / 255.0f, b = (rgb & 0xFF) / 255.0f;
  const float max = std::fmax(r, std::fmax(g, b)), min = std::fmin(r, std::fmin(g, b)), d = max - min;
  float h = 0;
  // Greys have no spread between channels, so they skip the division by d and keep hue 0.
  if (d > 1e-6f) {
    // Exact comparison works here because max is a copy of one of the three channels. On a tie red
    // wins over green, and green over blue.
    if (max == r) {
      h = std::fmod((g - b) / d, 6.0f);
    } else if (max == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h /= 6;
    // Only the red branch can go negative, when blue exceeds green, as fmod keeps the sign.
    // 0xFF2BD6 gives about -0.134 here and wraps to 0.866.
    if (h < 0) h += 1;
  }
  out[0] = h;
  // Black has max 0, so the test avoids dividing by zero and reports saturation 0.
  out[1] = max > 1e-6f ? d / max : 0;
  out[2] = max;
}

// One host parameter as the documented table makes it (a colour is four of them).
struct HostRow {
  std::string name;
  std::string group;
  uint32_t type;
  float defaultValue;
  // Stays null for every kind but text and file.
  const char* defaultText;  // for text and file parameters
  float min, max;
  std::vector<std::string> items;
};

// Builds a fresh list on each call. The first 33 entries line up with kRows; "Color 1" then fills
// 33 to 36, so "Color 2" starts at 37 rather than 34. Each colour shifts what follows by three
// more places.
inline std::vector<HostRow> hostRows() {
  std::vector<HostRow> out;
  for (const Row& r : kRows) {
    // Type 0 is a placeholder that each case below replaces. The range 0 to 1 stands unless the
    // float and integer case overwrites it.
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
        // The hue entry carries the plain parameter name; only the other three get a suffix.
        const char* suffixes[4] = {"", "_saturation", "_brightness", "_alpha"};
        const uint32_t types[4] = {ffgl::kParamHue, ffgl::kParamSaturation, ffgl::kParamBrightness, ffgl::kParamAlpha};
        for (int c = 0; c < 4; ++c) {
          // hsv fills three parts, so the fourth entry, alpha, takes a fixed default of 1 and must
          // not index `parts`.
          out.push_back(HostRow{std::string(r.name) + suffixes[c], r.group, types[c], c < 3 ? parts[c] : 1.0f,
                                nullptr, 0, 1, {}});
        }
        // Goes on to the next row of the outer loop, skipping the push below. A break here would
        // add a fifth entry of type 0 for the colour.
        continue;
      }
    }
    out.push_back(h);
  }
  return out;
}

// The row of the parameter with this name, or null.
inline const Row* documentedParam(const char* name) {
  for (const Row& r : kRows) {
    if (std::strcmp(r.name, name) == 0) return &r;
  }
  return nullptr;
}

// The look with this item name, or null.
inline const LookRow* documentedLook(const char* name) {
  for (const LookRow& l : kLooks) {
    if (std::strcmp(l.name, name) == 0) return &l;
  }
  return nullptr;
}

// Item number of a look in "Look" (Custom is 0), or -1.
inline int lookItem(const char* name) {
  const std::vector<std::string> items = split(kListC);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace kstest
