// The preview's command line.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace preview {

struct Options {
  bool help = false;
  bool list = false;
  bool listMarkdown = false;
  bool version = false;
  std::string library;       // empty: the plug-in beside the program
  std::string input;         // empty: the built-in test pattern
  int width = 0;             // 0: the input picture's size (or 1280x720 for the pattern)
  int height = 0;
  std::vector<std::pair<std::string, std::string>> settings;  // NAME=VALUE, in order
  int frames = 1;
  double fps = 30.0;
  double bpm = 120.0;
  double barPhase = 0.0;
  std::string out;           // empty: preview.png
  std::string gallery;       // folder for gallery.png
  std::string animation;     // an animated .webp of all the frames instead of PNG files
  std::string writePattern;  // writes the test pattern and ends
};

extern const char kUsage[];

// False with a message for anything it cannot take.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// out.png -> out_0007.png for frame 7 of a sequence of `frames`.
std::string numberedPath(const std::string& path, int frame, int frames);

}  // namespace preview
