// The looks as a host meets them: through plugMain, applied by the render pass when "Look"
// changes, announced by value events (code 46), and visible in the frame that applies them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "documented_tables.h"
#include "pixel_fixture.h"
#include "scenes.h"

namespace rig {
namespace {

// The host parameters a look writes: the corner, cell, line, inner-line and fan parameters, and
// hue, saturation and brightness of both line colours (never their alpha, never "Inset").
const char* const kGoverned[] = {
    "Corner Shape", "Corners All", "Top Left", "Top Right", "Bottom Left", "Bottom Right", "Columns",
    "Rows", "Cell Gap", "Thickness", "Echo Lines", "Echo Gap", "Inner Line", "Inner Shape",
    "Inner Corners", "Inner Inset", "Inner Thickness", "Spokes", "Spoke Length", "Color 1",
    "Color 1_saturation", "Color 1_brightness", "Color 2", "Color 2_saturation", "Color 2_brightness",
};

// A look as the documented table has it, with its item number in "Look".
struct LookValues {
  float look;
  const kstest::LookRow* row;
};

LookValues documented(const char* name) {
  return LookValues{static_cast<float>(kstest::lookItem(name)), kstest::documentedLook(name)};
}

const LookValues kHexChain = documented("Hex Chain");
const LookValues kTileGrid = documented("Tile Grid");

Scene withLook(Scene s, const LookValues& look) {
  const kstest::LookRow& l = *look.row;
  s.look = look.look;
  s.cornerShape = static_cast<float>(l.outer);
  s.cornersAll = l.cornersAll;
  s.topLeft = s.topRight = s.bottomLeft = s.bottomRight = 1.0f;
  s.columns = static_cast<float>(l.columns);
  s.rows = static_cast<float>(l.rows);
  s.cellGap = l.cellGap;
  s.thickness = l.thickness;
  s.echoLines = static_cast<float>(l.echoLines);
  s.echoGap = l.echoGap;
  s.innerLine = static_cast<float>(l.innerLine);
  s.innerShape = static_cast<float>(l.inner);
  s.innerCorners = l.innerCorners;
  s.innerInset = l.innerInset;
  s.innerThickness = l.innerThickness;
  s.spokes = static_cast<float>(l.spokes);
  s.spokeLength = l.spokeLength;
  s.color1 = hsvaFromRgb(l.color1, s.color1.a);
  s.color2 = hsvaFromRgb(l.color2, s.color2.a);
  return s;
}

class LookTest : public EffectTest {
 protected:
  std::vector<uint32_t> governedIndices() const {
    std::vector<uint32_t> indices;
    for (const char* name : kGoverned) indices.push_back(static_cast<uint32_t>(library->index(name)));
    std::sort(indices.begin(), indices.end());
    return indices;
  }

  // The pending events, each checked to be the value-changed flag alone.
  static std::vector<uint32_t> takeValueEvents(Instance& instance) {
    std::vector<uint32_t> indices;
    for (const ffgl::ParamEvent& e : instance.takeEvents()) {
      EXPECT_EQ(e.flags, static_cast<uint64_t>(ffgl::kEventValue)) << e.index;
      indices.push_back(e.index);
    }
    return indices;
  }

  // What the host reads back (code 9) against the scene.
  static void expectReadBack(const Instance& instance, const Scene& s) {
    const std::pair<const char*, float> want[] = {
        {"Corner Shape", s.cornerShape}, {"Corners All", s.cornersAll},   {"Top Left", s.topLeft},
        {"Top Right", s.topRight},       {"Bottom Left", s.bottomLeft},   {"Bottom Right", s.bottomRight},
        {"Columns", s.columns},          {"Rows", s.rows},                {"Cell Gap", s.cellGap},
        {"Thickness", s.thickness},      {"Echo Lines", s.echoLines},     {"Echo Gap", s.echoGap},
        {"Inner Line", s.innerLine},     {"Inner Shape", s.innerShape},   {"Inner Corners", s.innerCorners},
        {"Inner Inset", s.innerInset},   {"Inner Thickness", s.innerThickness},
        {"Spokes", s.spokes},            {"Spoke Length", s.spokeLength}, {"Inset", s.inset},
        {"Color 1", s.color1.h},         {"Color 1_saturation", s.color1.s},
        {"Color 1_brightness", s.color1.v}, {"Color 1_alpha", s.color1.a},
        {"Color 2", s.color2.h},         {"Color 2_saturation", s.color2.s},
        {"Color 2_brightness", s.color2.v},
    };
    for (const auto& w : want) EXPECT_NEAR(instance.get(w.first), w.second, 1e-6) << w.first;
  }

  static constexpr int32_t kW = 200;
  static constexpr int32_t kH = 150;
};

TEST_F(LookTest, ARestoredCompositionKeepsItsValuesAtTheFirstFrame) {
  // A host loading a composition sets "Look" to "Blade" together with values Blade does not have.
  Instance instance;
  ASSERT_NO_FATAL_FAILURE(start(instance, kW, kH));
  Scene saved = defaultsAtRest();
  saved.look = 10;
  saved.cornerShape = 3;
  saved.thickness = 7;
  saved.columns = 2;
  saved.spokes = 4;
  saved.color1 = hsvaFromRgb(0xFF2BD6);
  ASSERT_TRUE(instance.apply(saved));
  EXPECT_EQ(instance.pendingEventCount(), 0u);  // the host's own writes raise nothing

  Picture first;
  ASSERT_TRUE(instance.render(first));
  EXPECT_EQ(instance.pendingEventCount(), 0u);
  expectReadBack(instance, saved);
  EXPECT_EQ(instance.get("Look"), 10.0f);
  expectReference(first, saved);

  // A second frame with "Look" unchanged still applies nothing.
  ASSERT_TRUE(instance.render(first));
  EXPECT_EQ(instance.pendingEventCount(), 0u);
  expectReadBack(instance, saved);
}

TEST_F(LookTest, ChangingTheLookAppliesItInTheNextFrameAndAnnouncesEachValue) {
  Instance instance;
  ASSERT_NO_FATAL_FAILURE(start(instance, kW, kH));
  Scene s = defaultsAtRest();  // "Curve Classic"
  s.inset = 12;
  s.spokeWidth = 5;
  s.color1.a = 0.7f;
  ASSERT_TRUE(instance.apply(s));
  Picture frame;
  ASSERT_TRUE(instance.render(frame));

  for (const LookValues& look : {kHexChain, kTileGrid}) {
    SCOPED_TRACE(::testing::Message() << "look " << look.look);
    ASSERT_TRUE(instance.set("Look", look.look));
    EXPECT_EQ(instance.pendingEventCount(), 0u);  // nothing until the frame
    expectReadBack(instance, s);

    ASSERT_TRUE(instance.render(frame));
    s = withLook(s, look);
    EXPECT_EQ(takeValueEvents(instance), governedIndices());
    EXPECT_EQ(instance.pendingEventCount(), 0u);  // taken once
    expectReadBack(instance, s);                  // "Inset", "Spoke Width" and the alpha stay
    EXPECT_NEAR(instance.get("Spoke Width"), 5.0f, 1e-6);
    expectReference(frame, s);  // the frame that applied the look shows it
  }
}

TEST_F(LookTest, TheSameLookAgainOrCustomChangesNothing) {
  Instance instance;
  ASSERT_NO_FATAL_FAILURE(start(instance, kW, kH));
  Scene s = withLook(defaultsAtRest(), kHexChain);
  s.look = 1;
  ASSERT_TRUE(instance.apply(s));
  Picture frame;
  ASSERT_TRUE(instance.render(frame));
  ASSERT_TRUE(instance.set("Look", kHexChain.look));
  ASSERT_TRUE(instance.render(frame));
  ASSERT_EQ(takeValueEvents(instance), governedIndices());
  s.look = kHexChain.look;

  // The user edits a governed value after choosing the look.
  s.thickness = 9;
  s.rows = 5;
  ASSERT_TRUE(instance.set("Thickness", s.thickness));
  ASSERT_TRUE(instance.set("Rows", s.rows));

  // Choosing the look it already shows: "Look" did not change.
  ASSERT_TRUE(instance.set("Look", kHexChain.look));
  ASSERT_TRUE(instance.render(frame));
  EXPECT_EQ(instance.pendingEventCount(), 0u);
  expectReadBack(instance, s);

  // "Custom" writes nothing.
  ASSERT_TRUE(instance.set("Look", 0));
  ASSERT_TRUE(instance.render(frame));
  EXPECT_EQ(instance.pendingEventCount(), 0u);
  expectReadBack(instance, s);
  s.look = 0;
  expectReference(frame, s);

  // From "Custom" the same look applies again.
  ASSERT_TRUE(instance.set("Look", kHexChain.look));
  ASSERT_TRUE(instance.render(frame));
  EXPECT_EQ(takeValueEvents(instance), governedIndices());
  s = withLook(s, kHexChain);
  expectReadBack(instance, s);
}

}  // namespace
}  // namespace rig
