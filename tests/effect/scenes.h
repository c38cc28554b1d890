// Named scenes that together touch every step of the cut pass: each corner profile and its swap,
// cells, echoes, the inner line, fans, stripes, fills, the masked source, the backgrounds, glow
// and the grid. The pixel tests hold them against the CPU reference; the render program draws
// them on both platforms for the cross-platform comparison.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "effect_rig.h"

namespace rig {

struct NamedScene {
  const char* name;
  int32_t width;
  int32_t height;
  Scene scene;
};

// Test output names a scene by its name.
inline void PrintTo(const NamedScene& scene, std::ostream* out) { *out << scene.name; }

// The effect's own defaults, held still: the full frame in place of the slices and the stripe and
// fan clocks stopped, everything else as a fresh instance has it.
Scene defaultsAtRest();

// Four different corners of a filled shape: 0.8 top left, the swapped profile at -0.8 top right,
// a square corner bottom left and a smaller cut of 0.5 bottom right, with a 3 px outline.
Scene profile(float shape);

// The quiet scene on the test layout's slices from `first` to `last` (by name), polygons drawn
// along their outlines (shape) or as their boxes.
Scene onLayout(const char* first, const char* last, bool shape);

// Every slice of the example stage whose name holds one of the words of `nameFilter`, in a quiet
// scene with an inner line.
Scene stage(const std::string& nameFilter);

const std::vector<NamedScene>& namedScenes();

}  // namespace rig
