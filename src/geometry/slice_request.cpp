/*
 * Copies the plug-in's slice parameters and the frame's viewport size into a SliceRequest, and
 * hands the trimmed preset path to a SliceStore. The shorter overloads both end in the first one,
 * which does the reading.
 */
#include "geometry/slice_request.h"

#include "effect/param_table.h"
#include "shell/param_desc.h"
#include "slices/slice_store.h"

// The casts keep bytes from 0x80 up, as in UTF-8 text, from turning negative where char is signed
// and counting as blank.
void trimBlankAndControl(std::string& text) {
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  size_t begin = 0;
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  // The tail goes first because `end` counts from the untrimmed start: "  a b\n" has end 5 and
  // begin 2, leaving "a b".
  text.erase(end);
  text.erase(0, begin);
}

void buildSliceRequest(fx::FxPlugin& plugin, const fx::FrameInfo& frame, SliceRequest& request,
                       std::string& presetText, SliceStore& store) {
  store.ensureStarted();
  request.mode = fx::roundToInt(plugin.paramValue(param::kSlices));
  request.screenFilter = fx::roundToInt(plugin.paramValue(param::kScreen));
  request.sliceFrom = fx::roundToInt(plugin.paramValue(param::kSliceFrom));
  request.sliceTo = fx::roundToInt(plugin.paramValue(param::kSliceTo));
  plugin.copyParamText(param::kNameFilter, request.nameFilter);
  request.gridColumns = fx::roundToInt(plugin.paramValue(param::kGridColumns));
  request.gridRows = fx::roundToInt(plugin.paramValue(param::kGridRows));
  request.gridGap = plugin.paramValue(param::kGridGap);
  request.viewportWidth = frame.viewport[2];
  request.viewportHeight = frame.viewport[3];
  request.polygonShapes = fx::roundToInt(plugin.paramValue(param::kPolygonSlices)) >= 1 ? 1 : 0;
  request.sliceOrder = fx::roundToInt(plugin.paramValue(param::kSliceOrder));

  plugin.copyParamText(param::kPresetFile, presetText);
  // Trimmed before either store call, so setting the path and reloading it use the same text.
  trimBlankAndControl(presetText);
  store.setPresetPath(presetText);
  if (plugin.consumeEvent(param::kReloadSlices)) store.requestReload(presetText);
}

void buildSliceRequest(fx::FxPlugin& plugin, const fx::FrameInfo& frame, SliceRequest& request,
                       std::string& presetText) {
  buildSliceRequest(plugin, frame, request, presetText, SliceStore::instance());
}

SliceRequest buildSliceRequest(fx::FxPlugin& plugin, const fx::FrameInfo& frame) {
  SliceRequest request;
  std::string presetText;
  buildSliceRequest(plugin, frame, request, presetText);
  return request;
}
