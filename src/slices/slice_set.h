// One Advanced Output layout as read from one file. Immutable once the store publishes it; every
// holder shares it by reference count.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fx {

struct Slice {
  std::string name;            // never empty: the file's name or an automatic one
  int32_t screen = 1;          // 1-based screen number
  bool enabled = true;
  bool isRect = false;         // exactly 4 points forming a rectangle
  std::vector<float> points;   // x0, y0, x1, y1, ... in composition pixels, y down; 3 to 256 points
                               // (a longer outline is kept as the rectangle around all its points)
};

struct SliceSet {
  std::vector<Slice> slices;   // in the order their elements end in the file, at most 4096
  float compWidth = 0.0f;      // 0 when the file gives none
  float compHeight = 0.0f;
  int32_t screenCount = 0;
  std::string presetFile;      // the ScreenSetup's presetFile attribute
  std::string sourcePath;      // the file it was read from, as the store passed it
  uint32_t generation = 0;     // set by the store when it publishes
};

// True when the two sets describe the same layout; generation, screen count, preset file name
// and the rectangle flags do not count.
bool sameLayout(const SliceSet& a, const SliceSet& b);
// The same, asking `cancelled` every few hundred slices of a long comparison; false (not known
// to be the same) once it answers true.
bool sameLayout(const SliceSet& a, const SliceSet& b, const std::function<bool()>& cancelled);

}  // namespace fx
