/*
 * Turns the command line into an Options value and builds the names of numbered frames.
 * parseOptions walks the arguments once, checks each value as it comes, and tests combinations of
 * options after the loop. The small parsers above it answer false for text they cannot take, and
 * parseOptions adds the message. Parameter names and values are only collected here; main checks
 * them against the plug-in's catalogue.
 */
#include "options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "animation.h"

namespace preview {

// Limits and defaults in this text are typed by hand. They repeat those in parseOptions, Options
// and main.cpp, so a change there needs one here.
const char kUsage[] =
    "usage: kerbstitch-preview [options]\n"
    "Renders the Kerbstitch effect through its plug-in library, as a video host does, into PNG files.\n"
    "\n"
    "What to render:\n"
    "  --input FILE        PNG or JPEG picture the effect sits on (default: a built-in test pattern)\n"
    "  --size WxH          output size (default: the picture's size, 1280x720 for the test pattern;\n"
    "                      with --gallery the size of one tile, default 320x180)\n"
    "  --preset FILE       Advanced Output XML file to take the slices from (sets \"Preset File\");\n"
    "                      without it the effect looks for the host's own files, as in the host\n"
    "  --grid              shapes on a grid instead of slices (same as --set \"Slices=Grid\")\n"
    "  --full-frame        one shape over the whole frame (same as --set \"Slices=Full Frame\")\n"
    "  --set NAME=VALUE    any parameter by its name in the host, e.g. --set \"Look=Tile Grid\"\n"
    "                      --set \"Glow=1.2\" --set \"Color 1=#00E5FF\"; choices by name or number,\n"
    "                      colours as #RRGGBB or #RRGGBBAA, switches as on/off; later ones win,\n"
    "                      and a Look goes first, so the other settings change it\n"
    "\n"
    "Time (for animation and beat sync):\n"
    "  --frames N          frames to render (default 1); several give numbered files\n"
    "  --fps F             frames per second of the sequence (default 30)\n"
    "  --bpm B             host tempo, above 1 and below 1000 (default 120)\n"
    "  --bar-phase P       position in the bar at the first frame, 0 to below 1 (default 0)\n"
    "\n"
    "Output:\n"
    "  --out FILE.png      the picture (default preview.png); with --frames N the files are\n"
    "                      FILE_0000.png, FILE_0001.png, ...\n"
    "  --animation FILE.webp  all the frames as one looping animated WebP instead of PNG files,\n"
    "                      e.g. --frames 60 --animation loop.webp (not in the Windows build)\n"
    "  --gallery DIR       writes DIR/gallery.png: every look, every slice mode and both\n"
    "                      ways of drawing polygon slices side by side\n"
    "  --list              prints every parameter: group, kind, range or items, default\n"
    "  --list-markdown     the same as Markdown tables\n"
    "  --write-pattern FILE.png  writes the test pattern at --size and ends\n"
    "  --plugin FILE       the plug-in library (default: the one beside this program)\n"
    "  --version           the version\n"
    "  --help              this text\n"
    "\n"
    "Folders named in --out, --animation and --gallery are made when missing.\n"
    "Exit status: 0 done; 1 failed (plug-in, OpenGL or writing); 2 bad command line, parameter,\n"
    "input file or output that cannot be written (then nothing is written). Long work shows its\n"
    "progress when standard error is a terminal.\n";

namespace {

// The whole text has to be a number: strtod must stop exactly at its end, so "30fps" is refused,
// and isfinite turns down "inf" and "nan". On failure value may already be overwritten, so callers
// must not use it then.
bool parseDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

// Reads through parseDouble, so "1e3" counts as 1000 while "2.5" is refused. The range is tested
// before the cast, which keeps the conversion to int defined.
bool parseInt(const std::string& text, int low, int high, int& value) {
  double v = 0.0;
  if (!parseDouble(text, v) || v != std::floor(v) || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

// Splits at the first x of either case. "1280x720" gives 1280 and 720; "640x480x2" fails, because
// the second part "480x2" is not a number. Width may be set even when height fails.
bool parseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  return parseInt(text.substr(0, x), 1, 8192, width) && parseInt(text.substr(x + 1), 1, 8192, height);
}

// Compares without regard to ASCII case, so "Shot.PNG" passes. numberedPath relies on this check,
// as it cuts off exactly four characters.
bool endsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tail == ".png";
}

}  // namespace

// Stops at the first bad argument, leaving options half filled, so they count only when this
// answers true. A repeated option overwrites its earlier value, while settings pile up in order.
bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument whatever it looks like and moves i past it, so "--input --list"
    // reads "--list" as the file name. The reference arg still names the option itself, which the
    // messages need.
    const auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--list") {
      o.list = true;
    } else if (arg == "--list-markdown") {
      o.listMarkdown = true;
    } else if (arg == "--grid") {
      // The shorthands become ordinary settings, so they take their place in the order among the
      // --set options.
      o.settings.emplace_back("Slices", "Grid");
    } else if (arg == "--full-frame") {
      o.settings.emplace_back("Slices", "Full Frame");
    } else if (arg == "--input") {
      if (!value(o.input)) return false;
    } else if (arg == "--plugin") {
      if (!value(o.library)) return false;
    } else if (arg == "--preset") {
      if (!value(v)) return false;
      o.settings.emplace_back("Preset File", v);
    } else if (arg == "--set") {
      if (!value(v)) return false;
      // Only the first = separates, so a value may contain more of them. An empty name is refused,
      // an empty value is passed on.
      const size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = "--set takes NAME=VALUE; got \"" + v + "\"";
        return false;
      }
      o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (arg == "--size") {
      if (!value(v)) return false;
      if (!parseSize(v, o.width, o.height)) {
        error = "--size takes WIDTHxHEIGHT, each 1 to 8192; got \"" + v + "\"";
        return false;
      }
    } else if (arg == "--frames") {
      if (!value(v)) return false;
      if (!parseInt(v, 1, 100000, o.frames)) {
        error = "--frames takes a whole number from 1 to 100000; got \"" + v + "\"";
        return false;
      }
    } else if (arg == "--fps") {
      if (!value(v)) return false;
      if (!parseDouble(v, o.fps) || o.fps < 1.0 || o.fps > 1000.0) {
        error = "--fps takes a number from 1 to 1000; got \"" + v + "\"";
        return false;
      }
    } else if (arg == "--bpm") {
      if (!value(v)) return false;
      // The plug-in runs its own beat clock at 120 for tempos outside this range.
      if (!parseDouble(v, o.bpm) || o.bpm <= 1.0 || o.bpm >= 1000.0) {
        error = "--bpm takes a number above 1 and below 1000; got \"" + v + "\"";
        return false;
      }
    } else if (arg == "--bar-phase") {
      if (!value(v)) return false;
      if (!parseDouble(v, o.barPhase) || o.barPhase < 0.0 || o.barPhase >= 1.0) {
        error = "--bar-phase takes a number from 0 to below 1; got \"" + v + "\"";
        return false;
      }
    } else if (arg == "--out") {
      if (!value(o.out)) return false;
      if (!endsWithPng(o.out)) {
        error = "--out names a .png file; got \"" + o.out + "\"";
        return false;
      }
    } else if (arg == "--gallery") {
      if (!value(o.gallery)) return false;
    } else if (arg == "--animation") {
      if (!value(o.animation)) return false;
      if (!isAnimationPath(o.animation)) {
        error = "--animation names a .webp file; got \"" + o.animation + "\"";
        return false;
      }
    } else if (arg == "--write-pattern") {
      if (!value(o.writePattern)) return false;
      if (!endsWithPng(o.writePattern)) {
        error = "--write-pattern names a .png file; got \"" + o.writePattern + "\"";
        return false;
      }
    } else {
      error = "unknown option \"" + arg + "\" (--help lists them)";
      return false;
    }
  }
  // Tested after the loop, so the order of the options does not matter. An explicit --frames 1
  // equals the default and passes.
  if (!o.gallery.empty() && (!o.out.empty() || o.frames != 1 || !o.animation.empty())) {
    error = "--gallery writes one contact sheet; it takes neither --out, --frames nor --animation";
    return false;
  }
  if (!o.animation.empty() && !o.out.empty()) {
    error = "--animation writes the frames into one file; it takes no --out";
    return false;
  }
  if (!o.animation.empty() && !animationSupported()) {
    error = "this build of kerbstitch-preview writes no animations (the Linux build does)";
    return false;
  }
  return true;
}

// The path must end in a four-character extension, which stays behind the number. All frames of a
// sequence get the same number of digits, so the files sort by name in playing order.
std::string numberedPath(const std::string& path, int frame, int frames) {
  int digits = 4;
  // Counts from the last index: 10000 frames end at 9999 and keep four digits, 10001 end at 10000
  // and need five.
  for (int n = frames - 1; n >= 10000; n /= 10) ++digits;
  char number[32];
  std::snprintf(number, sizeof number, "_%0*d", digits, frame);
  return path.substr(0, path.size() - 4) + number + path.substr(path.size() - 4);
}

}  // namespace preview
