// libFuzzer harness over the tag scanner, the entity decoder, the number readers and the Advanced
// Output reader. Besides crashes and sanitizer reports it traps on any broken promise of theirs.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "slices/advanced_output.h"
#include "slices/number_text.h"
#include "slices/xml_scanner.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// Numbers must read as the C library reads them in the "C" locale, which this process keeps.
void checkNumber(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return;
  const std::string copy(text);
  char* end = nullptr;
  const double expected = std::strtod(copy.c_str(), &end);
  const double got = readDecimalNumber(text);
  if (end == copy.c_str()) {
    require(got == 0.0);
  } else if (std::isnan(expected)) {
    require(std::isnan(got));
  } else {
    require(got == expected && std::signbit(got) == std::signbit(expected));
  }
}

// Ends must mirror starts: each end carries the depth of the innermost element not yet ended.
class NestingChecker final : public XmlConsumer {
 public:
  std::vector<int> open;
  void start(const XmlTag& tag, int depth, std::string_view parent) override {
    require(depth == static_cast<int>(open.size()) && depth <= 65);
    require(tag.attributeCount <= XmlTagScanner::maxAttributes);
    require(depth > 0 || parent == tag.name);
    require(tag.kind != XmlTagKind::end);
    for (size_t i = 0; i < tag.attributeCount; ++i) checkNumber(tag.attributes[i].value);
    open.push_back(depth);
  }
  void end(int depth) override {
    require(!open.empty() && open.back() == depth);
    open.pop_back();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  XmlTagScanner scanner;
  NestingChecker checker;
  const bool scanned = scanner.scan(text, checker);
  require(scanned || size < 16 || checker.open.size() == 66);

  const std::string decoded = decodeEntities(text);
  require(decoded.size() <= size);
  readUnsignedNumber(text, 10);
  readUnsignedNumber(text, 16);

  fx::SliceSet set;
  set.sourcePath = "stale";
  if (fx::readAdvancedOutput(text, set)) {
    require(set.slices.size() <= 4096);
    require(set.screenCount >= 0 && set.sourcePath.empty() && set.generation == 0);
    for (const fx::Slice& s : set.slices) {
      require(!s.name.empty() && s.screen >= 1 && s.screen <= set.screenCount);
      require(s.points.size() % 2 == 0 && s.points.size() >= 6 && s.points.size() <= 512);
      require(!s.isRect || s.points.size() == 8);
      for (float v : s.points) require(std::isfinite(v) && std::fabs(v) < 1000000.0f);
    }
  }
  return 0;
}
