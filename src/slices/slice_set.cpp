/*
 * Tells whether two layouts differ, with the cheap whole-set checks first and then slice by slice
 * up to the first difference.
 */
#include "slices/slice_set.h"

namespace fx {

bool sameLayout(const SliceSet& a, const SliceSet& b) { return sameLayout(a, b, nullptr); }

bool sameLayout(const SliceSet& a, const SliceSet& b, const std::function<bool()>& cancelled) {
  constexpr size_t kCheckEvery = 256;
  if (a.slices.size() != b.slices.size()) return false;
  if (!(a.compWidth == b.compWidth) || !(a.compHeight == b.compHeight)) return false;
  if (a.sourcePath != b.sourcePath) return false;
  for (size_t i = 0; i < a.slices.size(); ++i) {
    // First asked at i = 255, so a set of 255 slices or fewer is compared without asking.
    if (cancelled && i % kCheckEvery == kCheckEvery - 1 && cancelled()) return false;
    const Slice& sa = a.slices[i];
    const Slice& sb = b.slices[i];
    if (sa.name != sb.name || sa.screen != sb.screen || sa.enabled != sb.enabled) return false;
    if (sa.points.size() != sb.points.size()) return false;
    for (size_t k = 0; k < sa.points.size(); ++k) {
      // Exact comparison: the smallest move of a point counts as a change.
      if (!(sa.points[k] == sb.points[k])) return false;
    }
  }
  return true;
}

}  // namespace fx
