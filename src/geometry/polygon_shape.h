// What the cut shader needs to know about a polygon slice beyond its points: which corners it
// cuts and how far, how deep the shape is, and how much of the frame it fills. Worked out once
// per layout rebuild, never per frame.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/slice_layout.h"

namespace fx {

// A vertex is cut only where the outline turns by 10 to 170 degrees (this is the sine of 10):
// the bends of a smooth outline drawn in many points stay as they are, and so do needle points,
// where a cut's arithmetic would lose its precision.
constexpr float kMinCutTurn = 0.17364818f;
// Points nearer than this to the last one kept are left out of a polygon drawn as its shape, so
// that a stray point beside a corner does not shrink the corner's cut to nothing.
constexpr float kMinCornerStep = 1.0f;
// A point this close to the straight line between its neighbours is left out for the same reason.
constexpr float kStraightTolerance = 0.01f;

// The outline the shader walks: `in` without the points closer than kMinCornerStep to the last
// one kept and without the points on a straight line between their neighbours.
void cornerOutline(const std::vector<Vec2>& in, std::vector<Vec2>& out);

// Even-odd rule, as the shader fills.
bool insideEvenOdd(const Vec2* v, size_t n, double x, double y);

// The area the even-odd rule fills: a self-crossing outline whose loops cancel in the signed area
// still fills its loops.
double evenOddArea(const Vec2* v, size_t n, std::vector<double>& ys, std::vector<double>& xs);

// The radius of the largest circle inside the outline (even-odd), to within a quarter pixel.
struct DepthCell {
  double x, y, half, distance, bound;
};
double deepestInside(const Vec2* v, size_t n, std::vector<DepthCell>& scratch);

// Per vertex, four floats: x, y, half the shorter of its two edges, and the distance from the
// vertex to the nearest edge that is not its own, or the shorter edge when that is nearer, when
// the vertex is cut (0 when it is not). A
// vertex is cut where the outline turns by 10 to 170 degrees and the inside of the turn is inside
// the shape by the even-odd rule, so a loop of a self-crossing outline is cut as a shape of its own.
void cornerTexels(const Vec2* v, size_t n, std::vector<float>& out);

// What measures a position along the cut outline, n + 1 texels after the n that cornerTexels put
// at texel `cornerFirst` of `out`: for each point k, and after the last for the whole outline, the
// length from the first point to point k, then the sum over the points before k of how much each
// one's cut shortens the outline per unit of the share cut, for Curve In, Curve Out and Chamfer
// (Notch and Steps replace two cut lengths by two). A shader works out any frame's lengths from
// these and the share alone.
void arcTexels(const Vec2* v, size_t n, size_t cornerFirst, std::vector<float>& out);

// 1 when the points run clockwise on the output (y up), -1 when the other way; the sign of the
// area the outline encloses, positive for a self-crossing one whose loops cancel.
float clockwiseSign(const Vec2* v, size_t n);

}  // namespace fx
