// Progress of long work (sequences, animations, the gallery) on standard error: one line that
// rewrites itself on a terminal, nothing at all when standard error goes elsewhere, so logs and
// scripts see only the results.
#pragma once

#include <string>

namespace preview {

class Progress {
 public:
  // `shown` false keeps it quiet whatever standard error is.
  Progress(std::string what, int total, bool shown);
  // `done` of the total are finished; the last one ends the line.
  void step(int done);

 private:
  std::string what;
  int total;
  bool shown;
};

// "what [#####.....] k/N", `width` marks wide.
std::string progressLine(const std::string& what, int done, int total, int width);

}  // namespace preview
