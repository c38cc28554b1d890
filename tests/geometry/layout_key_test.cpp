#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "geometry/layout_key.h"

namespace {

std::string printf2(float x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(x));
  return buf;
}

std::string fixed2(float x) {
  std::string s = "x";
  appendFixed2(s, x);
  return s.substr(1);
}

TEST(AppendFixed2, WritesWhatPrintfWrites) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f, -0.0f, 10.001f, 10.004f, 10.005f, 0.125f, 0.375f, 2.675f, -0.001f,
                          -0.005f, -2.5f, 0.995f, 99.995f, 199.999f, 200.0f, 1e15f, 3e16f, 1e18f,
                          -1e30f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                          inf, -inf};
  for (float v : values) EXPECT_EQ(fixed2(v), printf2(v)) << "value " << v;

  std::mt19937 rng(7);
  std::uniform_real_distribution<float> gap(-1.0f, 201.0f);
  for (int i = 0; i < 20000; ++i) {
    const float v = gap(rng);
    ASSERT_EQ(fixed2(v), printf2(v)) << "value " << v;
  }
  for (int eighths = -80; eighths <= 1600; ++eighths) {  // odd eighths are exact ties
    const float v = static_cast<float>(eighths) / 8.0f;
    ASSERT_EQ(fixed2(v), printf2(v)) << "value " << v;
  }
}

TEST(BuildLayoutKey, NumbersThenTheFilterAsItStands) {
  SliceRequest r;
  r.mode = 1;
  r.screenFilter = 2;
  r.sliceFrom = -3;
  r.sliceTo = 4;
  r.gridColumns = 64;
  r.gridRows = -2147483647 - 1;
  r.gridGap = 10.004f;
  r.viewportWidth = 1920;
  r.viewportHeight = 1080;
  r.polygonShapes = 1;
  r.sliceOrder = 6;
  r.nameFilter = "Left;|top ";
  std::string key = "stale contents";
  buildLayoutKey(4294967295u, r, key);
  EXPECT_EQ(key, "4294967295|1|2|-3|4|64|-2147483648|10.00|1920|1080|1|6|Left;|top ");

  r.nameFilter.clear();
  r.polygonShapes = 0;
  r.sliceOrder = -1;
  buildLayoutKey(0, r, key);
  EXPECT_EQ(key, "0|1|2|-3|4|64|-2147483648|10.00|1920|1080|0|-1|");
}

}  // namespace
