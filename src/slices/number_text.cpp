#include "slices/number_text.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace {

bool isCSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(c | 0x20);
  if (lower >= 'a' && lower <= 'z') return lower - 'a' + 10;
  return 99;
}

bool isHexDigit(char c) {
  return digitValue(c) < 16;
}

// from_chars reports a value outside the double range without saying on which side. The side
// follows from the position of the first non-zero digit and the exponent: anything that does not
// fit with a positive magnitude is far above 1, anything else far below.
bool magnitudeOverflows(const char* p, const char* e, bool hex) {
  const int64_t digitWeight = hex ? 4 : 1;
  const char exponentMark = hex ? 'p' : 'e';
  int64_t magnitude = 0;
  bool nonZero = false;
  while (p < e && digitValue(*p) < (hex ? 16 : 10)) {
    if (*p != '0') nonZero = true;
    if (nonZero && magnitude < 1000000000) magnitude += digitWeight;
    ++p;
  }
  if (p < e && *p == '.') {
    ++p;
    while (p < e && digitValue(*p) < (hex ? 16 : 10)) {
      if (!nonZero) {
        if (*p != '0') nonZero = true;
        else if (magnitude > -1000000000) magnitude -= digitWeight;
      }
      ++p;
    }
  }
  if (p < e && (*p | 0x20) == exponentMark) {
    ++p;
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int64_t exponent = 0;
    while (p < e && *p >= '0' && *p <= '9') {
      if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

// Clinger's fast path: up to 15 significant digits and a power of ten up to 22 are both exact in
// a double, so one multiplication or division gives the correctly rounded value, as the C library
// does. False when the text needs the full conversion (or holds no plain decimal number).
bool readShortDecimal(const char* p, const char* e, double& value) {
  static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Digits are gathered without a check each; a mantissa that wrapped is never used, because the
  // count of significant digits (leading zeros excluded) is checked afterwards.
  uint64_t mantissa = 0;
  int exponent = 0;
  const char* const start = p;
  while (p < e && *p == '0') ++p;
  const char* significant = p;
  for (; p < e && *p >= '0' && *p <= '9'; ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  ptrdiff_t significantDigits = p - significant;
  bool anyDigit = p != start;
  if (p < e && *p == '.') {
    const char* const fraction = ++p;
    if (mantissa == 0) {
      while (p < e && *p == '0') ++p;
    }
    significant = p;
    for (; p < e && *p >= '0' && *p <= '9'; ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    significantDigits += p - significant;
    exponent = p - fraction > 1000 ? -1000 : -static_cast<int>(p - fraction);
    anyDigit = anyDigit || p != fraction;
  }
  if (significantDigits > 15 || exponent < -400 || !anyDigit) return false;
  if (p < e && (*p | 0x20) == 'e') {
    const char* q = p + 1;
    bool negative = false;
    if (q < e && (*q == '+' || *q == '-')) negative = *q++ == '-';
    if (q < e && *q >= '0' && *q <= '9') {
      int written = 0;
      for (; q < e && *q >= '0' && *q <= '9'; ++q) {
        written = written * 10 + (*q - '0');
        if (written > 1000) return false;
      }
      exponent += negative ? -written : written;
    }
  }
  if (mantissa == 0) {
    value = 0.0;
    return true;
  }
  if (exponent < -22 || exponent > 22) return false;
  const double m = static_cast<double>(mantissa);
  value = exponent < 0 ? m / powersOfTen[-exponent] : m * powersOfTen[exponent];
  return true;
}

}  // namespace

double readDecimalNumber(std::string_view text) {
  const char* p = text.data();
  const char* const e = p + text.size();
  while (p < e && isCSpace(*p)) ++p;
  bool negative = false;
  if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // from_chars takes a minus of its own; a second sign means there is no number.
  if (p == e || *p == '-') return 0.0;

  const char* digits = p;
  std::chars_format format = std::chars_format::general;
  double value = 0.0;
  if (e - p >= 2 && p[0] == '0' && (p[1] | 0x20) == 'x') {
    // "0x" counts only with a hex digit after it (after an optional point); else the number is
    // the "0" before the "x".
    const char* h = p + 2;
    const bool hasDigits = (h < e && isHexDigit(*h)) || (e - h >= 2 && *h == '.' && isHexDigit(h[1]));
    if (!hasDigits) return negative ? -0.0 : 0.0;
    digits = h;
    format = std::chars_format::hex;
  } else if (readShortDecimal(p, e, value)) {
    return negative ? -value : value;
  }
  const std::from_chars_result r = std::from_chars(digits, e, value, format);
  if (r.ec == std::errc::invalid_argument) return 0.0;
  if (r.ec == std::errc::result_out_of_range) {
    value = magnitudeOverflows(digits, e, format == std::chars_format::hex)
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  }
  return negative ? -value : value;
}

uint32_t readUnsignedNumber(std::string_view text, int base) {
  const char* p = text.data();
  const char* const e = p + text.size();
  while (p < e && isCSpace(*p)) ++p;
  bool negative = false;
  if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (base == 16 && e - p >= 3 && p[0] == '0' && (p[1] | 0x20) == 'x' && isHexDigit(p[2])) p += 2;
  uint64_t value = 0;
  bool overflow = false;
  for (; p < e; ++p) {
    const int d = digitValue(*p);
    if (d >= base) break;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (value > 0xFFFFFFFFu) {
      overflow = true;
      value = 0xFFFFFFFFu;  // keeps the product small; the digits still have to be passed
    }
  }
  if (overflow) return 0xFFFFFFFFu;
  const uint32_t v = static_cast<uint32_t>(value);
  return negative ? 0u - v : v;
}
