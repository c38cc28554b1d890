#include <gtest/gtest.h>

#include <string>

#include "gl/gl_toolkit.h"
#include "host/gl_context.h"

namespace {

// Its own program: the decision is made once per process.
TEST(LoadGl, FailureWithoutAContextIsFinal) {
  EXPECT_FALSE(loadGl());
  kshost::GlContext context;
  std::string error;
  ASSERT_TRUE(context.create(4, 1, &error)) << error;
  EXPECT_FALSE(loadGl());
}

}  // namespace
