/*
 * Runs small XML texts through the tag scanner and short strings through the entity decoder, and
 * compares the results with ones written by hand. For most scanner tests the text goes to scan,
 * which runs a new XmlTagScanner with a Trace as its consumer; the callbacks build one string, and
 * that string is compared. The tests of reuse, the search count and the nesting limit create the
 * scanner themselves. decodeEntities takes a string and gives one back, so it needs no helper.
 */
#include <gtest/gtest.h>

#include <string>

#include "slices/xml_scanner.h"

namespace {

// Writes the events as text: "<name@depth^parent a=v>" for a start tag, the same ending in "/>"
// for an empty-element tag, "</@depth>" for an end.
class Trace final : public XmlConsumer {
 public:
  // Grows with each callback and is not cleared, so one Trace serves one scan; a second scan would
  // append to the first one's events.
  std::string text;
  // Copies what it needs during the call and keeps no view of tag or parent, because the scanner
  // reuses its decode buffers for later tags.
  void start(const XmlTag& tag, int depth, std::string_view parent) override {
    text += "<";
    text += tag.name;
    text += "@" + std::to_string(depth) + "^";
    text += parent;
    for (size_t i = 0; i < tag.attributeCount; ++i) {
      text += " ";
      text += tag.attributes[i].name;
      text += "=";
      text += tag.attributes[i].value;
    }
    // An empty-element tag gets an end callback as well, so this slash alone tells it from a start
    // tag followed at once by its end tag.
    text += tag.kind == XmlTagKind::emptyElement ? "/>" : ">";
  }
  void end(int depth) override { text += "</@" + std::to_string(depth) + ">"; }
};

struct ScanResult {
  bool ok;
  std::string trace;
};

// A new scanner per call, so no depth or buffer carries over between cases. The text is passed on
// unpadded, which lets a test try a length below the minimum.
ScanResult scan(const std::string& text) {
  XmlTagScanner scanner;
  Trace trace;
  const bool ok = scanner.scan(text, trace);
  return {ok, trace.text};
}

// Leading bytes are character data, so padding in front brings a short case to the minimum
// size without changing what it says.
std::string padded(const std::string& s) {
  // Fills up to exactly 16 bytes: a text of 4 bytes gets 12 blanks in front. Blanks at the back
  // would spoil the cases whose text must end in the middle of a tag.
  return s.size() >= 16 ? s : std::string(16 - s.size(), ' ') + s;
}

// Comparing the whole event string makes a missing, extra or misplaced callback fail like a wrong
// value. Every row expects true from the scan, even where the text breaks off: the unfinished tag
// is dropped without a callback.
TEST(XmlTagScanner, Cases) {
  struct Case {
    const char* what;
    std::string text;
    std::string trace;
  };
  const Case cases[] = {
      {"nesting, depths and parents", "<a><b><c/></b><d></d></a>",
       "<a@0^a><b@1^a><c@2^b/></@2></@1><d@1^a></@1></@0>"},
      {"several top-level elements are their own parents", "<a/><b></b>", "<a@0^a/></@0><b@0^b></@0>"},
      {"bytes before the first tag are skipped", "\xEF\xBB\xBFtext <a/>", "<a@0^a/></@0>"},
      {"repeated attribute names both delivered in order", "<t a=\"1\" a=\"2\"/>", "<t@0^t a=1 a=2/></@0>"},
      {"no blank needed between attributes", "<t a=\"1\"b='2'/>", "<t@0^t a=1 b=2/></@0>"},
      {"blanks and control bytes around = and between attributes",
       "<t\n\ta \r= \n'1'\x01 b\t=\"2\"\n/>", "<t@0^t a=1 b=2/></@0>"},
      {"the other quote mark is plain text in a value", "<t a='say \"hi\"' b=\"it's\"/>",
       "<t@0^t a=say \"hi\" b=it's/></@0>"},
      {"a bare name before a quoted attribute is dropped", "<t flag b=\"2\"/>", "<t@0^t b=2/></@0>"},
      {"an unquoted value and the name it turns into are dropped", "<t a=b c=\"d\"/>",
       "<t@0^t c=d/></@0>"},
      {"a slash in a quoted value changes nothing", "<t a=\"x/y\"></t>", "<t@0^t a=x/y></@0>"},
      {"a slash in an unquoted value closes the tag", "<t a=x/y><u/>", "<t@0^t/></@0><u@0^u/></@0>"},
      {"a slash anywhere in a start tag closes it", "<t / a=\"1\"><u/>", "<t@0^t a=1/></@0><u@0^u/></@0>"},
      {"entity references decoded in values, not in names", "<t&amp;a a&amp;=\"&lt;&#x41;&gt;\"/>",
       "<t&amp;a@0^t&amp;a a&amp;=<A>/></@0>"},
      {"an end tag ends whatever is open", "<a><b></a></b>", "<a@0^a><b@1^a></@1></@0>"},
      {"an end tag with nothing open is ignored", "</x><a/></y>", "<a@0^a/></@0>"},
      {"attributes and a slash in an end tag change nothing", "<a></a x=\"1\"/><b/>",
       "<a@0^a></@0><b@0^b/></@0>"},
      {"declaration skipped", "<?xml version=\"1.0\"?><a/>", "<a@0^a/></@0>"},
      {"the question mark after < may close the instruction", "<?><a/>", "<a@0^a/></@0>"},
      {"an instruction holding > ends at ?>", "<?pi a > b ?><a/>", "<a@0^a/></@0>"},
      {"a comment hides a complete tag", "<!-- <b/> --><a/>", "<a@0^a/></@0>"},
      {"a comment ends at the first --> after its opening", "<!--><b/>--><a/>", "<a@0^a/></@0>"},
      {"comment of dashes", "<!------><a/>", "<a@0^a/></@0>"},
      {"a comment does not end at -- >", "<!-- -- ><b/> --><a/>", "<a@0^a/></@0>"},
      {"an instruction does not end at ? >", "<?pi ? ><b/> ?><a/>", "<a@0^a/></@0>"},
      {"document type declaration skipped", "<!DOCTYPE a><a/>", "<a@0^a/></@0>"},
      {"CDATA ends at its first >, the rest is character data", "<a><![CDATA[ x > y ]]></a>",
       "<a@0^a></@0>"},
      {"a tag after the > in CDATA is read", "<a><![CDATA[ x > <b/> ]]></a>",
       "<a@0^a><b@1^a/></@1></@0>"},
      {"text ending in a tag name drops the tag", "<a><b", "<a@0^a>"},
      {"text ending right after a tag name drops the tag", "<a></a", "<a@0^a>"},
      {"text ending inside an attribute name drops the tag", "<a><b x", "<a@0^a>"},
      {"text ending before the = drops the tag", "<a><b x ", "<a@0^a>"},
      {"text ending after the = drops the tag", "<a><b x=", "<a@0^a>"},
      {"unterminated value drops the tag", "<a><b x=\"1/><c/>", "<a@0^a>"},
      {"text ending before > drops the tag", "<a><b x=\"1\" /", "<a@0^a>"},
      {"unterminated comment ends the scan", "<a><!-- <b/>", "<a@0^a>"},
      {"unterminated declaration ends the scan", "<a><!DOCTYPE <b/", "<a@0^a>"},
      {"unterminated instruction ends the scan", "<a><?pi <b/>", "<a@0^a>"},
      {"a < as last byte ends the scan", "<a/>         <", "<a@0^a/></@0>"},
      {"an unnamed tag is still a tag", "<><a/></>", "<@0^><a@1^/></@1></@0>"},
      {"a name ends at a control byte", "<a\x02x=\"1\">", "<a@0^a x=1>"},
  };
  for (const Case& c : cases) {
    const ScanResult r = scan(padded(c.text));
    EXPECT_TRUE(r.ok) << c.what;
    EXPECT_EQ(r.trace, c.trace) << c.what;
  }
}

// Counts searches instead of taking the time, so a slow machine changes nothing. A megabyte of
// filler costs one search, and a stray > inside the comment costs one more. The counts are exact,
// not upper limits.
TEST(XmlTagScanner, LongCommentsAndInstructionsEndInAFewSearches) {
  // Filled with the bytes their end marker begins with: a search that started again at each of
  // them would cost a call per byte (seconds for the largest file the watcher reads).
  const std::string dashes(1u << 20, '-');
  const std::string marks(1u << 20, '?');
  struct Case {
    const char* what;
    std::string text;
    size_t searches;
  };
  const Case cases[] = {
      {"a comment of dashes", "<a><!--" + dashes + "--><b/></a>", 1},
      {"a comment of dashes holding a >", "<a><!--" + dashes + " > " + dashes + "--><b/></a>", 2},
      {"an instruction of question marks", "<a><?" + marks + "?><b/></a>", 1},
  };
  for (const Case& c : cases) {
    XmlTagScanner scanner;
    Trace trace;
    EXPECT_TRUE(scanner.scan(c.text, trace)) << c.what;
    EXPECT_EQ(trace.text, "<a@0^a><b@1^a/></@1></@0>") << c.what;
    EXPECT_EQ(scanner.markerSearchCount(), c.searches) << c.what;
  }
}

// Calls scan without padded, since the length is the point: the brackets and slash take 3 bytes,
// so 12 letters make 15 and 13 make 16. The shorter tag is complete, yet nothing is delivered.
TEST(XmlTagScanner, SixteenBytesIsTheMinimum) {
  const ScanResult fifteen = scan("<abcdefghijkl/>");
  EXPECT_FALSE(fifteen.ok);
  EXPECT_EQ(fifteen.trace, "");
  const ScanResult sixteen = scan("<abcdefghijklm/>");
  EXPECT_TRUE(sixteen.ok);
  EXPECT_EQ(sixteen.trace, "<abcdefghijklm@0^abcdefghijklm/></@0>");
}

TEST(XmlTagScanner, KeepsTheFirst32Attributes) {
  std::string text = "<t";
  std::string expected = "<t@0^t";
  for (int i = 0; i < 40; ++i) {
    // Written as a character reference, so the kept values have to be decoded too: for i = 31 the
    // number is 48 + 1 = 49, the digit 1, and the trace ends in a31=1.
    text += " a" + std::to_string(i) + "=\"&#" + std::to_string(48 + i % 10) + ";\"";
    if (i < 32) expected += " a" + std::to_string(i) + "=" + std::string(1, char('0' + i % 10));
  }
  text += "/>";
  expected += "/></@0>";
  EXPECT_EQ(scan(text).trace, expected);
}

TEST(XmlTagScanner, DecodedValuesDoNotLeakIntoTheNextTag) {
  // The decode buffers are reused: a plain value after a decoded one must not see its bytes.
  const ScanResult r = scan("<a x=\"&lt;&lt;&lt;long\" y=\"&amp;\"/><b x=\"&gt;\" y=\"plain\"/>");
  // The first x decodes to seven bytes and the second to one, so bytes left over from the longer
  // value would show up behind it.
  EXPECT_EQ(r.trace, "<a@0^a x=<<<long y=&/></@0><b@0^b x=> y=plain/></@0>");
}

// Closes from the inside out: depth 2 gives e0, e1, innermost, then the ends of e1 and e0. With
// depth 0 the result is innermost alone.
std::string nested(int depth, const std::string& innermost) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<e" + std::to_string(i) + ">";
  text += innermost;
  for (int i = depth - 1; i >= 0; --i) text += "</e" + std::to_string(i) + ">";
  return text;
}

// The limit is on elements open at once, at depths 0 to 64, not on tags. An empty-element tag at
// depth 65 passes because it does not stay open, and closing an element frees its place: the last
// row has 64 + 3 = 67 starts.
TEST(XmlTagScanner, SixtyFiveOpenElementsAtMost) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    int starts;
  };
  const Case cases[] = {
      {"65 nested start tags", nested(65, ""), true, 65},
      {"an empty-element tag inside 65 open elements", nested(65, "<leaf/>"), true, 66},
      {"a 66th nested start tag", nested(65, "<deep></deep>"), false, 66},
      {"65 open again after closing one", nested(64, "<x></x><y><z/></y>"), true, 67},
  };
  for (const Case& c : cases) {
    XmlTagScanner scanner;
    struct Counter final : XmlConsumer {
      int starts = 0;
      int ends = 0;
      void start(const XmlTag&, int, std::string_view) override { ++starts; }
      void end(int) override { ++ends; }
    } counter;
    EXPECT_EQ(scanner.scan(c.text, counter), c.ok) << c.what;
    // The failing start tag is still delivered; nothing after it is.
    EXPECT_EQ(counter.starts, c.starts) << c.what;
    // In the failing row the end tags all come after the start tag that breaks the limit, so a
    // single end would mean the scan had gone on.
    if (!c.ok) {
      EXPECT_EQ(counter.ends, 0) << c.what;
    }
  }
}

// The first scan breaks off with 65 elements open; the second must still begin at depth 0, with a
// as its own parent.
TEST(XmlTagScanner, ScannerCanBeReused) {
  XmlTagScanner scanner;
  Trace first;
  Trace second;
  EXPECT_FALSE(scanner.scan(nested(66, ""), first));
  EXPECT_TRUE(scanner.scan(padded("<a x=\"&amp;\"></a>"), second));
  EXPECT_EQ(second.text, "<a@0^a x=&></@0>");
}

// A reference needs its ; after at most ten bytes, otherwise the & is plain text. The first &
// claims the ; even if another & lies between: &&amp; stays as it is, where starting at the second
// & would give &&. An unknown name stays as written, but a number beyond the code points vanishes.
TEST(DecodeEntities, Cases) {
  struct Case {
    const char* what;
    std::string raw;
    // A std::string, because some results are a single zero byte, which a plain literal would turn
    // into an empty text.
    std::string decoded;
  };
  const Case cases[] = {
      {"plain text", "plain text", "plain text"},
      {"hex and decimal references then amp", "&#x41;&#66;&amp;", "AB&"},
      {"the five named references", "&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
      {"named references are case-sensitive", "&AMP;&Lt;", "&AMP;&Lt;"},
      {"unknown named reference stays", "x&nbsp;y", "x&nbsp;y"},
      {"empty reference stays", "&;", "&;"},
      {"lone # stays", "&#;", "&#;"},
      {"an & without ; is a plain byte", "a & b &amp", "a & b &amp"},
      {"a reference body may hold an &", "&&amp;", "&&amp;"},
      {"hex letters in either case", "&#X4a;&#x4A;", "JJ"},
      {"decimal without digits gives a zero byte", "&#a;", std::string(1, '\0')},
      {"hex without digits gives a zero byte", "&#x;", std::string(1, '\0')},
      {"decimal reading stops at the first non-digit", "&#65a;", "A"},
      {"decimal is not hex", "&#0x41;", std::string(1, '\0')},
      {"hex takes a 0x prefix", "&#x0x41;", "A"},
      {"leading blanks and a plus sign", "&# +66;", "B"},
      {"minus zero is zero", "&#-0;", std::string(1, '\0')},
      {"a negative value wraps beyond the code points", "&#-65;", ""},
      {"largest one-byte", "&#x7F;", "\x7F"},
      {"smallest two-byte", "&#x80;", "\xC2\x80"},
      {"largest two-byte", "&#x7FF;", "\xDF\xBF"},
      {"smallest three-byte", "&#x800;", "\xE0\xA0\x80"},
      {"surrogates encoded like any code point", "&#xD800;", "\xED\xA0\x80"},
      {"smallest four-byte", "&#x10000;", "\xF0\x90\x80\x80"},
      {"largest code point", "&#1114111;", "\xF4\x8F\xBF\xBF"},
      {"beyond the code points gives nothing", "a&#x110000;b", "ab"},
      {"ten-byte body is the longest reference", "&#000000065;", "A"},
      {"eleven-byte body is plain text", "&#0000000065;", "&#0000000065;"},
      {"eleven letters put the ; out of reach", "&abcdefghijk;&lt;", "&abcdefghijk;<"},
      {"the first & takes the ; in its window", "&a&lt;x&#65;", "&a&lt;xA"},
      {"non-ASCII bytes copied", "Fl\xC3\xA4" "che &amp; Decke", "Fl\xC3\xA4" "che & Decke"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeEntities(c.raw), c.decoded) << c.what;
  }
}

}  // namespace
