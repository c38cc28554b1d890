// A range request switches the whole process to real units for good, so it has a program of
// its own.
#include <gtest/gtest.h>

#include "effect/kerbstitch.h"
#include "ffgl/ffgl_abi.h"

FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace {

float getFloat(void* h, uint32_t index) {
  return ffgl::floatFromMixed(plugMain(ffgl::kGetParameter, ffgl::mixedFromUInt(index), h));
}
void setFloat(void* h, uint32_t index, float v) {
  ffgl::SetParameterRecord r{index, ffgl::mixedFromFloat(v)};
  ASSERT_EQ(plugMain(ffgl::kSetParameter, ffgl::mixedFromPointer(&r), h).UIntValue, 0u);
}

TEST(EntryRange, AnyRangeRequestSwitchesAllInstancesToRealUnits) {
  auto* early = new Kerbstitch();
  setFloat(early, 7, 0.25f);  // "Grid Gap", 0..200
  EXPECT_FLOAT_EQ(early->paramValue(7), 50.0f);

  ffgl::RangeRecord none{78, 5, 5};
  EXPECT_EQ(plugMain(ffgl::kGetRange, ffgl::mixedFromPointer(&none), nullptr).UIntValue, 0u);
  EXPECT_EQ(none.min, 0.0f);
  EXPECT_EQ(none.max, 1.0f);

  struct Case {
    uint32_t index;
    float min, max;
  };
  const Case cases[] = {{7, 0, 200}, {2, 0, 512}, {13, -1, 1}, {0, 0, 1}, {33, 0, 1}, {8, 0, 1}, {62, 0, 1}};
  for (const Case& c : cases) {
    ffgl::RangeRecord r{c.index, -7, -7};
    EXPECT_EQ(plugMain(ffgl::kGetRange, ffgl::mixedFromPointer(&r), nullptr).UIntValue, 0u);
    EXPECT_EQ(r.min, c.min) << c.index;
    EXPECT_EQ(r.max, c.max) << c.index;
  }

  auto* later = new Kerbstitch();
  for (void* h : {static_cast<void*>(early), static_cast<void*>(later)}) {
    setFloat(h, 7, 0.25f);
    EXPECT_FLOAT_EQ(getFloat(h, 7), 0.25f);
    setFloat(h, 7, 120.0f);
    EXPECT_FLOAT_EQ(getFloat(h, 7), 120.0f);
  }
  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), early);
  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), later);
}

}  // namespace
