// On well-formed XML the tag scanner must report what a conforming parser reports: the same
// elements in the same order, with the same depths, parents and decoded attribute values.
#include <expat.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "slices/xml_scanner.h"

namespace {

using Events = std::vector<std::string>;

// Both parsers' events go through this one format, so they compare as plain strings: Param at
// depth 1 inside Slice with name="A" becomes "start 1 <Param> in <Slice> [name]=[A]".
std::string startEvent(int depth, std::string_view name, std::string_view parent,
                       const std::vector<std::pair<std::string, std::string>>& attributes) {
  std::string s = "start " + std::to_string(depth) + " <" + std::string(name) + "> in <" + std::string(parent) + ">";
  for (const auto& a : attributes) s += " [" + a.first + "]=[" + a.second + "]";
  return s;
}

std::string endEvent(int depth) {
  return "end " + std::to_string(depth);
}

// Copies each tag's name, parent and attributes into a string during the callback, so the events
// stay valid after the scan.
class Recorder final : public XmlConsumer {
 public:
  Events events;
  void start(const XmlTag& tag, int depth, std::string_view parent) override {
    std::vector<std::pair<std::string, std::string>> attributes;
    for (size_t i = 0; i < tag.attributeCount; ++i) {
      attributes.emplace_back(tag.attributes[i].name, tag.attributes[i].value);
    }
    events.push_back(startEvent(depth, tag.name, parent, attributes));
  }
  void end(int depth) override { events.push_back(endEvent(depth)); }
};

// Expat passes neither depth nor parent to its handlers. The stack of open element names supplies
// both: its size before the push is the depth, its last entry the parent.
struct ExpatState {
  Events events;
  std::vector<std::string> open;
};

void XMLCALL expatStart(void* data, const XML_Char* name, const XML_Char** atts) {
  auto* st = static_cast<ExpatState*>(data);
  std::vector<std::pair<std::string, std::string>> attributes;
  // The scanner keeps the first 32 attributes of a tag.
  for (int i = 0; atts[i] && i < 2 * int(XmlTagScanner::maxAttributes); i += 2) {
    // Expat lists names and values alternately and ends the list with a null, hence the step of
    // two and the doubled limit.
    attributes.emplace_back(atts[i], atts[i + 1]);
  }
  const int depth = static_cast<int>(st->open.size());
  // The root has no parent and is reported as its own, with depth 0; the scanner's events must
  // follow the same convention.
  st->events.push_back(startEvent(depth, name, depth == 0 ? std::string(name) : st->open.back(), attributes));
  st->open.emplace_back(name);
}

void XMLCALL expatEnd(void* data, const XML_Char*) {
  auto* st = static_cast<ExpatState*>(data);
  // Popping first gives the end event the depth its start had: the root starts at size 0, is
  // pushed to 1 and ends at 0 again.
  st->open.pop_back();
  st->events.push_back(endEvent(static_cast<int>(st->open.size())));
}

bool parseWithExpat(const std::string& text, Events& events, std::string& error) {
  // This parser does no namespace processing, so a name such as ns:tag passes unchanged though its
  // prefix is never declared.
  XML_Parser parser = XML_ParserCreate(nullptr);
  ExpatState st;
  XML_SetUserData(parser, &st);
  XML_SetElementHandler(parser, expatStart, expatEnd);
  // The last argument marks the text as complete, so an element left open counts as an error.
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  if (!ok) {
    error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
            std::to_string(XML_GetCurrentLineNumber(parser));
  }
  XML_ParserFree(parser);
  events = std::move(st.events);
  return ok;
}

// Well-formed documents of many shapes, limited to what a conforming parser and the scanner
// must agree on: no DTD internal subset, no CDATA holding ">", no literal tab or line break in a
// value (a conforming parser normalises those to blanks).
class DocumentGenerator {
 public:
  // One seed gives the same document on every run with the same standard library, so a failure can
  // be repeated from the seed in its message.
  explicit DocumentGenerator(uint32_t seed) : rng(seed) {}

  std::string document() {
    std::string d;
    if (chance(0.2)) d += "\xEF\xBB\xBF";
    // XML allows the declaration only at the very start, after an optional byte order mark, so it
    // comes before any comment or blank.
    if (chance(0.7)) d += pick({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version='1.0'?>",
                                "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>"});
    d += misc();
    if (chance(0.3)) d += "<!DOCTYPE " + name() + (chance(0.5) ? " SYSTEM \"x.dtd\">" : ">");
    d += misc();
    element(d, 0);
    d += misc();
    return d;
  }

 private:
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
  // Both ends are included: upTo(9) has ten outcomes, which is why pick takes one off the item
  // count.
  int upTo(int n) { return std::uniform_int_distribution<int>(0, n)(rng); }
  const char* pick(std::initializer_list<const char*> items) { return items.begin()[upTo(int(items.size()) - 1)]; }

  // Pass 1 where XML demands a blank, as before an attribute, and 0 where it is optional; up to
  // two more pieces follow.
  std::string blanks(int min) {
    std::string s(static_cast<size_t>(min), ' ');
    for (int i = upTo(2); i > 0; --i) s += pick({" ", "\t", "\n", "\r\n"});
    return s;
  }

  std::string name() {
    // The first piece must be able to start a name; digits, "-" and "." are only appended later.
    // The literal is split before "che" because the hex escape would otherwise swallow the c.
    std::string n = pick({"a", "v", "Slice", "Param", "InputRect", "x", "ns:tag", "_u", "Fl\xC3\xA4" "che", "\xE5\xB1\x8F"});
    for (int i = upTo(3); i > 0; --i) n += pick({"a", "Z", "0", "-", ".", "_", "9", "\xC3\xA9"});
    return n;
  }

  std::string charReference() {
    // The points lie on both sides of each change in UTF-8 length, such as 0x7F and 0x80 or 0x7FF
    // and 0x800. Surrogates, between 0xD7FF and 0xE000, are left out because XML forbids them. Tab
    // and line breaks may appear here, since a parser keeps them when they are written as
    // references.
    static const uint32_t points[] = {0x9, 0xA, 0xD, 0x20, 0x26, 0x3C, 0x22, 0x27, 0x41, 0x7F, 0x80, 0xE4, 0x7FF,
                                      0x800, 0x2192, 0xD7FF, 0xE000, 0xFFFD, 0x10000, 0x1F600, 0x10FFFF};
    const uint32_t cp = points[upTo(int(std::size(points)) - 1)];
    char buf[24];
    // 0x41 comes out as &#65;, &#x41; or &#x000041;.
    if (chance(0.5)) {
      std::snprintf(buf, sizeof buf, "&#%u;", cp);
    } else {
      std::snprintf(buf, sizeof buf, chance(0.5) ? "&#x%X;" : "&#x%06x;", cp);
    }
    return buf;
  }

  // Inserts only the quote that does not enclose the value, and never a bare "<" or "&", which
  // would be malformed. A ">", "/" or "-->" is legal here and must not end the tag for the
  // scanner.
  std::string value(char quote) {
    std::string v;
    for (int i = upTo(12); i > 0; --i) {
      switch (upTo(9)) {
        case 0: v += pick({"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}); break;
        case 1: v += charReference(); break;
        case 2: v += quote == '"' ? "'" : "\""; break;
        case 3: v += pick({"/", ">", "=", "?", "!", "-->", "]]>", ";", "#"}); break;
        case 4: v += pick({"1920.5", "-0.25", "1e3", "0"}); break;
        case 5: v += "\xC3\xA4\xE2\x86\x92\xF0\x9F\x98\x80"; break;
        case 6: v += " "; break;
        default: v += pick({"Name", "value", "x", "Enabled", "abc"}); break;
      }
    }
    return v;
  }

  std::string text() {
    std::string t;
    for (int i = upTo(4); i > 0; --i) {
      t += pick({"text", " ", "\n  ", "&amp;", "&lt;b/&gt;", ">", "\r\n", "\xC3\xA4", "&#x41;", "'\""});
    }
    return t;
  }

  std::string misc() {
    std::string m;
    for (int i = upTo(2); i > 0; --i) {
      switch (upTo(3)) {
        // No piece contains "--" or ends in "-", as XML forbids both inside a comment.
        case 0: m += "<!--" + std::string(pick({"", " <a x='1'/> ", " - > ", "<!- ", " ]]> ", "?>"})) + "-->"; break;
        case 1: m += "<?" + std::string(pick({"pi", "target", "x-y"})) + pick({"", " data", " <a/> > ?", " ?"}) + "?>"; break;
        default: m += blanks(0); break;
      }
    }
    return m;
  }

  void element(std::string& d, int depth) {
    const std::string n = name();
    d += "<" + n;
    std::vector<std::string> used;
    // One tag in ten may get up to 40 attributes, which takes some past the scanner's limit.
    for (int i = upTo(chance(0.1) ? 40 : 4); i > 0; --i) {
      std::string an = name();
      an += std::to_string(used.size());  // attribute names are unique in well-formed XML
      used.push_back(an);
      const char quote = chance(0.5) ? '"' : '\'';
      d += blanks(1) + an + (chance(0.3) ? blanks(0) + "=" + blanks(0) : std::string("=")) + quote + value(quote) + quote;
    }
    if (chance(0.2)) d += blanks(0);
    // An element at depth 13 always closes itself, which bounds the recursion.
    if (depth > 12 || chance(0.25)) {
      d += "/>";
      return;
    }
    d += ">";
    for (int i = upTo(depth < 3 ? 5 : 3); i > 0; --i) {
      switch (upTo(5)) {
        case 0: d += text(); break;
        case 1: d += misc(); break;
        case 2: d += "<![CDATA[" + std::string(pick({"", "a < b", "<c/>", "]] ]", "&amp;"})) + "]]>"; break;
        default: element(d, depth + 1); break;
      }
    }
    d += "</" + n + (chance(0.2) ? blanks(0) : "") + ">";
  }

  std::mt19937 rng;
};

TEST(XmlTagScannerAgainstExpat, SameEventsOnWellFormedDocuments) {
  int compared = 0;
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    DocumentGenerator gen(seed);
    const std::string doc = gen.document();
    // Texts under the scanner's minimum size are skipped; the count checked after the loop makes
    // sure that few are.
    if (doc.size() < XmlTagScanner::minTextSize) continue;
    Events expected;
    std::string error;
    // Expat judges the document first, so a mistake in the generator is not blamed on the scanner.
    ASSERT_TRUE(parseWithExpat(doc, expected, error)) << "generated document not well-formed (" << error
                                                      << "), seed " << seed << ":\n" << doc;
    XmlTagScanner scanner;
    Recorder ours;
    ASSERT_TRUE(scanner.scan(doc, ours)) << "seed " << seed;
    ASSERT_EQ(ours.events, expected) << "seed " << seed << ":\n" << doc;
    ++compared;
  }
  EXPECT_GT(compared, 2900);
}

}  // namespace
