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

// What a host reads as a parameter's default is what a fresh instance reports as its value, in
// the units values travel in: 0..1 until the host asks for a range, real units after. A host that
// resets a parameter to its default sends that number back.
void expectDefaultsAsFreshValues(const char* when) {
  SCOPED_TRACE(when);
  auto* fresh = new Kerbstitch();
  auto* reset = new Kerbstitch();
  const uint32_t count = plugMain(ffgl::kGetNumParameters, ffgl::mixedFromUInt(0), nullptr).UIntValue;
  int numbers = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t type = plugMain(ffgl::kGetParameterType, ffgl::mixedFromUInt(i), nullptr).UIntValue;
    if (type == ffgl::kParamText || type == ffgl::kParamFile || type == ffgl::kParamEvent) continue;
    numbers += type == ffgl::kParamStandard || type == ffgl::kParamInteger;
    const float byDefault = ffgl::floatFromMixed(plugMain(ffgl::kGetParameterDefault, ffgl::mixedFromUInt(i), nullptr));
    EXPECT_NEAR(byDefault, getFloat(fresh, i), 1e-6) << "host parameter " << i;
    // Sent back as a host does to reset the parameter, it gives the fresh value.
    setFloat(reset, i, byDefault);
    EXPECT_NEAR(getFloat(reset, i), getFloat(fresh, i), 1e-6) << "host parameter " << i << " reset";
  }
  EXPECT_GT(numbers, 40);
  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), fresh);
  plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), reset);
}

TEST(EntryRange, AnyRangeRequestSwitchesAllInstancesToRealUnits) {
  expectDefaultsAsFreshValues("before any range request");
  auto* early = new Kerbstitch();
  setFloat(early, 7, 0.25f);  // "Grid Gap", 0..200
  EXPECT_FLOAT_EQ(early->paramValue(7), 50.0f);

  ffgl::RangeRecord none{86, 5, 5};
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
  expectDefaultsAsFreshValues("after a range request");
}

}  // namespace
