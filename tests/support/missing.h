// A test that cannot run here for want of something scripts/deps installs (a tool, a locale, a
// GL 4.1 context from Mesa). On a developer's machine that is a skip; where CI is set, the run
// began with the install step, so the want is a missing install step and the test fails:
//
//   if (!context.create(4, 1, &error)) KS_SKIP_FOR_MISSING() << "no GL 4.1 context: " << error;
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace kstest {

inline bool inCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && ci[0] != '\0';
}

}  // namespace kstest

#define KS_SKIP_FOR_MISSING()                                                                      \
  return GTEST_MESSAGE_(kstest::inCi() ? "CI is set, so scripts/deps should have installed this"  \
                                       : "not here; scripts/deps installs it",                      \
                        kstest::inCi() ? ::testing::TestPartResult::kFatalFailure                  \
                                       : ::testing::TestPartResult::kSkip)
