/*
 * Walks a text once from "<" to "<" and reports its tags to a consumer, keeping the names of open
 * elements on a fixed stack. scan skips comments, processing instructions and declarations; for
 * other tags it reads the name and attributes before calling start, and calls end when an element
 * closes. Names are views into the text, and so is a value unless it holds an "&", when it is
 * decoded into the buffer of its attribute slot. Text that breaks off inside a tag ends the scan
 * with true.
 */
#include "slices/xml_scanner.h"

#include <cstring>

#include "slices/number_text.h"

namespace {

// Byte classes: bit 1 ends a tag name, bit 2 ends an attribute name.
constexpr uint8_t endsTagName = 1;
constexpr uint8_t endsAttributeName = 2;

struct ByteClasses {
  uint8_t of[256] = {};
  constexpr ByteClasses() {
    for (int c = 0; c <= 0x20; ++c) of[c] = endsTagName | endsAttributeName;
    of[static_cast<unsigned char>('/')] = endsTagName | endsAttributeName;
    of[static_cast<unsigned char>('>')] = endsTagName | endsAttributeName;
    // A tag name may hold "=": "<a=b>" has the name "a=b".
    of[static_cast<unsigned char>('=')] = endsAttributeName;
  }
};
constexpr ByteClasses byteClasses;

// Control characters count as blanks too. The cast keeps bytes from 0x80 up from comparing as
// negative, and so as blank, where char is signed.
bool isBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

const char* skipUntil(const char* p, const char* e, uint8_t cls) {
  while (p < e && !(byteClasses.of[static_cast<unsigned char>(*p)] & cls)) ++p;
  return p;
}

const char* skipBlanks(const char* p, const char* e) {
  while (p < e && isBlank(*p)) ++p;
  return p;
}

const char* findByte(const char* p, const char* e, char c) {
  if (p >= e) return nullptr;
  return static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(e - p)));
}

// First occurrence of a marker ending in ">" ("?>", "-->") that begins at or after p, or null.
// Searched for by its ">" with a look back, so that a run of the marker's other bytes (a comment
// of dashes) costs no more than any other text. Counts the forward searches in `searches`.
const char* findMarker(const char* p, const char* e, std::string_view marker, size_t& searches) {
  const auto back = static_cast<ptrdiff_t>(marker.size()) - 1;
  if (e - p <= back) return nullptr;
  // Starting `back` bytes in keeps the look back from reaching before p. For "-->" back is 2, so
  // in "<!-->" the ">" cannot borrow the dashes that opened the comment.
  for (const char* q = p + back; q < e;) {
    ++searches;
    const char* gt = findByte(q, e, '>');
    if (!gt) return nullptr;
    if (std::memcmp(gt - back, marker.data(), static_cast<size_t>(back)) == 0) return gt - back;
    q = gt + 1;
  }
  return nullptr;
}

void appendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // For 0xE9 the bytes are 0xC3 and 0xA9: 0xE9 >> 6 is 3, and 0xE9 & 0x3F is 0x29.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Appends what one reference body (the bytes between "&" and ";") stands for.
void appendReference(std::string_view body, std::string& out) {
  if (body == "amp") {
    out.push_back('&');
  } else if (body == "lt") {
    out.push_back('<');
  } else if (body == "gt") {
    out.push_back('>');
  } else if (body == "quot") {
    out.push_back('"');
  } else if (body == "apos") {
    out.push_back('\'');
  } else if (body.size() >= 2 && body[0] == '#') {
    const bool hex = body[1] == 'x' || body[1] == 'X';
    appendUtf8(readUnsignedNumber(body.substr(hex ? 2 : 1), hex ? 16 : 10), out);
  } else {
    out.push_back('&');
    out.append(body);
    out.push_back(';');
  }
}

}  // namespace

void appendDecodedEntities(std::string_view raw, std::string& out) {
  // A reference body has at most 10 bytes: the ";" lies within the 12 bytes from the "&".
  constexpr ptrdiff_t window = 12;
  const char* p = raw.data();
  const char* const e = p + raw.size();
  while (p < e) {
    const char* amp = findByte(p, e, '&');
    if (!amp) {
      out.append(p, static_cast<size_t>(e - p));
      return;
    }
    out.append(p, static_cast<size_t>(amp - p));
    // With "&" at byte 0 the search covers bytes 1 to 11, so the longest body fills bytes 1 to 10,
    // as "#x0010FFFF" does.
    const char* semicolon = findByte(amp + 1, e - amp > window ? amp + window : e, ';');
    if (!semicolon) {
      out.push_back('&');
      // Only the "&" is consumed, so a reference further on is still found.
      p = amp + 1;
      continue;
    }
    appendReference(std::string_view(amp + 1, static_cast<size_t>(semicolon - amp - 1)), out);
    p = semicolon + 1;
  }
}

std::string decodeEntities(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  appendDecodedEntities(raw, out);
  return out;
}

// For "<a x="1"><b/></a>" the consumer gets start of a at depth 0 with parent a, start of b at
// depth 1 with parent a, then end(1) and end(0).
bool XmlTagScanner::scan(std::string_view text, XmlConsumer& consumer) {
  if (text.size() < minTextSize) return false;
  const char* p = text.data();
  const char* const e = p + text.size();
  size_t open = 0;
  markerSearches = 0;

  for (;;) {
    const char* lt = findByte(p, e, '<');
    if (!lt || e - lt < 2) return true;
    const char after = lt[1];

    if (after == '?') {
      // The "?" right after "<" may be the one that closes it.
      const char* close = findMarker(lt + 1, e, "?>", markerSearches);
      if (!close) return true;
      p = close + 2;
      continue;
    }
    if (after == '!') {
      if (e - lt >= 4 && lt[2] == '-' && lt[3] == '-') {
        const char* close = findMarker(lt + 4, e, "-->", markerSearches);
        if (!close) return true;
        p = close + 3;
      } else {
        // Declarations and CDATA end at their first ">"; the rest is character data.
        const char* close = findByte(lt + 2, e, '>');
        if (!close) return true;
        p = close + 1;
      }
      continue;
    }

    const bool isEnd = after == '/';
    const char* name = lt + (isEnd ? 2 : 1);
    const char* q = skipUntil(name, e, endsTagName);
    if (q >= e) return true;
    const std::string_view tagName(name, static_cast<size_t>(q - name));

    size_t count = 0;
    bool closed = false;
    for (;;) {
      if (q >= e) return true;
      const char c = *q;
      if (isBlank(c)) {
        ++q;
        continue;
      }
      if (c == '>') break;
      if (c == '/') {
        closed = true;
        ++q;
        continue;
      }
      const char* attrName = q;
      // Each round moves q on, so the loop cannot stall: a stray "=" gives an empty name here, but
      // is itself consumed below as the separator.
      q = skipUntil(q, e, endsAttributeName);
      const std::string_view attributeName(attrName, static_cast<size_t>(q - attrName));
      q = skipBlanks(q, e);
      if (q >= e) return true;
      if (*q != '=') continue;  // dropped; the byte that broke the pattern is read again
      q = skipBlanks(q + 1, e);
      if (q >= e) return true;
      const char quote = *q;
      // An unquoted value is dropped with its name: in x=1 the 1 is read next as a name that has
      // no "=".
      if (quote != '"' && quote != '\'') continue;
      const char* value = q + 1;
      const char* valueEnd = findByte(value, e, quote);
      if (!valueEnd) return true;
      q = valueEnd + 1;
      // Attributes of end tags and those past the limit are still read to their closing quote, so
      // a ">" inside the quotes does not end the tag.
      if (isEnd || count == maxAttributes) continue;
      const std::string_view rawValue(value, static_cast<size_t>(valueEnd - value));
      XmlAttribute& a = attributes[count];
      a.name = attributeName;
      const char* amp = findByte(value, valueEnd, '&');
      if (!amp) {
        a.value = rawValue;  // nothing to decode: the text itself
      } else {
        // One buffer per slot: a shared one would overwrite the earlier values of this tag before
        // the consumer sees them.
        std::string& buffer = decoded[count];
        buffer.assign(value, static_cast<size_t>(amp - value));
        appendDecodedEntities(std::string_view(amp, static_cast<size_t>(valueEnd - amp)), buffer);
        a.value = buffer;
      }
      ++count;
    }
    p = q + 1;

    if (isEnd) {
      // An end tag closes the innermost element without comparing names; with nothing open it is
      // ignored.
      if (open > 0) {
        --open;
        consumer.end(static_cast<int>(open));
      }
      continue;
    }
    XmlTag tag;
    tag.kind = closed ? XmlTagKind::emptyElement : XmlTagKind::start;
    tag.name = tagName;
    tag.attributes = attributes.data();
    tag.attributeCount = count;
    consumer.start(tag, static_cast<int>(open), open > 0 ? openElements[open - 1] : tagName);
    if (closed) {
      consumer.end(static_cast<int>(open));
    } else {
      // The consumer has already had start for this element, but gets no end for it or for those
      // still open.
      if (open == maxOpenElements) return false;
      openElements[open++] = tagName;
    }
  }
}
