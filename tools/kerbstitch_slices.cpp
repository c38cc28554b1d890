// kerbstitch-slices FILE...: reads Advanced Output files the way the plug-in does and prints what
// it understood as JSON: one object per file that could be read, in a JSON array. Files that
// cannot be read, or that are not Advanced Output documents, are named on stderr and make the
// exit status 1. kerbstitch-slices --version prints the version.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "json_writer.h"
#include "ks_version.h"
#include "slices/advanced_output.h"

namespace {

constexpr long long maxFileSize = 48ll * 1024 * 1024;

enum class ReadStatus { ok, cannotOpen, tooLarge, readError };

ReadStatus readWholeFile(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return ReadStatus::cannotOpen;
  const std::streamoff size = in.tellg();
  if (size < 0) return ReadStatus::readError;
  if (size > maxFileSize) return ReadStatus::tooLarge;
  text.resize(static_cast<size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(text.data(), size)) return ReadStatus::readError;
  return ReadStatus::ok;
}

void appendSet(std::string& out, const char* path, const fx::SliceSet& set) {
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
    out += "]}";
  }
  out += set.slices.empty() ? "]\n  }" : "\n    ]\n  }";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: kerbstitch-slices FILE...\n"
                 "       kerbstitch-slices --version\n"
                 "Reads Advanced Output XML files as the plug-in does and prints their slices as JSON.\n");
    return 2;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("kerbstitch-slices %s\n", KS_VERSION);
    return 0;
  }
  int failures = 0;
  size_t written = 0;
  std::string out = "[";
  std::string text;
  fx::SliceSet set;
  for (int i = 1; i < argc; ++i) {
    const char* path = argv[i];
    const char* problem = nullptr;
    switch (readWholeFile(path, text)) {
      case ReadStatus::ok:
        if (!fx::readAdvancedOutput(text, set)) {
          problem = "not an Advanced Output document (no ScreenSetup element, shorter than 16 bytes, "
                    "or elements nested more than 65 deep)";
        }
        break;
      case ReadStatus::cannotOpen: problem = "cannot be opened"; break;
      case ReadStatus::tooLarge: problem = "is larger than 48 MiB"; break;
      case ReadStatus::readError: problem = "cannot be read"; break;
    }
    if (problem) {
      std::fprintf(stderr, "kerbstitch-slices: %s: %s\n", path, problem);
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
