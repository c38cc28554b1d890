// The store is the default snapshot source; kept apart so the engine links without it.
#include <memory>

#include "geometry/slice_geom.h"
#include "slices/slice_store.h"

namespace fx {

void SliceGeom::update(const SliceRequest& request) {
  if (!shouldUpdate(request)) return;
  // Held to the end of the update: a set published meanwhile must not free this one mid-rebuild.
  const std::shared_ptr<const SliceSet> snapshot = SliceStore::instance().snapshot();
  updateWith(request, snapshot.get());
}

}  // namespace fx
