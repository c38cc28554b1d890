// Turns the text of one of the host's Advanced Output XML files into a slice layout.
#pragma once

#include <functional>
#include <string_view>

#include "slices/slice_set.h"

namespace fx {

// True when the text was read as an Advanced Output document (a ScreenSetup tag was met and the
// scanner did not fail). On false the caller discards `set`.
bool readAdvancedOutput(std::string_view text, SliceSet& set);

// The same, asking `cancelled` every few thousand tags and answering false as soon as it says
// true, so that a watcher being stopped does not finish a long scan first.
bool readAdvancedOutput(std::string_view text, SliceSet& set,
                        const std::function<bool()>& cancelled);

// The same (`cancelled` may be empty), also telling whether every element opened in the text was
// closed again by its end: a file caught while it is being written usually is not.
bool readAdvancedOutput(std::string_view text, SliceSet& set,
                        const std::function<bool()>& cancelled, bool& complete);

}  // namespace fx
