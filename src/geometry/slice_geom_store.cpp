// The store is the default snapshot source; kept apart so the engine links without it.
#include <memory>

#include "geometry/slice_geom.h"
#include "slices/slice_store.h"

namespace fx {

void SliceGeom::update(const SliceRequest& request, const std::string& presetPath) {
  if (!shouldUpdate(request)) return;
  std::shared_ptr<const SliceSet> snapshot = SliceStore::instance().snapshot(presetPath);
  // A path whose first load has not finished (just named, taken up again after a pause, or a
  // file that cannot be read) keeps the layout shown so far instead of a flash of the whole
  // frame; a missing file is a finished load, of the empty layout.
  if (snapshot->generation == 0 && shown) snapshot = shown;
  // Held until the next set replaces it: one published meanwhile must not free it mid-rebuild.
  shown = snapshot;
  updateWith(request, snapshot.get());
}

}  // namespace fx
