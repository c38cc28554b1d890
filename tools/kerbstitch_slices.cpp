// kerbstitch-slices FILE...: reads Advanced Output files the way the plug-in does and prints what
// it understood as JSON: one object per file that could be read, in a JSON array; each slice the
// effect draws with its place in every "Slice Order". Files that
// cannot be read, or that are not Advanced Output documents, are named on stderr and make the
// exit status 1. kerbstitch-slices --version prints the version.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "json_writer.h"
#include "ks_version.h"
#include "effect/param_table.h"
#include "geometry/box_fit.h"
#include "geometry/slice_layout.h"
#include "geometry/slice_order.h"
#include "slices/advanced_output.h"

namespace {

constexpr long long maxFileSize = 48ll * 1024 * 1024;

enum class ReadStatus { ok, folder, cannotOpen, tooLarge, readError };

// Reads at most one byte past the limit, so a huge file is refused without being read whole.
ReadStatus readWholeFile(const std::string& path, std::string& text, int& errorNumber) {
  std::FILE* in = tools::openFile(path, "rb");
  if (in == nullptr) {
    errorNumber = errno;
    return ReadStatus::cannotOpen;
  }
  text.clear();
  char buffer[65536];
  ReadStatus status = ReadStatus::ok;
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, in);
    text.append(buffer, n);
    if (static_cast<long long>(text.size()) > maxFileSize) {
      status = ReadStatus::tooLarge;
      break;
    }
    if (n < sizeof buffer) {
      if (std::ferror(in)) status = ReadStatus::readError;
      break;
    }
  }
  std::fclose(in);
  return status;
}

// The items of "Slice Order", as the host lists them.
std::vector<std::string> orderNames() {
  std::vector<std::string> names(1);
  for (const char* c = param::kParamTable[param::kSliceOrder].text; *c != '\0'; ++c) {
    if (*c == '|') {
      names.emplace_back();
    } else {
      names.back() += *c;
    }
  }
  return names;
}

// Each slice's place in every slice order when the effect takes every slice (all screens, no
// filter) on an output of the composition's size; -1 for a slice it does not draw.
std::vector<std::vector<int>> slicePlaces(const fx::SliceSet& set, size_t orderCount) {
  std::vector<std::vector<int>> places(set.slices.size(), std::vector<int>(orderCount, -1));
  const int32_t w = set.compWidth >= 1.0f ? static_cast<int32_t>(std::lround(set.compWidth)) : 1920;
  const int32_t h = set.compHeight >= 1.0f ? static_cast<int32_t>(std::lround(set.compHeight)) : 1080;
  std::vector<BoxInstance> boxes;
  std::vector<size_t> from;
  uint64_t seed = kOrderSeedStart;
  std::vector<Vec2> outline;
  for (int32_t index : selectSlices(set, 0, 0, 0, "")) {
    const fx::Slice& slice = set.slices[static_cast<size_t>(index)];
    // Dropped as the effect drops them: too few points left, or under one square pixel.
    mapToOutput(slice, set, w, h, outline);
    cleanOutline(outline);
    if (outline.size() < 3 || !(std::fabs(signedArea(outline)) >= 1.0f)) continue;
    boxes.push_back(fitBox(outline.data(), outline.size(), outline.size() == 4 && slice.isRect));
    from.push_back(static_cast<size_t>(index));
    seed = orderSeedAdd(seed, slice);
    if (boxes.size() == kMaxShapes) break;
  }
  std::vector<int32_t> visit;
  std::vector<float> rank;
  for (size_t order = 0; order < orderCount; ++order) {
    orderBoxes(boxes.data(), boxes.size(), static_cast<int32_t>(order), seed, static_cast<float>(w),
               static_cast<float>(h), visit, rank);
    for (size_t b = 0; b < boxes.size(); ++b) places[from[b]][order] = static_cast<int>(rank[b]);
  }
  return places;
}

void appendSet(std::string& out, const std::string& path, const fx::SliceSet& set) {
  static const std::vector<std::string> orders = orderNames();
  const std::vector<std::vector<int>> places = slicePlaces(set, orders.size());
  out += "  {\n    \"file\": ";
  json::appendString(out, path);
  out += ",\n    \"compWidth\": ";
  json::appendNumber(out, set.compWidth);
  out += ",\n    \"compHeight\": ";
  json::appendNumber(out, set.compHeight);
  out += ",\n    \"screenCount\": ";
  json::appendNumber(out, static_cast<long long>(set.screenCount));
  out += ",\n    \"presetFile\": ";
  json::appendString(out, set.presetFile);
  out += ",\n    \"slices\": [";
  for (size_t i = 0; i < set.slices.size(); ++i) {
    const fx::Slice& s = set.slices[i];
    out += i == 0 ? "\n      {\"name\": " : ",\n      {\"name\": ";
    json::appendString(out, s.name);
    out += ", \"screen\": ";
    json::appendNumber(out, static_cast<long long>(s.screen));
    out += ", \"enabled\": ";
    json::appendBool(out, s.enabled);
    out += ", \"isRect\": ";
    json::appendBool(out, s.isRect);
    out += ", \"points\": [";
    for (size_t k = 0; k + 1 < s.points.size(); k += 2) {
      out += k == 0 ? "[" : ", [";
      json::appendNumber(out, s.points[k]);
      out += ", ";
      json::appendNumber(out, s.points[k + 1]);
      out += "]";
    }
    out += "], \"order\": ";
    if (places[i][0] < 0) {
      out += "null";
    } else {
      for (size_t o = 0; o < orders.size(); ++o) {
        out += o == 0 ? "{" : ", ";
        json::appendString(out, orders[o]);
        out += ": ";
        json::appendNumber(out, static_cast<long long>(places[i][o]));
      }
      out += "}";
    }
    out += "}";
  }
  out += set.slices.empty() ? "]\n  }" : "\n    ]\n  }";
}


const char kUsage[] =
    "usage: kerbstitch-slices FILE...\n"
    "       kerbstitch-slices --version\n"
    "Reads Advanced Output XML files as the plug-in does and prints their slices as JSON, with\n"
    "each drawn slice's place (from 0) in every Slice Order on an output of the composition's size.\n"
    "Exit status: 0 every file read; 1 a file could not be read or is not an Advanced Output file;\n"
    "2 no file named.\n";

}  // namespace

int main(int argc, char** argv) {
  const tools::Utf8Console console;
  const std::vector<std::string> args = tools::utf8Arguments(argc, argv);
  if (args.size() < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() == 2 && args[1] == "--version") {
    std::printf("kerbstitch-slices %s\n", KS_VERSION);
    return 0;
  }
  int failures = 0;
  size_t written = 0;
  std::string out = "[";
  std::string text;
  fx::SliceSet set;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& path = args[i];
    std::string problem;
    int errorNumber = 0;
    const ReadStatus read = tools::isDirectory(path) ? ReadStatus::folder : readWholeFile(path, text, errorNumber);
    switch (read) {
      case ReadStatus::ok:
        if (!fx::readAdvancedOutput(text, set)) {
          problem = "not an Advanced Output document (no ScreenSetup element, shorter than 16 bytes, "
                    "or elements nested more than 65 deep)";
        }
        break;
      case ReadStatus::folder: problem = "is a folder, not a file"; break;
      case ReadStatus::cannotOpen: problem = "cannot be opened: " + tools::systemReason(errorNumber); break;
      case ReadStatus::tooLarge: problem = "is larger than 48 MiB"; break;
      case ReadStatus::readError: problem = "cannot be read"; break;
    }
    if (!problem.empty()) {
      std::fprintf(stderr, "kerbstitch-slices: %s: %s\n", path.c_str(), problem.c_str());
      ++failures;
      continue;
    }
    out += written++ == 0 ? "\n" : ",\n";
    appendSet(out, path, set);
  }
  out += written == 0 ? "]\n" : "\n]\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0) return 1;
  return failures == 0 ? 0 : 1;
}
