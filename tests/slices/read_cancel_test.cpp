#include <gtest/gtest.h>

#include <string>

#include "slices/advanced_output.h"
#include "temp_tree.h"

namespace {

// A preset of `count` slices of 8 start tags each (slice, Params, Param, InputRect, 4 v).
std::string manySlices(int count) {
  std::string text = "<XmlState><ScreenSetup><screens><Screen><layers>";
  for (int i = 0; i < count; ++i) {
    text += "<Slice><Params name=\"Common\"><Param name=\"Name\" value=\"S" + std::to_string(i) +
            "\"/></Params><InputRect><v x=\"0\" y=\"0\"/><v x=\"9\" y=\"0\"/><v x=\"9\" y=\"9\"/>"
            "<v x=\"0\" y=\"9\"/></InputRect></Slice>";
  }
  return text + "</layers></Screen></screens></ScreenSetup></XmlState>";
}

TEST(ReadCancel, NeverCancelledReadsLikeThePlainReader) {
  const std::string text = manySlices(3000);
  fx::SliceSet plain, checked;
  ASSERT_TRUE(fx::readAdvancedOutput(text, plain));
  int checks = 0;
  ASSERT_TRUE(fx::readAdvancedOutput(text, checked, [&] { ++checks; return false; }));
  EXPECT_TRUE(fx::sameLayout(plain, checked));
  EXPECT_EQ(3000u, checked.slices.size());
  EXPECT_EQ(1, checked.screenCount);
  // Asked all along a long scan, and about as often again for a document twice as long, so that
  // a stop is heard as soon in any part of any document.
  EXPECT_GT(checks, 2);
  fx::SliceSet twice;
  int checksTwice = 0;
  ASSERT_TRUE(fx::readAdvancedOutput(manySlices(6000), twice, [&] { ++checksTwice; return false; }));
  EXPECT_GE(checksTwice, 2 * checks - 1);
  EXPECT_LE(checksTwice, 2 * checks + 1);
}

TEST(ReadCancel, CancelledScanFailsAtTheNextCheck) {
  const std::string text = manySlices(3000);
  fx::SliceSet set;
  int checks = 0;
  EXPECT_FALSE(fx::readAdvancedOutput(text, set, [&] { return ++checks == 2; }));
  EXPECT_EQ(2, checks);
  EXPECT_LT(set.slices.size(), 3000u);

  // A document too short to reach a check is read whole.
  fx::SliceSet small;
  EXPECT_TRUE(fx::readAdvancedOutput(kstest::presetText("A"), small, [] { return true; }));
  EXPECT_EQ(1u, small.slices.size());
}

}  // namespace
