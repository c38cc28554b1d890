// The per-instance geometry engine: turns the frame's slice request into oriented boxes, keeps
// them in a GPU instance buffer, and rebuilds only when the layout key changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/box_fit.h"
#include "geometry/slice_layout.h"
#include "gl/gl_toolkit.h"
#include "slices/slice_set.h"

namespace fx {

class SliceGeom {
 public:
  // GL side, render thread only. initGl empties the layout key so the next update rebuilds;
  // releaseGl empties the box list and keeps the key.
  void initGl();
  void releaseGl();

  // Once per frame: takes the store's snapshot for the instance's "Preset File" path and
  // rebuilds when the key changed.
  void update(const SliceRequest& request, const std::string& presetPath);
  // The same with a snapshot the caller holds for the whole call (null: no set).
  void update(const SliceRequest& request, const SliceSet* snapshot);

  // Replaces the box list and the buffer contents from the request and the set (null: none).
  void rebuild(const SliceRequest& request, const SliceSet* set);

  // One instanced draw of every box with the caller's current program; no GL call at all
  // when there is nothing to draw.
  void drawBoxes(GlProgram& program, float grow);

  const std::vector<BoxInstance>& boxList() const { return boxes; }
  const std::string& key() const { return layoutKey; }
  const InstanceBuffer& buffer() const { return boxBuffer; }
  bool hasGl() const { return glResources; }
  uint64_t rebuildCount() const { return rebuilds; }

 private:
  bool shouldUpdate(const SliceRequest& request) const;
  void updateWith(const SliceRequest& request, const SliceSet* set);
  void appendBox(const Vec2* vertices, size_t count, bool isRect);
  void pushBox(BoxInstance box);
  // False when the slice is dropped (too few vertices left, or under 1 square pixel).
  bool fitSlice(const Slice& slice, const SliceSet& set, const OutputMapping& mapping, int32_t w, int32_t h,
                BoxInstance& box);

  std::vector<BoxInstance> boxes;
  InstanceBuffer boxBuffer;
  bool glResources = false;
  std::string layoutKey;
  uint64_t rebuilds = 0;
  std::shared_ptr<const SliceSet> shown;  // the store's set the boxes were last taken from

  // Reused from frame to frame and rebuild to rebuild.
  std::string keyScratch;
  std::vector<int32_t> taken;
  SelectScratch selectScratch;
  std::vector<Vec2> outline;
  std::vector<SlicePolygon> cells;
};

}  // namespace fx
