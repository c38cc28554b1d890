/*
 * Pins down how number text becomes doubles and 32-bit unsigned values: tables fix the edge cases,
 * then random strings are compared with the C library. Both readers skip leading white space, take
 * the longest valid start of the text and answer 0 when there is none. The locale is shared by the
 * whole process: the double comparison needs "C", while CommaLocale switches to a decimal comma
 * and restores "C" afterwards. Fixed seeds let a failing string come up again in the next run.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "slices/advanced_output.h"
#include "slices/number_text.h"

#include "missing.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();

TEST(ReadDecimalNumber, Cases) {
  struct Case {
    const char* text;
    double value;
  };
  // An exponent without digits is dropped, so "1e+" is 1, and "0xg" stops after the 0. Range is
  // judged on the whole number: "0.0000001e316" is 1e309 and overflows, "1000000e-330" is 1e-324
  // and rounds to 0. Huge exponents must not wrap: as a signed 32-bit value 2290729467 would be
  // -2004237829 and turn infinity into 0.
  const Case cases[] = {
      {"1920.5", 1920.5},
      {" \t\n\v\f\r1e3", 1000},
      {"+.5", 0.5},
      {"5.", 5},
      {"-2.5E-1", -0.25},
      {"1e", 1},
      {"1e+", 1},
      {"1e-x", 1},
      {"1,5", 1},
      {"12px", 12},
      {"", 0},
      {"abc", 0},
      {".", 0},
      {"-", 0},
      {"--1", 0},
      {"+-1", 0},
      {"- 1", 0},
      {"0x1A", 26},
      {"0X.8", 0.5},
      {"0x1p4", 16},
      {"0x1p", 1},
      {"0x", 0},
      {"0xg", 0},
      {"0x-1", 0},
      {"inf", inf},
      {"-Infinity", -inf},
      {"1e400", inf},
      {"-1e400", -inf},
      {"0.0000001e316", inf},
      {"1e-400", 0},
      {"1000000e-330", 0},
      {"0e999999999999999999", 0},
      {"1e99999999999999999999", inf},
      {"3e2290729467", inf},
      {"3e-2290729467", 0},
      {"0x1p99999", inf},
      {"0x1p-99999", 0},
      {"4.9e-324", 4.9e-324},
      {"0.30000000000000000000000000000000000000001", 0.3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readDecimalNumber(c.text), c.value) << '"' << c.text << '"';
  }
  // Both numbers have 309 digits. The first rounds to the largest double; the second lies beyond
  // the point where rounding goes to infinity.
  EXPECT_EQ(readDecimalNumber("17976931348623157" + std::string(292, '0')), 1.7976931348623157e308);
  EXPECT_EQ(readDecimalNumber("17976931348623159" + std::string(292, '0')), inf);
  EXPECT_TRUE(std::isnan(readDecimalNumber("nan")));
  EXPECT_TRUE(std::isnan(readDecimalNumber("-NaN(123)x")));
  // 0 equals -0 in EXPECT_EQ, so the sign of zero needs checks of its own.
  EXPECT_TRUE(std::signbit(readDecimalNumber("-0")));
  EXPECT_TRUE(std::signbit(readDecimalNumber("-0x")));   // the "-0" before the "x"
  EXPECT_FALSE(std::signbit(readDecimalNumber("-")));    // no number at all
}

TEST(ReadDecimalNumber, ReadsOnlyTheGivenBytes) {
  const std::string text = "12.5e3";
  // The view ends inside the text. Reading on would find "e3" and give 12500.
  EXPECT_EQ(readDecimalNumber(std::string_view(text).substr(0, 4)), 12.5);
  EXPECT_EQ(readDecimalNumber(std::string_view(text).substr(0, 5)), 12.5);
}

TEST(ReadUnsignedNumber, Cases) {
  struct Case {
    const char* text;
    int base;
    uint32_t value;
  };
  // A minus negates modulo 2^32, so "-4294967295" is 1, but a magnitude too large for 32 bits
  // saturates first and ignores the sign. The 0x prefix counts only in base 16; in base 10 the
  // reader stops at the x.
  const Case cases[] = {
      {"65", 10, 65},
      {" \t+65", 10, 65},
      {"65a", 10, 65},
      {"", 10, 0},
      {"a", 10, 0},
      {"-0", 10, 0},
      {"-1", 10, 0xFFFFFFFFu},
      {"-2", 10, 0xFFFFFFFEu},
      {"4294967295", 10, 0xFFFFFFFFu},
      {"4294967296", 10, 0xFFFFFFFFu},
      {"99999999999999999999999", 10, 0xFFFFFFFFu},
      {"-99999999999999999999999", 10, 0xFFFFFFFFu},
      {"-4294967295", 10, 1},
      {"0x41", 10, 0},
      {"fF", 16, 255},
      {"0x41", 16, 0x41},
      {"0X41", 16, 0x41},
      {"0x", 16, 0},
      {"0xg", 16, 0},
      {"FFFFFFFF", 16, 0xFFFFFFFFu},
      {"100000000", 16, 0xFFFFFFFFu},
      {"--1", 10, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readUnsignedNumber(c.text, c.base), c.value) << '"' << c.text << "\" base " << c.base;
  }
}

std::string randomNumberText(std::mt19937& rng) {
  static const char alphabet[] = "0123456789012345678901234567890123456789....eeEE++--xXpPaAfFinINtyY( ) \t";
  // The upper bound is inclusive and sizeof counts the terminator, hence minus 2. Digits make up
  // 40 of the 72 characters, so many strings hold real numbers.
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
  std::uniform_int_distribution<int> length(0, 24);
  std::string s;
  const int n = length(rng);
  for (int i = 0; i < n; ++i) s.push_back(alphabet[pick(rng)]);
  return s;
}

// NaNs match whatever their sign or payload; otherwise equality is exact and 0 differs from -0.
bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// The C library is the reference; the test process runs in the "C" locale.
TEST(ReadDecimalNumber, AgreesWithTheCLibrary) {
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  std::mt19937 rng(20240611);
  int mismatches = 0;
  for (int i = 0; i < 200000 && mismatches < 10; ++i) {
    const std::string s = randomNumberText(rng);
    char* end = nullptr;
    const double expected = std::strtod(s.c_str(), &end);
    const double got = readDecimalNumber(s);
    // Without a number only the value 0 counts: C libraries differ in the sign they give it.
    const bool noNumber = end == s.c_str();
    if (noNumber ? got != 0.0 : !sameDouble(expected, got)) {
      ++mismatches;
      ADD_FAILURE() << '"' << s << "\": C library " << expected << ", ours " << got;
    }
  }
}

// 32-bit reading of what the C library reads: its digits, prefix and stop rules, with a minus
// negating modulo 2^32 and anything too large saturating.
uint32_t referenceUnsigned32(const std::string& s, int base) {
  // strtoull sets errno on overflow but never clears it.
  errno = 0;
  const unsigned long long r = std::strtoull(s.c_str(), nullptr, base);
  if (errno == ERANGE) return 0xFFFFFFFFu;
  size_t i = 0;
  while (i < s.size() && std::strchr(" \t\n\v\f\r", s[i]) && s[i] != '\0') ++i;
  const bool negative = i < s.size() && s[i] == '-';
  // strtoull has already negated modulo 2^64. For "-2" it returns 2^64 - 2, which would look too
  // large; negating again gives the magnitude 2, and the last line turns that into 0xFFFFFFFE.
  const unsigned long long magnitude = negative ? 0ull - r : r;
  if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  return negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
}

TEST(ReadUnsignedNumber, AgreesWithTheCLibrary) {
  std::mt19937 rng(7);
  int mismatches = 0;
  for (int i = 0; i < 100000 && mismatches < 10; ++i) {
    const std::string s = randomNumberText(rng);
    for (int base : {10, 16}) {
      const uint32_t expected = referenceUnsigned32(s, base);
      const uint32_t got = readUnsignedNumber(s, base);
      if (expected != got) {
        ++mismatches;
        ADD_FAILURE() << '"' << s << "\" base " << base << ": C library " << expected << ", ours " << got;
      }
    }
  }
}

// A host process may run with a locale whose decimal mark is a comma; the files still use ".".
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                             "ru_RU.UTF-8", "German_Germany.1252", "de-DE"}) {
      // Locale names vary by system, and setlocale returns null for one that is not installed. The
      // decimal mark is tested too, since an accepted name alone does not prove a comma.
      if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
        active = true;
        return;
      }
    }
    // A locale accepted above without a comma would still be set here.
    std::setlocale(LC_ALL, "C");
    KS_SKIP_FOR_MISSING() << "no locale with a decimal comma is installed (Debian: locales-all)";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
  bool active = false;
};

TEST_F(CommaLocale, NumbersKeepTheirFraction) {
  ASSERT_TRUE(active);
  // The fault being guarded against: in this locale the C library stops at the ".".
  EXPECT_EQ(std::strtod("1920.5", nullptr), 1920.0);
  EXPECT_EQ(readDecimalNumber("1920.5"), 1920.5);
  EXPECT_EQ(readDecimalNumber("-2.5e-1"), -0.25);
  EXPECT_EQ(readDecimalNumber("1,5"), 1.0);

  const char* text =
      "<ScreenSetup><CurrentCompositionTextureSize width=\"1920.5\" height=\"1080.25\"/>"
      "<screens><Screen><layers><Slice><InputRect>"
      "<v x=\"0.5\" y=\"0.25\"/><v x=\"100.5\" y=\"0.25\"/><v x=\"100.5\" y=\"50.75\"/><v x=\"0.5\" y=\"50.75\"/>"
      "</InputRect></Slice></layers></Screen></screens></ScreenSetup>";
  fx::SliceSet set;
  ASSERT_TRUE(fx::readAdvancedOutput(text, set));
  // Halves and quarters are exact in float, so plain equality is enough. Stopping at the "." would
  // give 1920 for the width and 0 for the first x.
  EXPECT_EQ(set.compWidth, 1920.5f);
  EXPECT_EQ(set.compHeight, 1080.25f);
  ASSERT_EQ(set.slices.size(), 1u);
  EXPECT_EQ(set.slices[0].points, (std::vector<float>{0.5f, 0.25f, 100.5f, 0.25f, 100.5f, 50.75f, 0.5f, 50.75f}));
}

}  // namespace
