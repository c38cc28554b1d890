// preview_compare A.png B.png [MAX_DIFF [MAX_SHARE]]: two pictures of the same size agree when at
// most MAX_SHARE (default 0.002) of their channel values differ by more than MAX_DIFF (default 8).
// Prints the figures; exit status 0 when they agree, 1 when not, 2 when they cannot be compared.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "picture.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fputs("usage: preview_compare A.png B.png [MAX_DIFF [MAX_SHARE]]\n", stderr);
    return 2;
  }
  const int maxDiff = argc > 3 ? std::atoi(argv[3]) : 8;
  const double maxShare = argc > 4 ? std::atof(argv[4]) : 0.002;
  preview::Picture a;
  preview::Picture b;
  std::string error;
  if (!preview::loadPicture(argv[1], a, error) || !preview::loadPicture(argv[2], b, error)) {
    std::fprintf(stderr, "preview_compare: %s\n", error.c_str());
    return 2;
  }
  if (a.width != b.width || a.height != b.height) {
    std::fprintf(stderr, "preview_compare: sizes differ: %dx%d and %dx%d\n", a.width, a.height, b.width, b.height);
    return 2;
  }
  int largest = 0;
  size_t over = 0;
  double sum = 0.0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const int d = std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i]));
    largest = std::max(largest, d);
    sum += d;
    over += d > maxDiff ? 1 : 0;
  }
  const double share = static_cast<double>(over) / static_cast<double>(a.pixels.size());
  std::printf("preview_compare: %s vs %s: largest difference %d, mean %.4f, %.4f%% of values above %d\n", argv[1],
              argv[2], largest, sum / static_cast<double>(a.pixels.size()), share * 100.0, maxDiff);
  return share <= maxShare ? 0 : 1;
}
