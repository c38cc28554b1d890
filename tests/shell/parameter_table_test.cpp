// Every parameter as a host sees it, and every look, against the documented tables written out by
// hand (documented_tables.h): names, types, ranges, defaults, groups and items through plugMain,
// the way the host asks for them.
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
#include "documented_tables.h"

// Checks the plug-in's parameters from two sides: through plugMain, the entry point a host calls
// with a function code and a packed argument, and on Kerbstitch objects directly. The expected
// values are the handwritten rows, where hostRows() has one row per host parameter and kRows one
// per descriptor, so that a colour is a single entry in kRows but four in hostRows(). Two of the
// tests send the range query, which changes the unit of later values for the whole process, so a
// test added here must not count on 0..1 values.
FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace {

using kstest::HostRow;
using kstest::hostRows;
using kstest::kColor;
using kstest::kFile;
using kstest::kListC;
using kstest::kLooks;
using kstest::kRows;
using kstest::kText;
using kstest::LookRow;
using kstest::split;

// The queries sent in this program go to the plug-in as a whole, hence the null instance; a code
// without an argument gets 0.
ffgl::FFMixed call(uint32_t code, ffgl::FFMixed input = ffgl::mixedFromUInt(0), void* instance = nullptr) {
  return plugMain(code, input, instance);
}
// The record goes over by address and the group and range answers are written through it, so it
// must stay alive until the call returns.
template <typename T>
ffgl::FFMixed callP(uint32_t code, T* record) {
  return call(code, ffgl::mixedFromPointer(record));
}
// Building a std::string from a null pointer is undefined, so a null answer becomes "<null>" and
// shows up as an ordinary mismatch.
std::string text(ffgl::FFMixed m) { return m.PointerValue ? static_cast<const char*>(m.PointerValue) : "<null>"; }

TEST(ParameterTable, EveryHostParameterIsAsDocumented) {
  const std::vector<HostRow> rows = hostRows();
  // Asserted before the loop because the same index is then used for the host query and for rows.
  ASSERT_EQ(call(ffgl::kGetNumParameters).UIntValue, rows.size());
  for (uint32_t i = 0; i < rows.size(); ++i) {
    const HostRow& r = rows[i];
    SCOPED_TRACE("host parameter " + std::to_string(i) + " \"" + r.name + "\"");
    EXPECT_EQ(text(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(i))), r.name);
    EXPECT_EQ(call(ffgl::kGetParameterType, ffgl::mixedFromUInt(i)).UIntValue, r.type);
    // A null defaultText marks a row whose default is a number.
    if (r.defaultText != nullptr) {
      EXPECT_EQ(text(call(ffgl::kGetParameterDefault, ffgl::mixedFromUInt(i))), r.defaultText);
    } else {
      EXPECT_NEAR(ffgl::floatFromMixed(call(ffgl::kGetParameterDefault, ffgl::mixedFromUInt(i))), r.defaultValue, 1e-6);
    }

    char group[64];
    // The buffer is zeroed and offered one byte short, 63 of its 64, so the last byte stays 0 and
    // the text is terminated even when the answer fills all the room it was given.
    std::memset(group, 0, sizeof group);
    ffgl::StringQuery q{i, group, sizeof group - 1};
    ASSERT_EQ(callP(ffgl::kGetParameterGroup, &q).UIntValue, ffgl::kSuccess);
    EXPECT_EQ(std::string(group), r.group);

    const uint32_t elements = call(ffgl::kGetNumParameterElements, ffgl::mixedFromUInt(i)).UIntValue;
    // Asserted, because the loop below reads r.items at each index the plug-in reported.
    ASSERT_EQ(elements, r.items.size());
    for (uint32_t e = 0; e < elements; ++e) {
      ffgl::ElementQuery element{i, e};
      EXPECT_EQ(text(callP(ffgl::kGetParameterElementName, &element)), r.items[e]) << "item " << e;
      // An option's value is its position in the list, so item 2 must answer 2.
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
    // Both limits start at -99, so an answer of success that writes nothing is still noticed.
    // Since the loop goes on from here, the parameters after index 0 have their defaults read in a
    // range-aware process, and those defaults must come out the same.
    ASSERT_EQ(callP(ffgl::kGetRange, &range).UIntValue, ffgl::kSuccess);
    EXPECT_EQ(range.min, r.min);
    EXPECT_EQ(range.max, r.max);
  }
  // One past the last index must give a null pointer instead of a name.
  EXPECT_EQ(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(static_cast<uint32_t>(rows.size()))).PointerValue,
            nullptr);
}

// An instance starts at the documented defaults, the colours included.
TEST(ParameterTable, AFreshInstanceHoldsTheDefaults) {
  const std::vector<HostRow> rows = hostRows();
  Kerbstitch k;
  ASSERT_EQ(k.paramCount(), rows.size());
  ffgl::RangeRecord any{0, 0, 0};
  // Sent here as well so that the test holds when it is run alone; otherwise getFloatParam would
  // answer in 0..1 fractions and miss the documented defaults.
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
  // Item 0 of the list has no row in kLooks, so item l belongs to kLooks[l - 1]: item 1 to
  // kLooks[0] and item 10 to kLooks[9].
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
    // Marks by descriptor index what the look may write. What is still unmarked later is compared
    // with an untouched instance, so a look that starts to set another parameter needs an entry in
    // the list above.
    std::vector<bool> governed(kRows.size(), false);
    for (const auto& e : expected) {
      int32_t d = -1;
      for (size_t i = 0; i < kRows.size(); ++i) {
        if (std::string(kRows[i].name) == e.name) d = static_cast<int32_t>(i);
      }
      // Still -1 when no row has that name, which would then index governed out of bounds.
      ASSERT_GE(d, 0) << e.name;
      governed[static_cast<size_t>(d)] = true;
      EXPECT_EQ(k.paramValue(d), e.value) << e.name;
    }
    // These are descriptor indices, in which a colour counts once; they must not be used as host
    // indices.
    const struct {
      int32_t descriptor;
      uint32_t rgb;
    } colors[] = {{33, look.color1}, {34, look.color2}};
    for (const auto& c : colors) {
      governed[static_cast<size_t>(c.descriptor)] = true;
      // The documented value is packed as 0xRRGGBB: 0x39FF14 gives 57, 255 and 20, each divided by
      // 255. The tolerance covers the way through hue, saturation and brightness.
      const fx::Rgba got = k.paramColor(c.descriptor);
      EXPECT_NEAR(got.r, ((c.rgb >> 16) & 0xFF) / 255.0f, 1e-5) << kRows[c.descriptor].name;
      EXPECT_NEAR(got.g, ((c.rgb >> 8) & 0xFF) / 255.0f, 1e-5) << kRows[c.descriptor].name;
      EXPECT_NEAR(got.b, (c.rgb & 0xFF) / 255.0f, 1e-5) << kRows[c.descriptor].name;
      EXPECT_EQ(got.a, 1.0f) << kRows[c.descriptor].name << ": the look leaves alpha alone";
    }
    for (size_t d = 0; d < kRows.size(); ++d) {
      if (governed[d] || kRows[d].kind == kText || kRows[d].kind == kFile) continue;
      if (kRows[d].kind == kColor) {
        // Exact comparison works here, alpha included, because both objects should still hold the
        // components they were constructed with.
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
    // Only numeric rows are compared; colours, texts and files are left out.
    if (kRows[d].kind == kText || kRows[d].kind == kFile || kRows[d].kind == kColor) continue;
    EXPECT_EQ(fresh.paramValue(static_cast<int32_t>(d)), classic.paramValue(static_cast<int32_t>(d))) << kRows[d].name;
  }
}

// The host is told the default colours as hue, saturation and brightness; the figures are worked
// out by hand, apart from the conversion the table above uses.
TEST(ParameterTable, DefaultColoursAsTheHostSeesThem) {
  // For Color 2, 0x39FF14, green is the maximum with 255 and blue the minimum with 20, a spread of
  // 235. The hue is (2 + (20 - 57) / 235) / 6 = 433 / 1410 and the saturation 235 / 255.
  const struct {
    const char* name;
    float value;
  } cases[] = {
      {"Color 2", 433.0f / 1410.0f},  {"Color 2_saturation", 235.0f / 255.0f},  {"Color 2_brightness", 1.0f},
      {"Fill Color", 23.0f / 36.0f},  {"Fill Color_saturation", 0.75f},        {"Fill Color_brightness", 64.0f / 255.0f},
      {"Color 1", 0.0f},              {"Color 1_saturation", 0.0f},            {"Color 1_brightness", 1.0f},
      {"Color 1_alpha", 1.0f},
  };
  const uint32_t count = call(ffgl::kGetNumParameters).UIntValue;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The value count stands for "not found": it keeps the search going until the first match and
    // fails the assertion if there was none.
    uint32_t index = count;
    for (uint32_t i = 0; i < count && index == count; ++i) {
      if (text(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(i))) == c.name) index = i;
    }
    ASSERT_LT(index, count);
    EXPECT_NEAR(ffgl::floatFromMixed(call(ffgl::kGetParameterDefault, ffgl::mixedFromUInt(index))), c.value, 1e-6);
  }
}

}  // namespace
