// A forward-only reader of XML tags: element names, nesting and attribute values, nothing else.
// One pass over a text in memory, no document tree, no validation; malformed input ends the scan
// or is skipped, never reported.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct XmlAttribute {
  std::string_view name;
  std::string_view value;  // entity references decoded
};

enum class XmlTagKind : uint8_t { start, emptyElement, end };

// One tag as the consumer sees it. Names and values stay valid until the consumer returns (names
// point into the scanned text, decoded values into buffers the scanner reuses).
struct XmlTag {
  XmlTagKind kind = XmlTagKind::start;
  std::string_view name;
  const XmlAttribute* attributes = nullptr;
  size_t attributeCount = 0;

  // The first attribute of that name, or null.
  const XmlAttribute* find(std::string_view attributeName) const {
    for (size_t i = 0; i < attributeCount; ++i) {
      if (attributes[i].name == attributeName) return &attributes[i];
    }
    return nullptr;
  }
};

class XmlConsumer {
 public:
  // For every start and empty-element tag, before the element is pushed. depth is the number of
  // elements open; parentName is the innermost open element, or the tag's own name at depth 0.
  virtual void start(const XmlTag& tag, int depth, std::string_view parentName) = 0;
  // When an element ends, with the depth it had.
  virtual void end(int depth) = 0;

 protected:
  ~XmlConsumer() = default;
};

class XmlTagScanner {
 public:
  static constexpr size_t minTextSize = 16;
  static constexpr size_t maxOpenElements = 65;
  static constexpr size_t maxAttributes = 32;

  // False when the text is shorter than 16 bytes or elements nest deeper than 65; otherwise true,
  // whatever the text holds (the consumer decides what it was).
  bool scan(std::string_view text, XmlConsumer& consumer);

  // Forward searches the last scan made for the ends of comments and processing instructions:
  // about one per ">" inside them, however many dashes or question marks they hold.
  size_t markerSearchCount() const { return markerSearches; }

 private:
  size_t markerSearches = 0;
  std::array<XmlAttribute, maxAttributes> attributes;
  std::array<std::string, maxAttributes> decoded;  // kept from tag to tag for their capacity
  std::array<std::string_view, maxOpenElements> openElements;
};

// Decodes the five named entity references and decimal/hexadecimal character references (as
// UTF-8) in one attribute value; anything else is copied as it stands.
std::string decodeEntities(std::string_view raw);
// The same, appended to out.
void appendDecodedEntities(std::string_view raw, std::string& out);
