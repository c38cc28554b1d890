// The boxes' places in the slice order: computed on each rebuild and carried by every tile of a
// box as a per-instance attribute, so a frame changes only the cut's values.
#include "geometry/slice_geom.h"
#include "geometry/slice_order.h"

namespace fx {

void SliceGeom::orderRanks(const SliceRequest& request, uint64_t seed) {
  places = orderBoxes(boxes.data(), boxes.size(), request.sliceOrder, seed, static_cast<float>(request.viewportWidth),
                      static_cast<float>(request.viewportHeight), orderScratch, ranks);
}

}  // namespace fx
