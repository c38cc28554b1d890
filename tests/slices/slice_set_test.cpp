/*
 * Pins down which differences make two slice sets different layouts. The tests start from one
 * two-slice set, change a copy and compare, covering fields that must not count, fields that must,
 * and a value unequal to itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "slices/slice_set.h"

namespace {

fx::SliceSet twoSlices() {
  fx::SliceSet s;
  s.compWidth = 1920;
  s.compHeight = 1080;
  s.sourcePath = "a.xml";
  fx::Slice a;
  a.name = "Left";
  a.points = {0, 0, 10, 0, 10, 10, 0, 10};
  a.isRect = true;
  // Copied before the changes, so the slices differ only in name and screen.
  fx::Slice b = a;
  b.name = "Right";
  b.screen = 2;
  s.slices = {a, b};
  return s;
}

TEST(SameLayout, IgnoresBookkeepingFields) {
  fx::SliceSet a = twoSlices();
  fx::SliceSet b = twoSlices();
  b.generation = 7;
  b.presetFile = "other";
  b.screenCount = 3;
  b.slices[0].isRect = false;
  EXPECT_TRUE(fx::sameLayout(a, b));
  EXPECT_TRUE(fx::sameLayout(fx::SliceSet{}, fx::SliceSet{}));
}

TEST(SameLayout, SeesEveryLayoutDifference) {
  struct Case {
    const char* what;
    void (*change)(fx::SliceSet&);
  };
  const Case cases[] = {
      {"slice count", [](fx::SliceSet& s) { s.slices.pop_back(); }},
      {"composition width", [](fx::SliceSet& s) { s.compWidth = 1280; }},
      {"composition height", [](fx::SliceSet& s) { s.compHeight = 720; }},
      {"source path", [](fx::SliceSet& s) { s.sourcePath = "b.xml"; }},
      {"name", [](fx::SliceSet& s) { s.slices[1].name = "right"; }},
      {"screen", [](fx::SliceSet& s) { s.slices[1].screen = 3; }},
      {"enabled", [](fx::SliceSet& s) { s.slices[0].enabled = false; }},
      {"point count", [](fx::SliceSet& s) { s.slices[0].points.resize(6); }},
      {"point value", [](fx::SliceSet& s) { s.slices[0].points[5] = 10.5f; }},
  };
  for (const Case& c : cases) {
    // A new set for each case, so exactly one difference is under test.
    fx::SliceSet changed = twoSlices();
    c.change(changed);
    EXPECT_FALSE(fx::sameLayout(twoSlices(), changed)) << c.what;
  }
}

TEST(SameLayout, NanNeverEqualsItself) {
  fx::SliceSet a = twoSlices();
  a.slices[0].points[0] = std::nanf("");
  // Both arguments are the same object, so a shortcut that compares addresses would wrongly report
  // equality here.
  EXPECT_FALSE(fx::sameLayout(a, a));
}

}  // namespace
