/*
 * Turns what a loaded plug-in declares about its parameters into a table, then uses that table to
 * check settings given as text and to print parameter listings. Catalogue::read has to succeed
 * first, since lookups, assignments and listings work from the params it fills. Catalogue::assign
 * finds a parameter by name, checks the text against its kind and range, and appends host-level
 * assignments, four of them for a colour. The two listings walk the same table group by group and
 * share the helpers that word ranges and defaults. Colours are packed as 0xRRGGBBAA here and
 * become hue, saturation, brightness and alpha at the host's side.
 */
#include "catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "host/plugin_host.h"
#include "console.h"
#include "slices/advanced_output.h"
#include "slices/files.h"

namespace preview {

namespace {

// The plug-in would take such a file without a word and draw the full frame: better said here.
bool isAdvancedOutputFile(const std::string& path) {
  // The parsed slices are thrown away: only whether both steps succeed counts. The read comes
  // first, so nothing is parsed when the file could not be read within the limit.
  std::string bytes;
  fx::SliceSet set;
  return fx::readWholeFile(path, fx::kPresetReadLimit, bytes) && fx::readAdvancedOutput(bytes, set);
}

// What each parameter does, for the listings. Keyed by host name, so a parameter the library
// declares without a note shows an empty cell, which the README test catches.
const std::map<std::string, std::string>& notes() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid. Keys have to match the host name exactly, capitals and spaces included.
  static const std::map<std::string, std::string> table = {
      {"Slices", "Where the shapes go: the slices of the Advanced Output layout, a regular grid, or one shape over the whole frame"},
      {"Screen", "Only the slices of this screen; screens count in the order the host lists them, DMX screens included (All: every screen)"},
      {"Slice From", "First slice taken, counted from 1 among the slices that pass the other tests (0 and 1: from the first)"},
      {"Slice To", "Last slice taken (0: no limit)"},
      {"Name Filter", "Only slices whose name contains one of these words; separate words with commas or semicolons; A to Z match in either case; empty: every slice"},
      {"Grid Columns", "Columns of the grid (Slices: Grid)"},
      {"Grid Rows", "Rows of the grid (Slices: Grid)"},
      {"Grid Gap", "Pixels between the grid cells and around them"},
      {"Preset File", "An Advanced Output file to take the slices from; empty: the layout the host is using"},
      {"Reload Slices", "Reads the slice file again at once (changes are picked up within a second anyway)"},
      {"Look", "Sets the corner, cell, line, inner-line and fan parameters and both colours at once; Custom changes nothing"},
      {"Corner Shape", "Profile of the cut corners"},
      {"Corners All", "Size of all four corners, as a share of half the cell's shorter side (on a polygon drawn as its Shape, of the largest cut each corner takes)"},
      {"Top Left", "This corner's size, times Corners All; below 0 it turns the profile (Curve Out becomes Curve In, the others Curve Out); boxes only, not polygons drawn as their Shape"},
      {"Top Right", "The same for the top right corner"},
      {"Bottom Left", "The same for the bottom left corner"},
      {"Bottom Right", "The same for the bottom right corner"},
      {"Columns", "Cells across each shape, each cut on its own; boxes only, not polygons drawn as their Shape"},
      {"Rows", "Cells down each shape; boxes only"},
      {"Cell Gap", "Pixels between the cells"},
      {"Inset", "Pixels taken off every side of the shape before it is divided into cells"},
      {"Thickness", "Outline width in pixels (0: no outline and no echo lines)"},
      {"Echo Lines", "Extra lines inside the outline"},
      {"Echo Gap", "Pixels between the outline and each echo line"},
      {"Inner Line", "Draws a second line inside each cell"},
      {"Inner Shape", "Corner profile of the inner line"},
      {"Inner Corners", "Corner size of the inner line"},
      {"Inner Inset", "Pixels between the outline and the inner line"},
      {"Inner Thickness", "Width of the inner line in pixels"},
      {"Spokes", "Spokes in each corner fan (0: no fans); boxes only, not polygons drawn as their Shape"},
      {"Spoke Length", "How far the spokes reach from the corner's edge towards its point, as a share of the corner"},
      {"Spoke Width", "Spoke width in pixels"},
      {"Spoke Rotation", "Turns the fans, in spoke spacings per second"},
      {"Color 1", "First line colour"},
      {"Color 2", "Second line colour, shown in the stripes"},
      {"Stripe Amount", "How much the stripes show (0: lines in Color 1 only)"},
      {"Stripe Direction", "Direction of the stripes in degrees"},
      {"Stripe Density", "Stripes per 1000 pixels"},
      {"Stripe Speed", "Stripe movement in periods per second (below 0: the other way)"},
      {"Stripe Width", "Share of each stripe period in Color 2"},
      {"Stripe Softness", "Softness of the stripe edges"},
      {"Fill", "Fills the shapes: not at all, with Fill Color, or with the stripe colours"},
      {"Fill Color", "Colour of the fill; its alpha counts too"},
      {"Fill Opacity", "Opacity of the fill"},
      {"Mask Source", "Shows the source picture only inside the shapes, transparent outside"},
      {"Corner Animation", "Depth of the corner oscillator (0: the corners stand still)"},
      {"Animation Speed", "Oscillator cycles per second while BPM Sync is Off"},
      {"Animation Spread", "Phase offset of the oscillator from shape to shape (a later place in Slice Order later) and cell to cell"},
      {"BPM Sync", "Locks the oscillator to the host's beat: one cycle every 4, 2, 1, 1/2 or 1/4 beats"},
      {"Glow", "Strength of the glow around the lines (0: none)"},
      {"Glow Size", "Glow radius in pixels"},
      {"Brightness", "Gain of the line colours"},
      {"FX Opacity", "Opacity of everything drawn over the background"},
      {"Frame Only", "Draws over transparent black instead of the source picture"},
      {"Source Mix", "Opacity of the source picture under the shapes"},
      {"Polygon Slices", "How slices that are not rectangles are drawn: as the upright box around them, or along their own outline (Shape: the convex corners, where it turns by 10 to 170 degrees, cut by Corner Shape at Corners All, no cut past the middle of an edge or reaching another edge; the single corners, cells and fans stay with boxes; an outline of more than 256 points is drawn as the box around it)"},
      {"Slice Order", "The order in which Stagger and Chase visit the shapes: the layout's own, by the shapes' centres across or down the output, outwards from the output's centre, or a fixed shuffle that changes only with the layout"},
      {"Stagger", "Spreads the shapes' clocks over one period in Slice Order: the corner animation, the stripes, the fans, the marquee and the draw of the last shape run almost a full period behind the first at 1 (0: all in step)"},
      {"Chase", "Lights a moving part of the shapes, one step at a time in Slice Order: one shape, two neighbours, every other shape, half of them, one at random (never twice in a row), one running to the last and back (Bounce), or one after another staying lit until all are (Build)"},
      {"Chase Step", "How long each step of the chase lasts, locked to the host's beat"},
      {"Chase Fade", "Part of a step over which the shapes the chase reaches fade in and those it leaves fade out (0: at once)"},
      {"Chase Dim", "Brightness of the shapes the chase leaves dark: everything the effect draws on them, the masked source included (0: nothing, 1: no chase)"},
      {"Marquee", "Light that travels along every outline: Off, evenly spaced Dashes, or Comets (a bright head with a tail fading behind it)"},
      {"Dash Count", "Dashes around each outline, a whole number so the pattern closes on itself"},
      {"Dash Length", "Lit share of each dash period (Comets: head and tail together)"},
      {"Marquee Speed", "Dash periods per second, clockwise (below 0: the other way)"},
      {"Marquee Sync", "Locks the marquee to the host's beat: one dash period every 4, 2, 1, 1/2 or 1/4 beats, in the direction of Marquee Speed"},
      {"Marquee Lines", "Which lines the marquee lights: the outline, the outline and its echoes, or all lines with the inner line"},
      {"Dash Softness", "Softness of the dash ends (0: sharp)"},
      {"Dash Offset", "Moves the whole dash pattern clockwise along the lines by that part of a dash period, to place the dashes by hand"},
      {"Resync", "The next bar's start becomes step 0 of every chase, Marquee Sync, BPM Sync and Draw Cycle clock, in every instance (to line a chase up with a musical phrase)"},
      {"Draw", "Lines that draw themselves from the middle of the top side: Draw On grows them until they close over (1 - Draw Hold) of each cycle, then holds them whole; Draw On and Off grows them over half of the rest, holds them for Draw Hold and erases them from where they began; By Amount draws Draw Amount of each line (for a fader or the host's automation). Fans, fill and masked source fade in as the lines close"},
      {"Draw Amount", "With By Amount: the part of each line drawn (0: none, 1: whole)"},
      {"Draw Cycle", "The length of one draw cycle, locked to the host's beat; Free runs at Draw Speed"},
      {"Draw Speed", "Draw cycles per second while Draw Cycle is Free"},
      {"Draw From", "One head running clockwise from the middle of the top side, or two heads running both ways from it and meeting on the far side"},
      {"Draw Hold", "Part of each cycle the closed lines stay whole"},
  };
  return table;
}

// Changes only the ASCII letters A to Z, whatever the locale. The bytes of other UTF-8 characters
// pass through untouched, so two names that differ in the case of an accented letter still count
// as different.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Drops spaces and control characters at both ends, so "  on " becomes "on" (a stops at 2, b at
// 4). Text that is all blanks gives an empty string. The bytes are compared as unsigned because
// with a signed char the bytes of a UTF-8 character would be negative and be cut off as blanks.
std::string trim(const std::string& text) {
  size_t a = 0;
  size_t b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= ' ') --b;
  return text.substr(a, b - a);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A whole text that is one finite number.
bool parseNumber(const std::string& text, double& value) {
  const std::string t = trim(text);
  // Without this test an empty text would pass as 0: strtod would read nothing and leave end at
  // the start, which is also the end of an empty string.
  if (t.empty()) return false;
  char* end = nullptr;
  value = std::strtod(t.c_str(), &end);
  // The number has to use up the whole text, so "1.5x" fails. The isfinite test turns away "nan"
  // and "inf", which strtod accepts, and also "1e999", which overflows to infinity. On failure
  // value may already have been overwritten, so callers use it only after a true result.
  return end == t.c_str() + t.size() && std::isfinite(value);
}

// The switch has no default case, so a compiler that warns about unhandled enumerators points here
// when a Kind is added. The "?" is reached only by a value outside the enumerators.
const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Number: return "number";
    case Kind::Whole: return "whole number";
    case Kind::OnOff: return "on/off";
    case Kind::Choice: return "choice";
    case Kind::Button: return "button";
    case Kind::Text: return "text";
    case Kind::File: return "file";
    case Kind::Colour: return "colour";
  }
  return "?";
}

// Puts the separator between items only: no items give an empty string, and one item comes back
// unchanged.
std::string joined(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

// Writes a packed colour in the form parseColour reads back to the same value. The alpha digits
// are left out when the colour is opaque: 0xFF8000FF gives "#FF8000", while 0xFF800080 gives
// "#FF800080".
std::string colourText(uint32_t rgba) {
  char text[16];
  if ((rgba & 0xffu) == 0xffu) {
    std::snprintf(text, sizeof text, "#%06X", rgba >> 8);
  } else {
    std::snprintf(text, sizeof text, "#%08X", rgba);
  }
  return text;
}

// Words the values a parameter accepts, for both listings. The limits are rounded by formatNumber,
// whereas assign compares with the unrounded ones. For a file the extensions are run together:
// "xml" and "txt" give "a .xml, .txt file".
std::string rangeText(const Parameter& p) {
  switch (p.kind) {
    case Kind::Number:
    case Kind::Whole: return formatNumber(p.minValue) + " to " + formatNumber(p.maxValue);
    case Kind::OnOff: return "on, off";
    case Kind::Choice: return joined(p.items, ", ");
    case Kind::Button: return "press";
    case Kind::Text: return "any text";
    case Kind::File:
      return p.extensions.empty() ? std::string("a file") : "a ." + joined(p.extensions, ", .") + " file";
    case Kind::Colour: return "#RRGGBB or #RRGGBBAA";
  }
  return std::string();
}

// Words the default the way a user would type it where the kind allows: on or off, the item's
// name, a hex colour. Buttons have no default to show, and an empty text is spelled out so that
// its column does not look forgotten.
std::string defaultText(const Parameter& p) {
  switch (p.kind) {
    case Kind::Number:
    case Kind::Whole: return formatNumber(p.defaultValue);
    case Kind::OnOff: return p.defaultValue > 0.5f ? "on" : "off";
    case Kind::Choice: {
      // The host hands over a choice's default as a float, so it is rounded to the nearest item
      // index: 2.0 names the third item. An index outside the list is shown as the plain number
      // instead of reading past the items.
      const long item = std::lround(p.defaultValue);
      return item >= 0 && static_cast<size_t>(item) < p.items.size() ? p.items[static_cast<size_t>(item)]
                                                                      : formatNumber(p.defaultValue);
    }
    case Kind::Button: return "-";
    case Kind::Text:
    case Kind::File: return p.defaultText.empty() ? std::string("(empty)") : quoted(p.defaultText);
    case Kind::Colour: return colourText(p.defaultColour);
  }
  return std::string();
}

// Looks the iterator up once and compares it with end, so a name without a note gives an empty
// string and adds nothing to the table.
std::string noteFor(const std::string& name) {
  const auto found = notes().find(name);
  return found == notes().end() ? std::string() : found->second;
}

// A bare bar would end the table cell early and shift the columns after it, so "a|b" is written as
// "a\|b".
std::string markdownCell(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string groupOf(const kshost::PluginHost& host, uint32_t index) {
  // The buffer starts zeroed and the plug-in is told it is one byte shorter than it is, so the
  // last byte stays zero and ends the string even when the group name fills all the space offered.
  char buffer[256] = {};
  ffgl::StringQuery query{index, buffer, sizeof buffer - 1};
  // A plug-in that does not answer the group query leaves the parameter without a group, and the
  // listings then put it under a heading of their own.
  if (host.callCode(ffgl::kGetParameterGroup, ffgl::mixedFromPointer(&query)) != ffgl::kSuccess) return std::string();
  return std::string(buffer);
}

// The answer comes back in the host interface's mixed value and is read as a float here. Text and
// file parameters answer the same query with a pointer, so read() asks for those defaults itself.
float defaultFloat(const kshost::PluginHost& host, uint32_t index) {
  return ffgl::floatFromMixed(host.call(ffgl::kGetParameterDefault, ffgl::mixedFromUInt(index)));
}

}  // namespace

// Gives four significant digits, so 0.333333 is shown as "0.3333" and 1920 as "1920". Negative
// zero, and only that, would print as "-0", and is turned into "0".
std::string formatNumber(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", static_cast<double>(value));
  return std::string(text) == "-0" ? std::string("0") : std::string(text);
}

// Takes six or eight hex digits in either case, with or without a leading "#", and ignores blanks
// around them. rgba is written only on success, so a caller's value survives a bad text.
bool parseColour(const std::string& text, uint32_t& rgba) {
  std::string t = trim(text);
  if (!t.empty() && t[0] == '#') t.erase(0, 1);
  if (t.size() != 6 && t.size() != 8) return false;
  uint32_t v = 0;
  for (char c : t) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * 16 + static_cast<uint32_t>(digit);
  }
  // Six digits carry no alpha, so they move up one byte and the colour becomes opaque: "#FF8000"
  // is read as 0xFF8000 and stored as 0xFF8000FF. Eight digits are already in the packed order.
  rgba = t.size() == 6 ? (v << 8) | 0xffu : v;
  return true;
}

// Converts a packed colour to four values from 0 to 1. #FF8000 has r = 1, g = 128/255 = 0.502 and
// b = 0, so the spread d is 1 and the hue is 0.502 / 6 = 0.0837, with saturation and brightness 1.
void colourToHsva(uint32_t rgba, float hsva[4]) {
  const double r = ((rgba >> 24) & 0xff) / 255.0;
  const double g = ((rgba >> 16) & 0xff) / 255.0;
  const double b = ((rgba >> 8) & 0xff) / 255.0;
  const double hi = std::max(r, std::max(g, b));
  const double lo = std::min(r, std::min(g, b));
  const double d = hi - lo;
  double h = 0.0;
  // A grey has no spread between its channels and would divide by zero below, so its hue stays 0.
  if (d > 0.0) {
    // The comparison with hi is exact because hi is a copy of one of the three values. The
    // strongest channel fixes the third of the colour circle, and the other two place the hue
    // within it.
    if (hi == r) {
      h = (g - b) / d;
    } else if (hi == g) {
      h = 2.0 + (b - r) / d;
    } else {
      h = 4.0 + (r - g) / d;
    }
    h /= 6.0;
    // The hue is negative when red is strongest and blue exceeds green. #FF0080 gives -0.502 / 6 =
    // -0.0837, which wraps to 0.9163.
    if (h < 0.0) h += 1.0;
  }
  hsva[0] = static_cast<float>(h);
  // Black has hi = 0, so its saturation is set to 0 instead of being divided by it.
  hsva[1] = static_cast<float>(hi > 0.0 ? d / hi : 0.0);
  hsva[2] = static_cast<float>(hi);
  hsva[3] = static_cast<float>((rgba & 0xff) / 255.0);
}

// The reverse of colourToHsva, used for the defaults the plug-in declares.
uint32_t hsvaToColour(const float hsva[4]) {
  // Only the fractional part of the hue counts, so a hue of 1 is the same red as 0. Times six, the
  // whole part k picks the sixth of the circle and f says how far into it the hue lies.
  const double h = (hsva[0] - std::floor(hsva[0])) * 6.0;
  const double s = hsva[1];
  const double v = hsva[2];
  const int k = static_cast<int>(std::floor(h));
  const double f = h - k;
  // In each sixth one channel stays at v and one at p, the lowest level, while the third moves
  // between them: t rises with f and q falls. Hue 0.0837 with s = v = 1 gives k = 0 and f = 0.502,
  // so t = 0.502 and the colour is (1, 0.502, 0).
  const double p = v * (1 - s);
  const double q = v * (1 - s * f);
  const double t = v * (1 - s * (1 - f));
  double rgb[3];
  switch (k) {
    case 0: rgb[0] = v; rgb[1] = t; rgb[2] = p; break;
    case 1: rgb[0] = q; rgb[1] = v; rgb[2] = p; break;
    case 2: rgb[0] = p; rgb[1] = v; rgb[2] = t; break;
    case 3: rgb[0] = p; rgb[1] = q; rgb[2] = v; break;
    case 4: rgb[0] = t; rgb[1] = p; rgb[2] = v; break;
    default: rgb[0] = v; rgb[1] = p; rgb[2] = q; break;
  }
  uint32_t out = 0;
  const double channels[4] = {rgb[0], rgb[1], rgb[2], hsva[3]};
  // Each channel is clamped to 0 to 1 first, so a value out of range cannot spill into its
  // neighbour's byte, and then rounded: 0.502 becomes 128. Red is shifted in first and so ends in
  // the top byte.
  for (double c : channels) out = (out << 8) | static_cast<uint32_t>(std::lround(std::min(std::max(c, 0.0), 1.0) * 255.0));
  return out;
}

// Refills params from the plug-in, in host order. A false result leaves only the parameters read
// before the trouble, so the table should not be used then. Pointers from find, require and
// byGroup point into params and do not outlive another read.
bool Catalogue::read(const kshost::PluginHost& host, std::string& error) {
  params.clear();
  const uint32_t count = host.parameterCount();
  if (count == 0) {
    error = "the plug-in declares no parameters";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    Parameter p;
    p.name = host.parameterName(i);
    p.group = groupOf(host, i);
    p.hostIndex = i;
    // The result of the range query is not checked: the record starts at 0 to 1, and that stands
    // if the plug-in does not change it.
    ffgl::RangeRecord range{i, 0.0f, 1.0f};
    host.callCode(ffgl::kGetRange, ffgl::mixedFromPointer(&range));
    const uint32_t type = host.parameterType(i);
    switch (type) {
      case ffgl::kParamStandard:
      case ffgl::kParamInteger:
        p.kind = type == ffgl::kParamStandard ? Kind::Number : Kind::Whole;
        p.minValue = range.min;
        p.maxValue = range.max;
        p.defaultValue = defaultFloat(host, i);
        break;
      case ffgl::kParamBoolean:
        p.kind = Kind::OnOff;
        p.defaultValue = defaultFloat(host, i);
        break;
      case ffgl::kParamEvent:
        p.kind = Kind::Button;
        break;
      case ffgl::kParamOption: {
        p.kind = Kind::Choice;
        p.defaultValue = defaultFloat(host, i);
        const uint32_t items = host.callCode(ffgl::kGetNumParameterElements, ffgl::mixedFromUInt(i));
        // A failure code is returned in place of the count, so it is ruled out before it can serve
        // as a loop limit.
        for (uint32_t j = 0; items != ffgl::FF_FAIL && j < items; ++j) {
          ffgl::ElementQuery query{i, j};
          const auto* name = static_cast<const char*>(
              host.call(ffgl::kGetParameterElementName, ffgl::mixedFromPointer(&query)).PointerValue);
          // A missing name still takes a place in the list, because an item's position is the
          // value that assign sends to the host.
          p.items.push_back(name ? name : "");
        }
        break;
      }
      case ffgl::kParamText:
      case ffgl::kParamFile: {
        p.kind = type == ffgl::kParamText ? Kind::Text : Kind::File;
        const auto* text = static_cast<const char*>(host.call(ffgl::kGetParameterDefault, ffgl::mixedFromUInt(i)).PointerValue);
        p.defaultText = text ? text : "";
        const uint32_t extensions = host.callCode(ffgl::kGetNumFileExtensions, ffgl::mixedFromUInt(i));
        for (uint32_t j = 0; extensions != ffgl::FF_FAIL && j < extensions; ++j) {
          ffgl::FileExtensionQuery query{i, j};
          const auto* ext = static_cast<const char*>(host.call(ffgl::kGetFileExtension, ffgl::mixedFromPointer(&query)).PointerValue);
          if (ext) p.extensions.push_back(ext);
        }
        break;
      }
      case ffgl::kParamHue: {
        // A colour is four host parameters in a row: hue, then its saturation, brightness and
        // alpha companions.
        p.kind = Kind::Colour;
        float hsva[4] = {defaultFloat(host, i), 0.0f, 0.0f, 1.0f};
        for (uint32_t c = 1; c < 4; ++c) {
          // The index is tested first, so no type is asked for beyond the last parameter. The
          // companions' types have to follow the hue's type by 1, 2 and 3, which also fixes their
          // order.
          if (i + c >= count || host.parameterType(i + c) != ffgl::kParamHue + c) {
            error = "the colour parameter \"" + p.name + "\" lacks its companions";
            return false;
          }
          ffgl::RangeRecord companion{i + c, 0.0f, 1.0f};
          host.callCode(ffgl::kGetRange, ffgl::mixedFromPointer(&companion));
          hsva[c] = defaultFloat(host, i + c);
        }
        p.defaultColour = hsvaToColour(hsva);
        // Skips the three companions; the loop's own step moves past the hue. A colour at host
        // index 10 covers 10 to 13, and reading goes on at 14. From here on positions in params
        // lag behind host indexes, which is why hostIndex is stored.
        i += 3;
        break;
      }
      default:
        // An unknown type ends the reading instead of being skipped, so a listing never leaves out
        // a parameter without saying so.
        error = "parameter " + std::to_string(i) + " (\"" + p.name + "\") has the unknown type " + std::to_string(type);
        return false;
    }
    params.push_back(p);
  }
  return true;
}

// An exact match wins over one that ignores case, so two names that differ only in case can both
// still be reached.
const Parameter* Catalogue::find(const std::string& name) const {
  for (const Parameter& p : params) {
    if (p.name == name) return &p;
  }
  const Parameter* found = nullptr;
  const std::string key = lower(name);
  for (const Parameter& p : params) {
    if (lower(p.name) != key) continue;
    // A second match makes the name ambiguous, and it is treated as not found rather than settled
    // by order.
    if (found) return nullptr;
    found = &p;
  }
  return found;
}

// For parameters the preview itself relies on: the same lookup as find, with an error ready to
// show. The error is left alone when the parameter exists.
const Parameter* Catalogue::require(const std::string& name, std::string& error) const {
  const Parameter* p = find(name);
  if (p == nullptr) error = "the plug-in has no parameter \"" + name + "\", which the preview needs";
  return p;
}

// Appends to out only once the value has passed its checks, so a failed call leaves the earlier
// assignments as they were. An ambiguous name gets the same error as an unknown one, with the full
// list of names.
bool Catalogue::assign(const std::string& name, const std::string& value, std::vector<Assignment>& out,
                       std::string& error) const {
  const Parameter* p = find(name);
  if (p == nullptr) {
    std::vector<std::string> names;
    for (const Parameter& q : params) names.push_back(q.name);
    error = "unknown parameter " + quoted(name) + "; the parameters are: " + joined(names, ", ");
    return false;
  }
  const std::string what = quoted(p->name);
  const std::string got = "; got " + quoted(value);
  Assignment a;
  a.hostIndex = p->hostIndex;
  double number = 0.0;
  switch (p->kind) {
    case Kind::Number:
      // Both limits are allowed values. The bounds are read only after parseNumber succeeds, when
      // number holds the parsed value.
      if (!parseNumber(value, number) || number < p->minValue || number > p->maxValue) {
        error = what + " takes a number from " + formatNumber(p->minValue) + " to " + formatNumber(p->maxValue) + got;
        return false;
      }
      a.value = static_cast<float>(number);
      break;
    case Kind::Whole:
      if (!parseNumber(value, number) || number != std::floor(number) || number < p->minValue || number > p->maxValue) {
        error = what + " takes a whole number from " + formatNumber(p->minValue) + " to " + formatNumber(p->maxValue) + got;
        return false;
      }
      a.value = static_cast<float>(number);
      break;
    case Kind::OnOff:
    // A button takes the same words as a switch: "on" sends 1, a press, and "off" sends 0.
    case Kind::Button: {
      const std::string v = lower(trim(value));
      if (v == "on" || v == "1" || v == "true" || v == "yes") {
        a.value = 1.0f;
      } else if (v == "off" || v == "0" || v == "false" || v == "no") {
        a.value = 0.0f;
      } else {
        error = what + " is on or off" + got;
        return false;
      }
      break;
    }
    case Kind::Choice: {
      const std::string v = trim(value);
      // An item is sought by exact name, then ignoring case, then as an index from 0. The names go
      // first so that an item called "2" is chosen by its name and not taken for the third one.
      // The item < 0 tests end the search at the first match.
      long item = -1;
      for (size_t j = 0; j < p->items.size() && item < 0; ++j) {
        if (p->items[j] == v) item = static_cast<long>(j);
      }
      for (size_t j = 0; j < p->items.size() && item < 0; ++j) {
        if (lower(p->items[j]) == lower(v)) item = static_cast<long>(j);
      }
      if (item < 0 && parseNumber(v, number) && number == std::floor(number) && number >= 0 &&
          number < static_cast<double>(p->items.size())) {
        item = static_cast<long>(number);
      }
      if (item < 0) {
        std::vector<std::string> listed;
        // The error shows each item's index beside its name, as either one is accepted.
        for (size_t j = 0; j < p->items.size(); ++j) listed.push_back(p->items[j] + " (" + std::to_string(j) + ")");
        error = what + " has no item " + quoted(value) + "; the items are: " + joined(listed, ", ");
        return false;
      }
      a.value = static_cast<float>(item);
      break;
    }
    case Kind::Text:
      a.isText = true;
      // Text is passed on exactly as given, blanks at the ends included, unlike the other kinds.
      a.text = value;
      break;
    case Kind::File:
      a.isText = true;
      a.text = trim(value);
      // An empty path skips both checks and is assigned as empty text. The test for existence
      // comes before the one for content, so a mistyped path gets its own message.
      if (!a.text.empty() && !tools::isFile(a.text)) {
        error = what + ": no such file " + quoted(a.text);
        return false;
      }
      if (!a.text.empty() && !isAdvancedOutputFile(a.text)) {
        error = what + ": " + quoted(a.text) + " is not an Advanced Output file (the host's Presets\\Advanced Output "
                "folder has them, and Preferences\\AdvancedOutput.xml is one)";
        return false;
      }
      break;
    case Kind::Colour: {
      uint32_t rgba = 0;
      if (!parseColour(value, rgba)) {
        error = what + " takes a colour as #RRGGBB or #RRGGBBAA" + got;
        return false;
      }
      float hsva[4];
      colourToHsva(rgba, hsva);
      // The host knows a colour only as four parameters, so it becomes four assignments on
      // consecutive indexes: a hue at 20 fills 20 to 23. The return below keeps the unused single
      // assignment from being appended as well.
      for (uint32_t c = 0; c < 4; ++c) {
        Assignment part;
        part.hostIndex = p->hostIndex + c;
        part.value = hsva[c];
        out.push_back(part);
      }
      return true;
    }
  }
  out.push_back(a);
  return true;
}

// The parameters gathered by group, groups in order of first appearance: a parameter added at the
// end for the host's sake is listed with its group, as a host shows it.
std::vector<const Parameter*> Catalogue::byGroup() const {
  std::vector<std::string> groups;
  for (const Parameter& p : params) {
    if (std::find(groups.begin(), groups.end(), p.group) == groups.end()) groups.push_back(p.group);
  }
  std::vector<const Parameter*> out;
  // Going through all the parameters once per group keeps their declared order inside it and makes
  // each group one unbroken run, which the listings need to print each heading once.
  for (const std::string& g : groups) {
    for (const Parameter& p : params) {
      if (p.group == g) out.push_back(&p);
    }
  }
  return out;
}

std::string Catalogue::listText() const {
  size_t nameWidth = 0;
  for (const Parameter& p : params) nameWidth = std::max(nameWidth, p.name.size());
  std::string out;
  // Starts as a value no real group name is expected to have, so that the first parameter gets a
  // heading even when its group is empty.
  std::string group = "\x01";
  char line[1024];
  for (const Parameter* q : byGroup()) {
    const Parameter& p = *q;
    if (p.group != group) {
      group = p.group;
      out += (out.empty() ? "" : "\n") + (group.empty() ? std::string("(no group)") : group) + "\n";
    }
    // Names are padded to the longest one, measured in bytes. The kind column is 12 wide because
    // "whole number" has 12 letters and spaces. A default longer than 16 is not cut but pushes the
    // range to the right.
    std::snprintf(line, sizeof line, "  %-*s  %-12s  default %-16s  %s\n", static_cast<int>(nameWidth), p.name.c_str(),
                  kindName(p.kind), defaultText(p).c_str(), rangeText(p).c_str());
    out += line;
  }
  return out;
}

std::string Catalogue::listMarkdown() const {
  std::string out;
  std::string group = "\x01";
  for (const Parameter* q : byGroup()) {
    const Parameter& p = *q;
    if (p.group != group) {
      group = p.group;
      // The blank line ends the table of the group before, so the new heading is not read as part
      // of it.
      if (!out.empty()) out += "\n";
      out += "#### " + (group.empty() ? std::string("Other") : group) + "\n\n";
      out += "| Parameter | Kind | Range or items | Default | What it does |\n";
      out += "|---|---|---|---|---|\n";
    }
    // Every cell whose text comes from the plug-in or the notes goes through markdownCell; the
    // kind names are fixed words without a bar.
    out += "| " + markdownCell(p.name) + " | " + kindName(p.kind) + " | " + markdownCell(rangeText(p)) + " | " +
           markdownCell(defaultText(p)) + " | " + markdownCell(noteFor(p.name)) + " |\n";
  }
  return out;
}

}  // namespace preview
