#include "scenes.h"

namespace rig {

namespace {

const Hsva kRed = hsvaFromRgb(0xFF0000);
const Hsva kGreen = hsvaFromRgb(0x00FF00);
const Hsva kBlue = hsvaFromRgb(0x0000FF);


std::vector<NamedScene> makeScenes() {
  std::vector<NamedScene> list;
  const auto add = [&list](const char* name, int32_t w, int32_t h, const Scene& s) { list.push_back({name, w, h, s}); };

  add("curve_in", 160, 120, profile(0));
  add("curve_out", 160, 120, profile(1));
  add("chamfer", 160, 120, profile(2));
  add("notch", 160, 120, profile(3));
  add("steps", 160, 120, profile(4));
  add("steps_beyond_list", 160, 120, profile(7));

  Scene s;
  s.columns = 3;
  s.rows = 2;
  s.cellGap = 10;
  s.cornersAll = 1.0f;
  s.topLeft = s.topRight = s.bottomLeft = s.bottomRight = 0.4f;
  s.thickness = 2;
  add("cells", 320, 110, s);

  s = Scene();
  s.columns = 2;
  s.rows = 3;
  s.cellGap = 6;
  s.inset = 12;
  s.innerLine = 1;
  s.innerInset = 6;
  s.innerThickness = 2;
  s.glow = 0.8f;
  s.glowSize = 5;
  s.color1 = hsvaFromRgb(0x402060);  // dark: the glow's alpha outweighs its colour
  add("cells_inset_glow", 200, 150, s);

  s = Scene();
  s.thickness = 4;
  s.echoLines = 4;
  s.echoGap = 6;
  s.cornersAll = 1.0f;
  s.topLeft = s.topRight = s.bottomLeft = s.bottomRight = 0.3f;
  add("echoes", 200, 140, s);

  s = Scene();
  s.cornerShape = 2;
  s.innerLine = 1;
  s.innerShape = 3;
  s.innerCorners = -0.6f;
  s.innerInset = 10;
  s.innerThickness = 2.5f;
  s.thickness = 2;
  add("inner_line_swapped", 160, 120, s);

  s = Scene();
  s.cornersAll = 0.7f;
  s.thickness = 0;
  s.innerLine = 1;
  s.innerShape = 3;
  s.innerCorners = 0.0f;
  s.innerInset = 6;
  s.innerThickness = 3;
  add("inner_line_held_inside", 160, 120, s);

  s = Scene();
  s.cornersAll = 1.0f;
  s.thickness = 2;
  s.spokes = 9;
  s.spokeLength = 0.8f;
  s.spokeWidth = 3;
  add("fans_curve_in", 160, 128, s);

  s = Scene();
  s.cornerShape = 2;
  s.cornersAll = 0.7f;
  s.topRight = -1.0f;
  s.spokes = 5;
  s.spokeLength = 1.0f;
  s.spokeWidth = 4;
  s.glow = 1.0f;
  s.glowSize = 4;
  add("fans_chamfer_glow", 160, 128, s);

  s = Scene();
  s.color1 = kRed;
  s.color2 = kGreen;
  s.stripeAmount = 1;
  s.stripeDirection = 30;
  s.stripeDensity = 12;
  s.thickness = 6;
  s.echoLines = 2;
  s.echoGap = 5;
  add("stripes", 200, 120, s);

  s = Scene();
  s.fill = 1;
  s.fillOpacity = 0.8f;
  s.fillColor = kBlue;
  s.fillColor.a = 0.5f;
  add("fill_color", 160, 120, s);

  s = Scene();
  s.fill = 2;
  s.fillOpacity = 0.7f;
  s.color1 = kRed;
  s.color2 = kGreen;
  s.stripeAmount = 0.8f;
  s.stripeDensity = 20;
  s.stripeSoftness = 0.4f;
  add("fill_stripes", 160, 120, s);

  s = Scene();
  s.maskSource = 1;
  s.frameOnly = 0;
  s.sourceMix = 0.3f;
  s.glow = 0.8f;
  s.spokes = 7;
  add("mask_source", 160, 120, s);

  add("defaults_over_source", 192, 108, defaultsAtRest());

  s = defaultsAtRest();
  s.sourceMix = 0.5f;
  s.fill = 1;
  add("half_source_fill", 160, 120, s);

  s = defaultsAtRest();
  s.fxOpacity = 0.5f;
  s.innerCorners = -1.0f;
  add("half_opacity", 160, 120, s);

  s = Scene();
  s.glow = 1.5f;
  s.glowSize = 8;
  s.brightness = 1.4f;
  s.echoLines = 1;
  s.color1 = hsvaFromRgb(0xFF2BD6);
  add("glow", 160, 120, s);

  s = Scene();
  s.slices = 1;
  s.gridColumns = 3;
  s.gridRows = 2;
  s.gridGap = 8;
  s.glow = 1.0f;
  s.glowSize = 6;
  s.stripeAmount = 1;
  s.stripeDensity = 15;
  add("grid_boxes", 240, 136, s);

  s = Scene();
  s.slices = 1;
  s.gridColumns = 2;
  s.gridRows = 1;
  s.columns = 2;
  s.rows = 2;
  s.cellGap = 4;
  s.cornerAnimation = 0.6f;
  s.animationSpread = 0.5f;
  s.cornersAll = 0.8f;
  add("oscillator_at_rest", 240, 120, s);

  s = Scene();
  s.inset = 29.6f;
  s.glow = 1.0f;
  s.fill = 1;
  add("cells_too_small", 100, 60, s);

  s = defaultsAtRest();
  s.glow = 0.001f;
  s.glowSize = 80;
  add("glow_at_threshold", 160, 120, s);

  // Real layouts: the example stage's screens of upright, rotated and polygon slices.
  s = stage("");
  add("slices_all", 192, 108, s);

  // One rectangle turned by -0.175 rad: its box takes the turn, so a sign slip shows.
  s = stage("left wing");
  s.spokes = 5;
  s.spokeWidth = 2;
  s.topRight = -1;
  add("slices_rotated", 240, 135, s);

  // A four-point outline that is no rectangle: its upright bounding box.
  s = stage("Floor Left");
  s.fill = 1;
  add("slices_polygon", 240, 135, s);

  s = stage("wing; BANNER");
  s.glow = 0.8f;
  s.glowSize = 3;
  add("slices_name_filter", 192, 108, s);

  s = stage("");
  s.screen = 2;
  s.sliceFrom = 2;
  add("slices_screen", 192, 108, s);

  return list;
}

}  // namespace

std::string stageFile() {
#ifdef _WIN32
  // Under Wine the Linux folders are the Z: drive.
  return std::string("Z:") + KS_STAGE_FILE;
#else
  return KS_STAGE_FILE;
#endif
}

Scene stage(const std::string& nameFilter) {
  Scene s;
  s.slices = 0;
  s.presetFile = stageFile();
  s.nameFilter = nameFilter;
  s.cornersAll = 0.8f;
  s.thickness = 2;
  s.innerLine = 1;
  s.innerInset = 4;
  s.innerThickness = 1.5f;
  return s;
}

Scene profile(float shape) {
  Scene s;
  s.cornerShape = shape;
  s.cornersAll = 1.0f;
  s.topLeft = 0.8f;
  s.topRight = -0.8f;
  s.bottomLeft = 0.0f;
  s.bottomRight = 0.5f;
  s.thickness = 3.0f;
  s.fill = 1.0f;
  s.fillOpacity = 1.0f;
  s.fillColor = kBlue;
  return s;
}

Scene defaultsAtRest() {
  Scene s;
  s.look = 1;
  s.cornerShape = 0;
  s.cornersAll = 0.6f;
  s.thickness = 4;
  s.innerLine = 1;
  s.innerShape = 2;
  s.innerCorners = 0.8f;
  s.innerInset = 14;
  s.innerThickness = 3;
  s.spokes = 9;
  s.spokeLength = 0.6f;
  s.spokeWidth = 2.5f;
  s.color1 = hsvaFromRgb(0xFFFFFF);
  s.color2 = hsvaFromRgb(0x39FF14);
  s.stripeAmount = 1;
  s.stripeDirection = 45;
  s.stripeDensity = 3;
  s.stripeSpeed = 0;
  s.fill = 0;
  s.fillColor = hsvaFromRgb(0x101840);
  s.fillOpacity = 0.6f;
  s.animationSpeed = 0.5f;
  s.glow = 0.6f;
  s.glowSize = 10;
  s.brightness = 1;
  s.fxOpacity = 1;
  s.frameOnly = 0;
  s.sourceMix = 1;
  return s;
}

const std::vector<NamedScene>& namedScenes() {
  static const std::vector<NamedScene> scenes = makeScenes();
  return scenes;
}

}  // namespace rig
