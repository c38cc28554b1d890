// kerbstitch-slices FILE...: reads Advanced Output files the way the plug-in does and prints what
// it understood as JSON: one object per file that could be read, in a JSON array. Files that
// cannot be read, or that are not Advanced Output documents, are named on stderr and make the
// exit status 1. kerbstitch-slices --version prints the version.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "json_writer.h"
#include "ks_version.h"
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

void appendSet(std::string& out, const std::string& path, const fx::SliceSet& set) {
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


const char kUsage[] =
    "usage: kerbstitch-slices FILE...\n"
    "       kerbstitch-slices --version\n"
    "Reads Advanced Output XML files as the plug-in does and prints their slices as JSON.\n"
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
