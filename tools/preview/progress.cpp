/*
 * Draws a text progress bar on standard error, rewriting one line by carriage return until the
 * last step ends it.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace preview {

std::string progressLine(const std::string& what, int done, int total, int width) {
  // Rounds down: 15 of 60 at width 30 fills 7. A total of 0 leaves the bar empty.
  const int filled = total > 0 ? static_cast<int>(static_cast<long long>(width) * std::clamp(done, 0, total) / total) : 0;
  std::string line = what + " [";
  line.append(static_cast<size_t>(filled), '#');
  line.append(static_cast<size_t>(width - filled), '.');
  line += "] " + std::to_string(done) + "/" + std::to_string(total);
  return line;
}

Progress::Progress(std::string w, int t, bool s) : what(std::move(w)), total(t), shown(s && t > 1) {}

void Progress::step(int done) {
  if (!shown) return;
  std::fprintf(stderr, "\r%s", progressLine(what, done, total, 30).c_str());
  if (done >= total) std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace preview
