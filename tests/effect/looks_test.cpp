/*
 * Applies looks to Kerbstitch instances and checks both results: the parameter values, and the
 * queue of events for the host. Values are read by table index through paramValue or by host index
 * through getFloatParam, while events carry host indices. What Tile Grid should set comes from the
 * documented tables.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effect/kerbstitch.h"
#include "effect/looks.h"
#include "effect/param_table.h"
#include "documented_tables.h"

namespace {

// Returns the host indices in the order the events were queued, asking for at most 64.
std::vector<uint32_t> takeEvents(fx::FxPlugin& p) {
  std::vector<ffgl::ParamEvent> events(64);
  const uint32_t n = p.takePendingEvents(events.data(), 64);
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i < n; ++i) indices.push_back(events[i].index);
  return indices;
}

TEST(Looks, TheDefaultsAreCurveClassic) {
  Kerbstitch fresh;
  Kerbstitch applied;
  applyLook(applied, 1);
  EXPECT_EQ(fresh.paramValue(param::kLook), 1.0f);
  for (int32_t i = 0; i < param::kParamCount; ++i) {
    EXPECT_EQ(fresh.paramValue(i), applied.paramValue(i)) << param::kParamTable[i].name;
  }
  // One colour spans several host parameters, so the table loop above doesn't reach each of them
  // singly.
  for (uint32_t h = 0; h < fresh.paramCount(); ++h) {
    EXPECT_FLOAT_EQ(fresh.getFloatParam(h), applied.getFloatParam(h)) << fresh.param(h)->name;
  }
}

TEST(Looks, TileGridSetsExactlyTheGovernedParameters) {
  Kerbstitch k;
  // Host value 0.1 reads back as 30 below. Neither of these host writes may queue an event: 20,
  // the inset, is missing from the expected list.
  k.setFloatParam(static_cast<uint32_t>(k.firstHostIndexOf(param::kInset)), 0.1f);
  k.setFloatParam(static_cast<uint32_t>(k.firstHostIndexOf(param::kTopLeft)), 0.0f);
  const Kerbstitch before;
  const kstest::LookRow& tileGrid = *kstest::documentedLook("Tile Grid");
  applyLook(k, kstest::lookItem("Tile Grid"));

  EXPECT_EQ(k.paramValue(param::kColumns), static_cast<float>(tileGrid.columns));
  EXPECT_EQ(k.paramValue(param::kRows), static_cast<float>(tileGrid.rows));
  EXPECT_EQ(k.paramValue(param::kCellGap), tileGrid.cellGap);
  EXPECT_EQ(k.paramValue(param::kInnerLine), static_cast<float>(tileGrid.innerLine));
  EXPECT_EQ(k.paramValue(param::kSpokes), static_cast<float>(tileGrid.spokes));
  EXPECT_EQ(k.paramValue(param::kTopLeft), 1.0f);
  EXPECT_FLOAT_EQ(k.paramValue(param::kInset), 30.0f);  // the user's inset stays
  const fx::Rgba c1 = k.paramColor(param::kColor1);
  const fx::Rgba c2 = k.paramColor(param::kColor2);
  // Colours are packed as 0xRRGGBB, so a byte of 0x80 gives 128 / 255, about 0.502.
  EXPECT_NEAR(c1.r, ((tileGrid.color1 >> 16) & 0xFF) / 255.0f, 1e-6);
  EXPECT_NEAR(c1.g, ((tileGrid.color1 >> 8) & 0xFF) / 255.0f, 1e-6);
  EXPECT_NEAR(c1.b, (tileGrid.color1 & 0xFF) / 255.0f, 1e-6);
  EXPECT_NEAR(c2.g, ((tileGrid.color2 >> 8) & 0xFF) / 255.0f, 1e-6);
  EXPECT_NEAR(c2.b, (tileGrid.color2 & 0xFF) / 255.0f, 1e-6);

  // Events for the governed host parameters only: 11..30 but the inset (20), and hue,
  // saturation and brightness of both colours.
  std::vector<uint32_t> expected;
  // 19 indices here and 6 below make 25 events; comparing vectors also catches a wrong order or a
  // duplicate.
  for (uint32_t h = 11; h <= 30; ++h) {
    if (h != 20) expected.push_back(h);
  }
  for (uint32_t h : {33u, 34u, 35u, 37u, 38u, 39u}) expected.push_back(h);
  EXPECT_EQ(takeEvents(k), expected);

  // Nothing outside the look's parameters moved.
  for (int32_t i : {param::kSlices, param::kGridGap, param::kStripeSpeed, param::kGlow, param::kFxOpacity,
                    param::kSpokeWidth, param::kFill}) {
    EXPECT_EQ(k.paramValue(i), before.paramValue(i)) << param::kParamTable[i].name;
  }
}

TEST(Looks, CustomAndUnknownItemsWriteNothing) {
  // A new instance for each item keeps one item's events out of the next count.
  for (int32_t look : {0, 11, -1, 1000}) {
    Kerbstitch k;
    applyLook(k, look);
    EXPECT_EQ(k.pendingEventCount(), 0u) << look;
  }
}

}  // namespace
