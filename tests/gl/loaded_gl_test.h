// One core context per test suite, current for every test, with the plug-in's GL toolkit
// loaded into it; every test starts and must end without a pending GL error.
#pragma once

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "gl/gl_toolkit.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"

class LoadedGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    context = new kshost::GlContext;
    if (!context->create(4, 1, &contextError)) return;
    loaded = loadGl();
  }
  static void TearDownTestSuite() {
    delete context;
    context = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(context->valid()) << contextError;
    ASSERT_TRUE(loaded);
    kshost::takeGlError();
  }
  void TearDown() override { EXPECT_EQ(kshost::takeGlError(), static_cast<uint32_t>(GL_NO_ERROR)); }

  static inline kshost::GlContext* context = nullptr;
  static inline std::string contextError;
  static inline bool loaded = false;
};
