// A CPU evaluation of what the slice-cut pass draws, step by step (cells, corner profiles, lines,
// inner line, fans, stripes, fill, glow, output) in double precision, to hold the GPU's pixels
// against. It is written on its own and shares no code with the shader.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace cutref {

using Vec4 = std::array<double, 4>;

// The uniform values of one frame, as the render pass fills them.
struct Uniforms {
  double viewWidth = 0.0;
  double viewHeight = 0.0;
  double grow = 1.0;
  Vec4 srcP{1.0, 1.0, 0.0, 0.0};
  Vec4 corner{};
  Vec4 shape{};
  Vec4 grid{1.0, 1.0, 0.0, 0.0};
  Vec4 line{};
  Vec4 spoke{};
  Vec4 stripe{1.0, 0.0, 3.0, 0.0};
  Vec4 stripe2{};
  Vec4 lfo{};
  Vec4 col1{1.0, 1.0, 1.0, 1.0};
  Vec4 col2{1.0, 1.0, 1.0, 1.0};
  Vec4 fillCol{};
  std::array<double, 2> fill{};
  Vec4 out{0.0, 0.5, 1.0, 1.0};
  Vec4 poly{};  // 1 when polygon slices are drawn along their outline; "Corners All"
  // Which way the stripes and the spokes run (-1, 0, 1): a box that lags moves back along them.
  std::array<double, 2> stageDirection{};
  Vec4 marq{};  // marquee: 0 off, 1 dashes, 2 comets; dashes per outline; lit part; phase in periods
  // lines: 0 outline, 1 and echoes, 2 all; softness; direction of travel; of the clock (0: still)
  Vec4 marq2{1.0, 0.1, 1.0, 0.0};
  // Periods the dash pattern is placed clockwise by hand, on top of the marquee's phase.
  double dashOffset = 0.0;
  // The draw: 0 off, 1 on, 2 on and off, 3 by amount; the cycle's phase (0 to 1); the share of a
  // cycle the lines stay whole; the amount drawn by hand.
  Vec4 draw{};
  double drawFrom = 0.0;  // 0: one head, clockwise from the anchor; 1: two, both ways from it
};

// One box as the geometry hands it over: centre, unit x axis, half sizes, box index; how many
// periods its clocks lag behind the first box's, and the share of its fragments the chase lets through.
struct Box {
  double cx, cy, ax, ay, halfWidth, halfHeight, index;
  double lag = 0.0;
  double light = 1.0;
  double place = 0.0;  // in the slice order, ties sharing one
};

// A slice's outline in output pixels, for a box drawn along it; empty for a box drawn as a box.
using Outline = std::vector<std::array<double, 2>>;

// Source picture lookup at a texture coordinate, premultiplied RGBA in 0..1.
using Sampler = std::function<Vec4(double u, double v)>;

// Corner profile distance: negative inside the rectangle of half size (hx, hy) whose corner at
// (hx, hy) is cut by `profile` of size c; (px, py) already folded into the first quadrant.
double cornerDistance(double px, double py, double hx, double hy, double c, int profile);

// The fragment of one box at output position (px, py): false when the cell is too small to draw
// (the fragment is dropped), else `out` is the premultiplied colour before any clamping.
bool shade(const Uniforms& u, const Box& box, double px, double py, const Sampler& source, Vec4& out);

// The fragment of a box drawn along its slice's outline (as shapeOutline leaves it): the outline
// with every convex vertex cut (built as a fine polyline, arcs included), its distance by brute
// force and its inside by the even-odd rule. Nothing where the shape is too thin for the inset.
bool shadePolygon(const Uniforms& u, const Box& box, const Outline& outline, double px, double py,
                  const Sampler& source, Vec4& out);

// Signed distance (negative inside, even-odd) from (px, py) to a closed polyline.
double polylineDistance(const Outline& points, double px, double py);

// The outline a polygon slice is drawn along: without points under a pixel from the last one kept
// and without points on the straight line between their neighbours.
Outline shapeOutline(const Outline& outline);

// The radius of the largest circle inside the outline (even-odd), to a quarter pixel.
double deepest(const Outline& outline);

// The outline with its convex vertices cut by `profile`, each by `share` of its longest cut: half
// its shorter edge, and no more than the distance to the nearest other edge (half that for Notch
// and Steps, which reach twice their size). A vertex is convex where the inside of its turn is
// filled by the even-odd rule; those where the outline turns by less than 10 degrees or more
// than 170 stay. firstPiece, when given, receives how many of the points the first vertex became,
// and arcs which runs of points lie on the arcs of Curve In and Curve Out.
struct ArcPiece {
  size_t first, last;     // the points on the arc, ends included
  double ox, oy, r;       // centre and radius
  double a0, sweep;       // the angle at `first`, and the signed angle to `last`
};
Outline cutOutline(const Outline& outline, double share, int profile, size_t* firstPiece = nullptr,
                   std::vector<ArcPiece>* arcs = nullptr);

// What the marquee makes of a line at `position` px along an outline `length` px round (clockwise
// from the middle of the top side or of a polygon's first edge), on a box whose clocks lag `lag`
// periods: how much of it is lit, and, past the end of the nearest dash's fully lit middle, how
// far along the line and how lit the dash is at that end (a dash's glow is that of a shape).
struct DashLight {
  double lit = 0.0;
  double beyond = -1.0;  // px past the end of the dash's fully lit middle; negative within it
  double end = 0.0;
};
DashLight marqueeLight(const Uniforms& u, double position, double length, double lag);

// The glow around a dashed line at `across` px from its band, of spread sigma: as lit as the line
// beside it, and around a dash's end that of the distance to the dash.
double dashGlow(const DashLight& light, double across, double sigma);

// The part of every line of a box the draw leaves, each a share of the line's own length: from
// `erase` to `grow`. The whole line when the draw is off.
struct DrawSpan {
  double grow = 1.0;
  double erase = 0.0;
};
DrawSpan drawSpan(const Uniforms& u, const Box& box);

// What the draw leaves of a line at `position` px along it, `length` px round (measured as the
// marquee measures it): `past` is how far along the line the point lies beyond the nearest end of
// the drawn part, negative within it (minus infinity on a line drawn whole, which has no ends, and
// plus infinity on one not drawn at all); how much of it is lit, and the share of its glow left
// round the heads.
struct DrawLight {
  double past = 0.0;
  double lit = 0.0;
  double glow = 0.0;
};
DrawLight drawLight(const Uniforms& u, const DrawSpan& span, double position, double length);

// The share of the fans, the fill and the masked source that shows as the lines close.
double drawnShare(const DrawSpan& span);

// The closed line `depth` px inside the edge of a shape given by its signed distance, as a fine
// polyline found along rays from the origin (the shape and its inner lines are star-shaped about
// it), counter-clockwise.
Outline levelLine(const std::function<double(double, double)>& distance, double depth, double reach);

// A closed polyline measured for arc-length look-ups: the position of a point's nearest point on
// it, clockwise from `start` (a position counter-clockwise from the first point).
class Track {
 public:
  Track() = default;
  explicit Track(Outline line);
  void setStart(double ccwPosition) { start = ccwPosition; }
  double length() const { return total; }
  double clockwiseFromStart(double px, double py) const;
  // The counter-clockwise position where the polyline first crosses the line through (ox, oy)
  // along (dx, dy) within the quarter where x has the sign of sx and y that of sy; -1 if never.
  double crossing(double ox, double oy, double dx, double dy, double sx, double sy) const;

 private:
  Outline points;
  std::vector<double> along;
  double total = 0.0;
  double start = 0.0;
  double cell = 4.0;
  double minX = 0.0, minY = 0.0;
  int columns = 0, rows = 0;
  std::vector<std::vector<int>> buckets;
};

// What the target holds at output position (px, py) after the pass: every box whose grown quad
// covers the position blended in draw order over `background` (premultiplied over), each
// fragment clamped to 0..1 first as a normalised target does. outlines[i], when there is one and
// it is not empty, draws box i along that outline.
Vec4 composite(const Uniforms& u, const std::vector<Box>& boxes, const Vec4& background, double px, double py,
               const Sampler& source, const std::vector<Outline>& outlines = {});

}  // namespace cutref
