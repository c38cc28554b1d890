#include "geometry/layout_key.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Writes the digits of v backwards, ending at `end`; returns the first digit.
char* writeDigits(char* end, uint64_t v) {
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return end;
}

void appendUnsigned(std::string& out, uint64_t v) {
  char buf[24];
  char* const end = buf + sizeof buf;
  const char* first = writeDigits(end, v);
  out.append(first, static_cast<size_t>(end - first));
}

void appendSigned(std::string& out, int32_t v) {
  if (v < 0) {
    out.push_back('-');
    appendUnsigned(out, static_cast<uint64_t>(-static_cast<int64_t>(v)));
  } else {
    appendUnsigned(out, static_cast<uint64_t>(v));
  }
}

}  // namespace

void appendFixed2(std::string& out, float x) {
  // A float times 100 is exact in double (24 + 7 significant bits), so rounding that product to
  // the nearest integer, ties to even, is exactly what a correct printf does.
  const double scaled = static_cast<double>(x) * 100.0;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 1e18) {
    // Non-finite or huge: rare enough for printf; the widest float needs 43 characters.
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(x));
    if (n > 0) out.append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
    return;
  }
  if (std::signbit(x)) out.push_back('-');
  const uint64_t cents = static_cast<uint64_t>(std::nearbyint(std::fabs(scaled)));
  appendUnsigned(out, cents / 100);
  out.push_back('.');
  out.push_back(static_cast<char>('0' + cents / 10 % 10));
  out.push_back(static_cast<char>('0' + cents % 10));
}

void buildLayoutKey(uint32_t generation, const SliceRequest& r, std::string& out) {
  out.clear();
  appendUnsigned(out, generation);
  out.push_back('|');
  const int32_t ints[] = {r.mode, r.screenFilter, r.sliceFrom, r.sliceTo, r.gridColumns, r.gridRows};
  for (int32_t v : ints) {
    appendSigned(out, v);
    out.push_back('|');
  }
  appendFixed2(out, r.gridGap);
  out.push_back('|');
  appendSigned(out, r.viewportWidth);
  out.push_back('|');
  appendSigned(out, r.viewportHeight);
  out.push_back('|');
  appendSigned(out, r.polygonShapes);
  out.push_back('|');
  appendSigned(out, r.sliceOrder);
  out.push_back('|');
  appendFixed2(out, r.polygonReach);
  out.push_back('|');
  out += r.nameFilter;
}
