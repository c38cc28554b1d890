// Condenses the "Slices" parameters and the frame's viewport into a SliceRequest, and passes the
// preset path and reload requests on to the slice store, which keeps a layout per path.
#pragma once

#include <string>

#include "geometry/slice_layout.h"
#include "shell/fx_plugin.h"

class SliceStore;

// Fills `request` in place and uses `presetText` as the buffer for the "Preset File" text, so a
// caller that keeps both allocates nothing on a warm frame. The store defaults to the process's.
void buildSliceRequest(fx::FxPlugin& plugin, const fx::FrameInfo& frame, SliceRequest& request,
                       std::string& presetText);
void buildSliceRequest(fx::FxPlugin& plugin, const fx::FrameInfo& frame, SliceRequest& request,
                       std::string& presetText, SliceStore& store);
SliceRequest buildSliceRequest(fx::FxPlugin& plugin, const fx::FrameInfo& frame);

// How far from a polygon's outline the cut pass can draw anything with the plug-in's parameters,
// in output pixels, rounded up to a step: 0 when it cannot be worked out (every edge is walked).
float polygonReach(const fx::FxPlugin& plugin);

// Removes leading and trailing bytes 0x00 to 0x20, in place.
void trimBlankAndControl(std::string& text);
