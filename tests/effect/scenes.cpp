#include "scenes.h"

#include <cmath>
#include <deque>
#include <string>

#include "wine_path.h"

namespace rig {

namespace {

std::vector<LayoutSlice> makeLayout() {
  std::vector<LayoutSlice> layout = {
      // An L: one concave vertex.
      {"concave", {{20, 20}, {140, 20}, {140, 50}, {80, 50}, {80, 100}, {20, 100}}},
      {"triangle", {{30, 15}, {135, 40}, {60, 105}}},
      // Off the frame on every side.
      {"off frame", {{-40, -30}, {120, 10}, {200, 90}, {60, 150}}},
      {"small", {{80, 40}, {101, 55}, {93, 80}, {67, 80}, {59, 55}}},
      // A sharp vertex (40 degrees) on the left, an obtuse one (125 degrees) on the right, two of
      // about 97 degrees at the top and bottom.
      {"sharp and obtuse", {{15, 60}, {125, 100}, {148, 60}, {125, 20}}},
      {"upright rectangle", {{20, 100}, {70, 100}, {70, 60}, {20, 60}}},
      {"turned rectangle", {}},
      {"wave", {}},
      // A slot 12 px wide between two prongs: a cut at a prong's top reaching across it would bite
      // the other prong.
      {"comb", {{20, 20}, {140, 20}, {140, 100}, {86, 100}, {86, 40}, {74, 40}, {74, 100}, {20, 100}}},
      // Two lobes whose signed areas cancel.
      {"bow tie", {{30, 20}, {130, 100}, {130, 20}, {30, 100}}},
      // Two lobes of unequal size, one turning each way, crossing at (70, 60).
      {"figure eight", {{20, 60}, {50, 90}, {100, 15}, {145, 60}, {100, 105}, {50, 30}}},
      // Corners on whole pixels of a 960 x 540 or a 1920 x 1080 output: pixel centres lie exactly
      // on the edges every few pixels.
      {"integer triangle", {{900.0 / 12, 680.0 / 9}, {1240.0 / 12, 380.0 / 9}, {960.0 / 12, 380.0 / 9}}},
      {"circle of 300 points", {}},
      // The thin crescent of a real layout (2 Faces, "Right Side"), scaled down.
      {"crescent", {}},
      // A point 0.4 px beside a corner and one halfway along a straight edge.
      {"stray points", {{30, 100}, {20, 20}, {20.4, 20}, {140, 30}, {135, 65}, {130, 100}}},
  };
  // A rectangle turned by 30 degrees: corners top left, top right, bottom right, bottom left.
  const double c = std::cos(0.5235987755982988), sn = std::sin(0.5235987755982988);
  for (const auto& corner : {std::array<double, 2>{-30, 18}, {30, 18}, {30, -18}, {-30, -18}}) {
    layout[6].points.push_back({110 + corner[0] * c - corner[1] * sn, 50 + corner[0] * sn + corner[1] * c});
  }
  // As many points as the reader keeps, with concave stretches.
  for (int i = 0; i < 256; ++i) {
    const double t = 6.283185307179586 * i / 256.0;
    const double r = 42.0 + 9.0 * std::sin(7.0 * t);
    layout[7].points.push_back({80 + r * std::cos(t), 60 + r * std::sin(t)});
  }
  // More points than the reader keeps.
  for (int i = 0; i < 300; ++i) {
    const double t = 6.283185307179586 * i / 300.0 + 0.2;
    layout[12].points.push_back({80 + 45 * std::cos(t), 60 + 45 * std::sin(t)});
  }
  const double crescent[][2] = {{1159, 507}, {1111, 549}, {1112, 580}, {1115.728271484375, 735.074951171875},
                                {1143, 741}, {1139, 799}, {1132, 832}, {1109, 908}, {1052, 1001}, {1081, 985},
                                {1115, 933}, {1172.02880859375, 711.2733154296875}, {1179.066162109375, 661.6865234375}};
  // From its composition (y down) into the layout's frame (y up).
  for (const auto& p : crescent) layout[13].points.push_back({(p[0] - 1040.0) * 0.2 + 10.0, 110.0 - (p[1] - 500.0) * 0.2});
  return layout;
}

}  // namespace

// Two grid boxes of 2 x 2 cells, the corner animation at rest spread over the cells, so that each
// cell's corners differ.
Scene cellsSetApart() {
  Scene s;
  s.slices = 1;
  s.gridColumns = 2;
  s.gridRows = 1;
  s.columns = 2;
  s.rows = 2;
  s.cellGap = 4;
  s.cornerAnimation = 0.6f;
  s.animationSpread = 0.5f;
  return s;
}

Scene onLayout(const char* first, const char* last, bool shape) {
  Scene s;
  s.slices = 0;
  s.sliceFrom = static_cast<float>(layoutPosition(first));
  s.sliceTo = static_cast<float>(layoutPosition(last));
  s.polygonSlices = shape ? 1.0f : 0.0f;
  return s;
}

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

  s = cellsSetApart();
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

  s = onLayout("concave", "concave", true);
  s.cornerShape = 2;
  s.cornersAll = 0.6f;
  s.thickness = 3;
  s.innerLine = 1;
  s.innerShape = 1;
  s.innerCorners = 0.8f;
  s.innerInset = 8;
  s.innerThickness = 2;
  s.fill = 1;
  s.glow = 0.8f;
  s.glowSize = 4;
  add("polygon_concave", kLayoutWidth, kLayoutHeight, s);

  s = onLayout("triangle", "triangle", true);
  s.cornerShape = 1;
  s.cornersAll = 0.5f;
  s.echoLines = 1;
  s.maskSource = 1;
  s.color1 = kRed;
  s.color2 = kGreen;
  s.stripeAmount = 1;
  s.stripeDensity = 12;
  add("polygon_triangle_masked", kLayoutWidth, kLayoutHeight, s);

  s = onLayout("wave", "wave", true);
  s.cornersAll = 1.0f;
  s.thickness = 3;
  s.fill = 2;
  s.color1 = kRed;
  s.color2 = kBlue;
  s.stripeAmount = 1;
  s.stripeDensity = 25;
  s.glow = 1.0f;
  s.glowSize = 6;
  add("polygon_256_points", kLayoutWidth, kLayoutHeight, s);

  s = onLayout("off frame", "off frame", true);
  s.cornerShape = 2;
  s.cornersAll = 1.0f;
  s.thickness = 5;
  s.echoLines = 2;
  s.glow = 0.5f;
  s.glowSize = 8;
  s.frameOnly = 0;
  s.sourceMix = 0.5f;
  add("polygon_off_frame", kLayoutWidth, kLayoutHeight, s);

  s = onLayout("small", "small", true);
  s.cornerShape = 3;
  s.cornersAll = 0.5f;
  s.thickness = 5;
  s.echoLines = 4;
  s.echoGap = 3;
  add("polygon_small_echoes", kLayoutWidth, kLayoutHeight, s);

  // Corners of 0.01 px or less stay square, edges included.
  s = onLayout("sharp and obtuse", "sharp and obtuse", true);
  s.cornerShape = 2;
  s.cornersAll = 0.0002f;
  s.thickness = 3;
  add("polygon_corners_too_small", kLayoutWidth, kLayoutHeight, s);

  // The marquee on every profile, its swap and a square corner: dashes on the outline and an echo
  // with glow, comets on every line, the inner line included, running both ways.
  static const char* const dashNames[] = {"marquee_dashes_curve_in", "marquee_dashes_curve_out",
                                          "marquee_dashes_chamfer", "marquee_dashes_notch", "marquee_dashes_steps"};
  static const char* const cometNames[] = {"marquee_comets_curve_in", "marquee_comets_curve_out",
                                           "marquee_comets_chamfer", "marquee_comets_notch", "marquee_comets_steps"};
  for (int k = 0; k < 5; ++k) {
    s = profile(static_cast<float>(k));
    // Cuts well short of the middle of a side: a line's nearest point is sought in the pixel's
    // own quarter of the cell.
    s.cornersAll = 0.6f;
    s.fillOpacity = 0.5f;
    s.marquee = 1;
    s.dashCount = 7;
    s.dashLength = 0.4f;
    s.dashSoftness = k % 2 == 0 ? 0.0f : 0.5f;
    s.echoLines = 1;
    s.echoGap = 4;
    s.glow = 0.7f;
    s.glowSize = 4;
    add(dashNames[k], 160, 120, s);
    s.marquee = 2;
    s.dashCount = 5;
    s.dashLength = 0.7f;
    s.marqueeLines = 2;
    s.innerLine = 1;
    s.innerShape = static_cast<float>(4 - k);
    s.innerInset = 12;
    s.marqueeSpeed = k % 2 == 0 ? 0.0f : -1e-6f;
    add(cometNames[k], 160, 120, s);
  }

  // Every cell of a box and every cell of the grid is an outline of its own.
  s = Scene();
  s.columns = 3;
  s.rows = 2;
  s.cellGap = 10;
  s.cornersAll = 1.0f;
  s.topLeft = s.topRight = s.bottomLeft = s.bottomRight = 0.5f;
  s.marquee = 1;
  s.dashCount = 3;
  s.glow = 0.5f;
  s.glowSize = 3;
  add("marquee_cells", 320, 110, s);
  s = Scene();
  s.slices = 1;
  s.gridColumns = 3;
  s.gridRows = 2;
  s.gridGap = 8;
  s.cornerShape = 2;
  s.marquee = 2;
  s.dashCount = 4;
  s.dashLength = 1.0f;
  add("marquee_grid", 240, 120, s);
  // Staggered from right to left, each cell's dashes a share of a period behind the one before,
  // back against the way they run.
  s.marquee = 1;
  s.dashLength = 0.5f;
  s.sliceOrder = 2;
  s.stagger = 0.8f;
  s.marqueeSpeed = -1e-6f;
  add("marquee_grid_stagger", 240, 120, s);
  // Cells of one box that the corner animation sets apart measure their own lines, the echoes and
  // the inner line dashed with the outline.
  s = cellsSetApart();
  // Cuts well short of the middle of a side at the oscillator's height, some going negative at its
  // trough.
  s.cornersAll = 0.3f;
  s.thickness = 3;
  s.echoLines = 1;
  s.echoGap = 3;
  s.innerLine = 1;
  s.innerInset = 10;
  s.innerCorners = 0.4f;
  s.marquee = 1;
  s.dashCount = 5;
  s.marqueeLines = 2;
  s.glow = 0.5f;
  s.glowSize = 3;
  add("marquee_cells_animated", 240, 120, s);
  // Echoes deep inside small Curve In corners pass inside the arcs, where they turn sharp.
  s = Scene();
  s.cornersAll = 0.08f;
  s.thickness = 3;
  s.echoLines = 3;
  s.echoGap = 5;
  s.marquee = 1;
  s.dashCount = 6;
  add("marquee_echoes_sharp_curve_in", 160, 120, s);

  static const char* const profileNames[] = {"polygon_curve_in", "polygon_curve_out", "polygon_chamfer",
                                             "polygon_notch", "polygon_steps"};
  for (int k = 0; k < 5; ++k) {
    s = onLayout("sharp and obtuse", "sharp and obtuse", true);
    s.cornerShape = static_cast<float>(k);
    s.cornersAll = 1.0f;
    s.thickness = 3;
    s.fill = 1;
    s.fillOpacity = 1;
    s.fillColor = kBlue;
    add(profileNames[k], kLayoutWidth, kLayoutHeight, s);
  }

  // The marquee along polygons drawn as their outlines, from the first point clockwise: dashes
  // round arcs tangent to the edges, with an echo; comets both ways round an L whose corners,
  // negative, bite arcs about the vertices, its concave vertex uncut, the inner line notched; dashes
  // round steps, which measure as long as the corners they replace. As boxes, the box's outline.
  s = onLayout("sharp and obtuse", "sharp and obtuse", true);
  s.cornerShape = 1;
  s.cornersAll = 0.7f;
  s.thickness = 3;
  s.echoLines = 1;
  s.echoGap = 2;
  s.glow = 0.6f;
  s.glowSize = 3;
  s.fill = 1;
  s.fillOpacity = 0.5f;
  s.marquee = 1;
  s.dashCount = 6;
  s.dashLength = 0.45f;
  s.dashSoftness = 0.3f;
  add("polygon_marquee_dashes", kLayoutWidth, kLayoutHeight, s);
  s.polygonSlices = 0;
  add("polygon_marquee_dashes_box", kLayoutWidth, kLayoutHeight, s);
  s = onLayout("concave", "concave", true);
  s.cornerShape = 1;
  // The corner animation at its trough, locked to the beat, takes the corners below 0.
  s.cornersAll = 0.1f;
  s.cornerAnimation = 0.8f;
  s.animationSpread = 0;
  s.bpmSync = 3;
  s.barPhase = 0.1875f;
  s.thickness = 3;
  s.echoLines = 1;
  s.echoGap = 2;
  s.innerLine = 1;
  s.innerThickness = 2;
  s.innerShape = 3;
  s.innerInset = 9;
  s.glow = 0.5f;
  s.glowSize = 2;
  s.marquee = 2;
  s.marqueeLines = 2;
  s.dashCount = 5;
  s.dashLength = 0.7f;
  s.dashSoftness = 0;
  for (const float speed : {1e-6f, -1e-6f}) {
    s.marqueeSpeed = speed;
    add(speed > 0.0f ? "polygon_marquee_comets" : "polygon_marquee_comets_back", kLayoutWidth, kLayoutHeight, s);
  }
  s = onLayout("triangle", "triangle", true);
  s.cornerShape = 4;
  s.cornersAll = 0.8f;
  s.thickness = 2;
  s.marquee = 1;
  s.dashCount = 9;
  s.dashLength = 0.5f;
  add("polygon_marquee_steps", kLayoutWidth, kLayoutHeight, s);

  // Cuts held back by the other edges near them: arcs that would span the slot, and notches
  // twice as deep as they are wide.
  s = onLayout("comb", "comb", true);
  s.cornersAll = 1.0f;
  s.thickness = 2;
  s.fill = 1;
  s.fillOpacity = 1;
  add("polygon_comb_curve_in", kLayoutWidth, kLayoutHeight, s);
  s.cornerShape = 3;
  add("polygon_comb_notch", kLayoutWidth, kLayoutHeight, s);

  // Self-crossing outlines: both lobes filled and cut alike, in Shape and in Box.
  s = onLayout("bow tie", "figure eight", true);
  s.cornerShape = 1;
  s.cornersAll = 0.8f;
  s.thickness = 2;
  s.fill = 1;
  add("polygon_self_crossing", kLayoutWidth, kLayoutHeight, s);
  s.polygonSlices = 0;
  add("polygon_self_crossing_box", kLayoutWidth, kLayoutHeight, s);

  // Filled, no lines: a pixel on an edge inside a cut must not show the fill.
  s = onLayout("integer triangle", "integer triangle", true);
  s.cornersAll = 1.0f;
  s.thickness = 0;
  s.fill = 1;
  s.fillOpacity = 1;
  add("polygon_edge_through_centres", 960, 540, s);

  // The rectangle around all 300 points, never the first 256 closed by a chord.
  s = onLayout("circle of 300 points", "circle of 300 points", true);
  s.cornersAll = 0.5f;
  s.glow = 0.6f;
  s.glowSize = 3;
  add("polygon_300_points", kLayoutWidth, kLayoutHeight, s);
  s.polygonSlices = 0;
  add("polygon_300_points_box", kLayoutWidth, kLayoutHeight, s);

  // The default look on the thin crescent, filled: one piece.
  s = defaultsAtRest();
  s.slices = 0;
  s.sliceFrom = s.sliceTo = static_cast<float>(layoutPosition("crescent"));
  s.polygonSlices = 1;
  s.fill = 1;
  add("polygon_crescent_default_look", 2 * kLayoutWidth, 2 * kLayoutHeight, s);

  s = onLayout("stray points", "stray points", true);
  s.cornerShape = 2;
  s.cornersAll = 1.0f;
  s.thickness = 3;
  s.fill = 1;
  add("polygon_stray_points", kLayoutWidth, kLayoutHeight, s);

  // An inner line deeper than the triangle is wide draws nothing, not even glow; nor does a
  // shape the inset leaves no room in.
  s = onLayout("triangle", "triangle", true);
  s.innerLine = 1;
  s.innerInset = 30;
  s.innerThickness = 3;
  s.thickness = 2;
  s.glow = 1.0f;
  s.glowSize = 6;
  add("polygon_inner_line_too_deep", kLayoutWidth, kLayoutHeight, s);
  s.innerLine = 0;
  s.inset = 30;
  add("polygon_inset_too_deep", kLayoutWidth, kLayoutHeight, s);

  s = onLayout("small", "sharp and obtuse", false);
  s.glow = 0.6f;
  s.glowSize = 3;
  add("polygons_as_boxes", kLayoutWidth, kLayoutHeight, s);

  s = onLayout("concave", "wave", true);
  s.cornerAnimation = 0.5f;
  s.animationSpread = 0.7f;
  s.cornerShape = 1;
  s.innerLine = 1;
  s.innerInset = 5;
  s.innerThickness = 1.5f;
  s.thickness = 2;
  add("polygons_with_rectangles", kLayoutWidth, kLayoutHeight, s);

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

  // Across the stage: a chase of one slice stepping through every order, four beats running
  // (bar phases in the middle of beats 0 to 3, past the fade).
  static const char* const orderNames[] = {"layout", "left_to_right", "right_to_left", "top_to_bottom",
                                           "bottom_to_top", "from_centre", "random"};
  static const float kBeatPhases[] = {0.1f, 0.35f, 0.6f, 0.85f};
  static std::deque<std::string> stageNames;  // the scenes keep pointers into it
  const auto named = [](const std::string& text) { return stageNames.emplace_back(text).c_str(); };
  for (int order = 0; order < 7; ++order) {
    for (int step = 0; step < 4; ++step) {
      s = stage("");
      s.chase = 1;
      s.sliceOrder = static_cast<float>(order);
      s.barPhase = kBeatPhases[step];
      add(named(std::string("stage_one_") + orderNames[order] + "_" + std::to_string(step)), 160, 90, s);
    }
  }
  s = stage("");
  s.chase = 3;
  s.sliceOrder = 1;
  s.barPhase = 0.35f;
  add("stage_every_other", 160, 90, s);

  s = Scene();
  s.slices = 1;
  s.gridColumns = 5;
  s.gridRows = 2;
  s.chase = 4;
  s.chaseStep = 1;
  s.sliceOrder = 5;
  s.barPhase = 0.3f;
  add("grid_half_from_centre", 200, 80, s);

  // "Half" of an odd count lights the larger half: two of three, not one.
  s = Scene();
  s.slices = 1;
  s.gridColumns = 3;
  s.gridRows = 1;
  s.chase = 4;
  s.sliceOrder = 1;
  s.barPhase = 0.3f;
  add("grid_half_of_three", 150, 60, s);

  s = Scene();
  s.slices = 1;
  s.gridColumns = 4;
  s.gridRows = 3;
  s.chase = 2;
  s.sliceOrder = 6;
  s.barPhase = 0.6f;
  s.fill = 1;
  add("grid_two_random_order", 200, 120, s);

  // Halfway through the fade: the slice the chase left keeps half its light.
  s = stage("");
  s.chase = 1;
  s.sliceOrder = 3;
  s.chaseFade = 0.4f;
  s.barPhase = 0.3f;
  s.glow = 0.6f;
  s.glowSize = 3;
  add("stage_fade_halfway", 160, 90, s);

  // A dimmed slice keeps 0.3 of everything the effect adds, the masked source included.
  s = stage("");
  s.chase = 2;
  s.sliceOrder = 1;
  s.chaseDim = 0.3f;
  s.barPhase = 0.6f;
  s.maskSource = 1;
  s.fill = 2;
  s.stripeAmount = 1;
  s.spokes = 5;
  add("stage_dim_masked", 160, 90, s);

  // A full period of stagger on the corner animation, locked to the beat.
  s = stage("");
  s.sliceOrder = 1;
  s.stagger = 1;
  s.cornerAnimation = 0.8f;
  s.animationSpread = 0;
  s.bpmSync = 3;
  s.barPhase = 0.3f;
  add("stage_stagger_corners", 160, 90, s);

  // Stagger on the corners, stripes and fans of a grid's first frame, whose clocks stand at 0
  // but run: the stripes and spokes shift by the direction they run in.
  s = Scene();
  s.slices = 1;
  s.gridColumns = 4;
  s.gridRows = 2;
  s.sliceOrder = 2;
  s.stagger = 0.7f;
  s.cornerAnimation = 0.6f;
  s.animationSpread = 0.1f;
  s.stripeAmount = 1;
  s.stripeDensity = 20;
  s.stripeSpeed = -0.5f;
  s.spokes = 6;
  s.spokeLength = 0.9f;
  s.spokeRotation = 1.0f;
  add("grid_stagger_clocks", 240, 120, s);

  // A column's cells share a place: the chase lights them together, the column it reaches coming
  // up as the one it left goes down (two fifths into a fade of half a step).
  s = Scene();
  s.slices = 1;
  s.gridColumns = 4;
  s.gridRows = 2;
  s.sliceOrder = 1;
  s.chase = 1;
  s.chaseFade = 0.5f;
  s.barPhase = 0.3f;
  s.stagger = 1.0f;
  s.cornerAnimation = 0.6f;
  s.animationSpread = 0.0f;
  add("grid_columns_chase_and_fade_together", 240, 120, s);

  // "Bounce" on its way back: quarter-beat steps, the sixth step lights the fourth of five
  // columns as the fifth fades out.
  s = Scene();
  s.slices = 1;
  s.gridColumns = 5;
  s.gridRows = 1;
  s.sliceOrder = 1;
  s.chase = 6;
  s.chaseStep = 0;
  s.chaseFade = 0.5f;
  s.barPhase = 5.2f / 16.0f;
  add("grid_bounce_turning_back", 200, 60, s);

  // "Build" with three of four places lit, the third coming up; on the fifth step all go dark.
  s = Scene();
  s.slices = 1;
  s.gridColumns = 4;
  s.gridRows = 1;
  s.sliceOrder = 2;
  s.chase = 7;
  s.chaseStep = 0;
  s.chaseFade = 0.5f;
  s.barPhase = 2.2f / 16.0f;
  add("grid_build_three_of_four", 200, 60, s);
  s.barPhase = 4.2f / 16.0f;
  add("grid_build_dark_step", 200, 60, s);

  // "Animation Spread" alone sets the boxes apart by place: right to left, each a little later.
  s = stage("");
  s.sliceOrder = 2;
  s.cornerAnimation = 0.8f;
  s.animationSpread = 0.25f;
  s.bpmSync = 3;
  s.barPhase = 0.3f;
  add("stage_spread_by_place", 160, 90, s);

  // Polygon slices along their outlines, chased one at a time.
  s = onLayout("concave", "wave", true);
  s.chase = 1;
  s.sliceOrder = 4;
  s.chaseDim = 0.2f;
  s.stagger = 0.5f;
  s.cornerAnimation = 0.5f;
  s.bpmSync = 3;
  s.barPhase = 0.35f;
  add("polygons_chase_bottom_to_top", kLayoutWidth, kLayoutHeight, s);

  // The default look's dashes under a strong, wide glow: it falls off round each dash's ends as it
  // does beside it, round the arcs and the chamfered inner line too.
  s = defaultsAtRest();
  s.marquee = 1;
  s.marqueeLines = 2;
  s.glow = 1.5f;
  s.glowSize = 20;
  add("marquee_default_look_glow", 240, 160, s);
  // Cuts that cross the middle of a side, where the quarter beside draws its own line: the dashes
  // spread evenly over the line as drawn. Curve In at the whole cut meets in cusps at the middles of
  // the short sides; a whole notch leaves a bar, its line down the notch's side as far as the
  // middle; whole steps turn back over the short sides' middles; echoes run deeper still. Ten dashes
  // put the sides' middles in the middle of a dash or of a gap, where pixels off the line see them
  // alike whichever point of the line nearby they measure from.
  static const char* const meetNames[] = {"marquee_cuts_meet_curve_in", "marquee_cuts_meet_notch",
                                          "marquee_cuts_meet_steps"};
  static const float meetShapes[] = {0, 3, 4};
  for (int k = 0; k < 3; ++k) {
    s = Scene();
    s.cornerShape = meetShapes[k];
    s.cornersAll = 1.0f;
    s.thickness = 3;
    s.echoLines = k == 0 ? 2.0f : 0.0f;
    s.echoGap = 2;
    s.marquee = 1;
    s.dashCount = 10;
    s.dashSoftness = 0;
    s.glow = 0.6f;
    s.glowSize = 3;
    add(meetNames[k], 200, 120, s);
  }
  // Dashes placed by hand, a quarter of a period clockwise, round chamfers and an echo.
  s = profile(2);
  s.cornersAll = 0.6f;
  s.marquee = 1;
  s.dashCount = 6;
  s.dashOffset = 0.25f;
  s.echoLines = 1;
  s.echoGap = 3;
  s.glow = 0.8f;
  s.glowSize = 5;
  add("marquee_dash_offset", 160, 120, s);
  // Along a polygon's outline from the middle of its first edge, placed by hand, the glow round the
  // dashes' ends.
  s = onLayout("sharp and obtuse", "sharp and obtuse", true);
  s.cornerShape = 2;
  s.cornersAll = 0.8f;
  s.thickness = 3;
  s.marquee = 1;
  s.dashCount = 7;
  s.dashLength = 0.35f;
  s.dashOffset = 0.6f;
  s.glow = 1.2f;
  s.glowSize = 8;
  add("polygon_marquee_glow_offset", kLayoutWidth, kLayoutHeight, s);

  // Lines that draw themselves, clockwise from the middle of the top side: every profile a third
  // and two thirds drawn, the heads on the arcs and cuts round the lower corners, the fill fading
  // in as the line closes. Cuts short of the sides' middles, as for the marquee.
  static const char* const drawNames[][2] = {{"draw_curve_in_third", "draw_curve_in_two_thirds"},
                                             {"draw_curve_out_third", "draw_curve_out_two_thirds"},
                                             {"draw_chamfer_third", "draw_chamfer_two_thirds"},
                                             {"draw_notch_third", "draw_notch_two_thirds"},
                                             {"draw_steps_third", "draw_steps_two_thirds"}};
  for (int k = 0; k < 5; ++k) {
    s = profile(static_cast<float>(k));
    s.cornersAll = 0.6f;
    s.draw = 3;
    for (int part = 0; part < 2; ++part) {
      s.drawAmount = (part + 1) / 3.0f;
      add(drawNames[k][part], 160, 120, s);
    }
  }
  // Two heads from the top middle, each a fifth of the way round, on the outline and its echo,
  // each line by its own length; then erased from the anchor on, the far side left (a half-beat
  // cycle at 0.8, 0.47 of each half gone), the fill fading with it.
  s = Scene();
  s.cornerShape = 2;
  s.cornersAll = 0.6f;
  s.thickness = 3;
  s.echoLines = 1;
  s.echoGap = 3;
  s.glow = 0.5f;
  s.glowSize = 3;
  s.draw = 3;
  s.drawAmount = 0.4f;
  s.drawFrom = 1;
  add("draw_both_ways", 160, 120, s);
  s = profile(1);
  s.cornersAll = 0.6f;
  s.glow = 0.5f;
  s.glowSize = 3;
  s.draw = 2;
  s.drawCycle = 4;
  s.drawFrom = 1;
  s.barPhase = 0.1f;
  add("draw_both_ways_erasing", 160, 120, s);
  // Staggered over five columns, left to right, on and off in a four-beat cycle at 0.3: the
  // columns stand at 0.3 and 0.1 (growing), 0.9 and 0.7 (erasing) and 0.5 (held whole).
  s = Scene();
  s.slices = 1;
  s.gridColumns = 5;
  s.gridRows = 2;
  s.gridGap = 6;
  s.sliceOrder = 1;
  s.stagger = 1;
  s.thickness = 3;
  s.fill = 1;
  s.fillOpacity = 0.5f;
  s.draw = 2;
  s.drawCycle = 1;
  s.barPhase = 0.3f;
  add("draw_grid_staggered", 250, 120, s);
  // By amount, the stagger plays no part: every column half drawn.
  s.draw = 3;
  s.drawAmount = 0.5f;
  add("draw_grid_by_amount_unstaggered", 250, 120, s);
  // Free and still, the clock at 0: from right to left the places stand at 0 (nothing drawn), 0.8,
  // 0.6, 0.4 and 0.2 of a cycle that draws on over three quarters and holds.
  s = Scene();
  s.slices = 1;
  s.gridColumns = 5;
  s.gridRows = 1;
  s.gridGap = 6;
  s.sliceOrder = 2;
  s.stagger = 1;
  s.cornerShape = 1;
  s.thickness = 3;
  s.spokes = 5;
  s.spokeLength = 0.9f;
  s.draw = 1;
  s.drawCycle = 5;
  s.drawSpeed = 0;
  add("draw_grid_free_still", 250, 80, s);
  // Every line by its own length: two echoes and the inner line, their heads apart.
  s = Scene();
  s.cornerShape = 1;
  s.cornersAll = 0.5f;
  s.thickness = 3;
  s.echoLines = 2;
  s.echoGap = 3;
  s.innerLine = 1;
  s.innerShape = 2;
  s.innerInset = 14;
  s.innerThickness = 2;
  s.draw = 3;
  s.drawAmount = 1.0f / 3.0f;
  add("draw_echoes_and_inner_line", 160, 120, s);
  // The glow round a head is that of the distance to it, round at the head, none ahead of it.
  s = Scene();
  s.cornersAll = 0.6f;
  s.thickness = 3;
  s.glow = 1.0f;
  s.glowSize = 6;
  s.color1 = hsvaFromRgb(0xFF2BD6);
  s.draw = 3;
  s.drawAmount = 0.45f;
  add("draw_glow_round_the_heads", 160, 120, s);
  // The marquee's dashes, and its comets on every line both ways from the anchor, only where the
  // lines are drawn.
  s = profile(2);
  s.cornersAll = 0.6f;
  s.fillOpacity = 0.5f;
  s.marquee = 1;
  s.dashCount = 7;
  s.dashLength = 0.4f;
  s.echoLines = 1;
  s.echoGap = 4;
  s.glow = 0.7f;
  s.glowSize = 4;
  s.draw = 3;
  s.drawAmount = 0.6f;
  add("draw_marquee_dashes", 160, 120, s);
  s.marquee = 2;
  s.dashCount = 5;
  s.dashLength = 0.7f;
  s.marqueeLines = 2;
  s.innerLine = 1;
  s.innerShape = 0;
  s.innerInset = 12;
  s.drawFrom = 1;
  s.drawAmount = 0.7f;
  add("draw_marquee_comets_both_ways", 160, 120, s);
  // Half drawn, the fans, the fill and the masked source show a third of themselves.
  s = Scene();
  s.cornersAll = 1.0f;
  s.thickness = 2;
  s.spokes = 9;
  s.spokeLength = 0.8f;
  s.spokeWidth = 3;
  s.fill = 1;
  s.fillOpacity = 0.6f;
  s.maskSource = 1;
  s.glow = 0.6f;
  s.glowSize = 3;
  s.draw = 3;
  s.drawAmount = 0.5f;
  add("draw_fill_and_fans_fading", 160, 128, s);
  // Polygons drawn as their shape, clockwise from the middle of the first edge: the L with an
  // echo and the inner line, each by its own cut outline; the wave with its concave stretches;
  // the circle of 300 points as its box; the L both ways, half drawn on in a two-beat cycle.
  s = onLayout("concave", "concave", true);
  s.cornerShape = 2;
  s.cornersAll = 0.6f;
  s.thickness = 3;
  s.echoLines = 1;
  s.echoGap = 2;
  s.innerLine = 1;
  s.innerShape = 1;
  s.innerInset = 8;
  s.innerThickness = 2;
  s.fill = 1;
  s.draw = 3;
  s.drawAmount = 1.0f / 3.0f;
  add("draw_polygon_concave_third", kLayoutWidth, kLayoutHeight, s);
  s.draw = 1;
  s.drawCycle = 2;
  s.barPhase = 0.1875f;
  s.drawFrom = 1;
  s.glow = 0.6f;
  s.glowSize = 3;
  add("draw_polygon_concave_both_ways", kLayoutWidth, kLayoutHeight, s);
  s = onLayout("wave", "wave", true);
  s.cornersAll = 1.0f;
  s.thickness = 3;
  s.glow = 1.0f;
  s.glowSize = 4;
  s.draw = 3;
  s.drawAmount = 1.0f / 3.0f;
  add("draw_polygon_wave_third", kLayoutWidth, kLayoutHeight, s);
  s = onLayout("circle of 300 points", "circle of 300 points", true);
  s.cornersAll = 0.5f;
  s.thickness = 3;
  s.fill = 1;
  s.draw = 3;
  s.drawAmount = 1.0f / 3.0f;
  add("draw_polygon_300_points_third", kLayoutWidth, kLayoutHeight, s);

  return list;
}

}  // namespace

std::string stageFile() { return kstest::hostPath(KS_STAGE_FILE); }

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

const std::vector<LayoutSlice>& testLayout() {
  static const std::vector<LayoutSlice> layout = makeLayout();
  return layout;
}

const std::vector<NamedScene>& namedScenes() {
  static const std::vector<NamedScene> scenes = makeScenes();
  return scenes;
}

}  // namespace rig
