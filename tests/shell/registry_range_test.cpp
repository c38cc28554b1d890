// The range-aware-host flag is process-wide and never cleared, so it has a program of its own.
#include <gtest/gtest.h>

#include "registry_fixture.h"

namespace {

TEST(RangeAwareHost, SwitchesEveryInstanceToRealUnits) {
  ASSERT_FALSE(fx::isRangeAwareHost());
  RegistryPlugin before;
  const uint32_t gap = before.at("Grid Gap");
  before.setFloatParam(gap, 0.25f);
  EXPECT_EQ(before.paramValue(param::kGridGap), 50.0f);
  EXPECT_EQ(before.getFloatParam(gap), 0.25f);

  fx::setRangeAwareHost();
  fx::setRangeAwareHost();
  ASSERT_TRUE(fx::isRangeAwareHost());

  RegistryPlugin after;
  struct Case {
    RegistryPlugin* plugin;
    const char* name;
    float sent;
    int descriptor;
    float stored;
  };
  const Case cases[] = {
      {&before, "Grid Gap", 0.25f, param::kGridGap, 0.25f},  // an existing instance follows too
      {&after, "Grid Gap", 0.25f, param::kGridGap, 0.25f},
      {&after, "Grid Gap", 500.0f, param::kGridGap, 200.0f},
      {&after, "Grid Columns", 0.5f, param::kGridColumns, 1.0f},
      {&after, "Grid Columns", 12.4f, param::kGridColumns, 12.0f},
      {&after, "Top Left", -0.75f, param::kTopLeft, -0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.plugin->setFloatParam(c.plugin->at(c.name), c.sent), ffgl::kSuccess);
    EXPECT_FLOAT_EQ(c.plugin->paramValue(c.descriptor), c.stored);
    EXPECT_FLOAT_EQ(c.plugin->getFloatParam(c.plugin->at(c.name)), c.stored);
  }
  // Colour components stay 0..1 whatever the host speaks.
  after.setFloatParam(after.at("Color 1"), 3.0f);
  EXPECT_EQ(after.getFloatParam(after.at("Color 1")), 1.0f);
}

}  // namespace
