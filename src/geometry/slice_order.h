// The order in which stagger and chase visit an instance's boxes, fixed at each rebuild.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/box_fit.h"
#include "slices/slice_set.h"

enum class SliceOrder : int32_t {
  Layout = 0,  // also every value past the list
  LeftToRight = 1,
  RightToLeft = 2,
  TopToBottom = 3,
  BottomToTop = 4,
  FromCentre = 5,
  Random = 6,
};

// The shuffle's seed: what a box came from, folded in box by box. Only the layout's own data
// goes in (names and composition points, or a grid cell's index), so the shuffle survives
// reloads, other output sizes and other instances, and changes with the layout.
constexpr uint64_t kOrderSeedStart = 14695981039346656037ull;
uint64_t orderSeedAdd(uint64_t seed, const fx::Slice& slice);
uint64_t orderSeedAdd(uint64_t seed, uint32_t cellIndex);

// Writes each box's place in `order` (0 first) as a float into rank, one per box, and answers how
// many places there are. Positions are box centres in output pixels (y up) to a sixteenth of a
// pixel; boxes whose keys tie share one place, so a symmetric stage chases and staggers
// symmetrically and a column moves as one. `visit` is scratch; neither vector is shrunk, so a
// rebuild of the same size allocates nothing.
int32_t orderBoxes(const BoxInstance* boxes, size_t count, int32_t order, uint64_t seed, float viewWidth,
                   float viewHeight, std::vector<int32_t>& visit, std::vector<float>& rank);
