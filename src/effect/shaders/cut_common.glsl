// Shared by both stages of every cut program.

// The values every cut program reads, filled once a frame from CutValues (effect/cut_values.h),
// member for member.
layout(std140) uniform CutValues {
  vec4 corners;      // top-left, top-right, bottom-left, bottom-right, times "Corners All"
  vec4 lineColour1;
  vec4 lineColour2;
  vec4 fillColour;
  vec2 viewSize;     // output pixels
  vec2 sourceScale;  // the share of the input texture the picture fills
  vec2 cellCounts;   // columns, rows
  vec2 stripeAxis;   // unit vector across the stripes
  float cellGap;
  float inset;
  float cornerShape;  // the outline's corner profile
  float innerShape;   // the inner line's
  float innerCorners;
  float innerInset;
  float thickness;       // of the outline and each echo line
  float echoCount;
  float echoGap;
  float innerThickness;  // 0 without an inner line
  float spokeCount;
  float spokeLength;
  float spokeWidth;
  float spokePhase;
  float stripeDensity;
  float stripePhase;
  float stripeWidth;
  float stripeSoftness;
  float stripeAmount;
  float swing;        // how far the oscillator moves the corners
  float swingPhase;
  float swingSpread;  // how far apart boxes and cells swing
  float fillMode;     // 0 none, 1 the fill colour, 2 the stripes' colour
  float fillOpacity;
  float glow;
  float glowSigma;
  float brightness;
  float opacity;
  float maskSource;   // 1 when the source shows only inside the shapes
  float shapes;       // 1 when polygons are drawn along their outlines
  float cornersAll;
  float grow;         // how far a box's tiles reach past it, for the glow
  float chaseStart;   // the chase step's window of places: start, length, stride
  float chaseLength;
  float chaseStride;
  float placeCount;
  float chaseBeforeStart;  // the step before's window, and how much of its light is left
  float chaseBeforeLength;
  float chaseBeforeStride;
  float chaseFading;
  float stagger;        // how many periods the last box lags the first
  float stripeTurn;     // which way the stripes and the spokes run: a box behind is moved back
  float spokeTurn;
  float chaseDarkening; // how much a box the chase leaves is darkened
  float marqueeMode;    // 0 off, 1 dashes, 2 comets
  float dashCount;      // dashes per outline
  float dashLength;     // lit share of a period
  float marqueePhase;   // in periods
  float marqueeLines;   // 0 the outline, 1 and the echoes, 2 every line
  float dashSoftness;
  float marqueeTravel;  // +1 or -1: the way the dashes travel
  float marqueeTurn;    // the way the marquee's clock runs, 0 when still
  float glowReach;      // how far past the nearest line the glow still shows
  float dashOffset;     // in periods, clockwise: where the pattern stands when the clock is still
  float drawMode;       // 0 off, 1 draw on, 2 draw on and off, 3 by amount
  float drawPhase;      // in cycles
  float drawAmount;     // the share of each line drawn by amount
  float drawHold;       // the share of a cycle the closed lines stay whole
  float drawBoth;       // 1 when two heads run both ways from the anchor
} params;

// The squared distance past the nearest line beyond which no glow shows (CutValues' glowReach:
// gain x fxG(d) < 1/(255 x 64) there, so even 64 overlapping quads leaving at one pixel change it
// by less than one level), or -1 where no line glows.
float glowReach2(bool noLines) {
  return (noLines || params.glowReach <= 0.0) ? -1.0 : params.glowReach * params.glowReach;
}

// How deep below the outline its deepest band lies: band k of the outline and echoes lies between
// depths k (T + gap) and k (T + gap) + T (a negative gap only moves echoes outwards).
float deepestBand() {
  float T = params.thickness;
  float echoes = clamp(floor(params.echoCount + 0.5), 0.0, 4.0);
  return T > 0.01 ? T + echoes * max(T + params.echoGap, 0.0) : 0.0;
}

// Whether a shape's inside shows nothing but its lines and their glow: neither fill nor masked
// source shows there.
bool insideShowsNothing() {
  return (params.maskSource <= 0.5 && (int(params.fillMode + 0.5) == 0 || params.fillOpacity == 0.0)) ||
         params.opacity == 0.0;
}

// The oscillator at a box or cell `place` periods along its spread, lagging `lag` periods.
float swingAt(float lag, float place) {
  return params.swing * sin(6.2831853 * (params.swingPhase - lag + place * params.swingSpread));
}

// Corner values moved by the oscillator, held within a whole cut either way.
float swung(float a, float lfo) { return clamp(a * (1.0 + lfo) + 0.35 * lfo, -1.0, 1.0); }
vec4 swung(vec4 a, float lfo) { return clamp(a * (1.0 + lfo) + 0.35 * lfo, -1.0, 1.0); }

// The size of the cells of a box whose half size, shrunk by the inset, is hs: the grid's columns
// and rows share what the gaps leave.
vec2 cellSize(vec2 hs) {
  vec2 n = max(params.cellCounts, 1.0);
  return max((2.0 * hs - params.cellGap * (n - 1.0)) / n, 0.0);
}

// A negative corner turns Curve Out into Curve In and every other profile into Curve Out.
int swapped(int type, float value) { return value < 0.0 ? (type == 1 ? 0 : 1) : type; }

// atan(x) for x in [0, 1], within 1e-5 (0.005 px along an arc of 500 px): a driver that runs every
// instruction of every pixel pays the library's general atan many times over.
float atanUnit(float x) {
  float x2 = x * x;
  return x * (0.9998660 + x2 * (-0.3302995 + x2 * (0.1801410 + x2 * (-0.0851330 + x2 * 0.0208351))));
}

// The corner of a line o px inside a cell's edge, cut by profile `type` of size c: how far from the
// corner point its cut starts along each side (every profile is symmetric about the diagonal), and
// the length of the cut. Inside, the distance's level sets keep sharp convex corners: the arcs grow
// or shrink by o, the chamfer moves in, the notch and the steps move in whole. An arc or a chamfer
// the line passes inside of leaves it a sharp corner o px in.
vec2 cornerRun(float o, float c, int type) {
  if (c <= 0.01) return vec2(o, 0.0);
  if (type == 0) {
    float r = c + o;
    float along = sqrt(r * r - o * o);
    return along > o ? vec2(along, r * (1.5707963 - 2.0 * atanUnit(o / along))) : vec2(o, 0.0);
  }
  if (type == 1) return o < c ? vec2(c, (c - o) * 1.5707963) : vec2(o, 0.0);
  if (type == 2) {
    float along = c + o * 0.41421356;
    return along > o ? vec2(along, (along - o) * 1.41421356) : vec2(o, 0.0);
  }
  return vec2(c + o, 2.0 * c);
}

// Curve In's arc of radius r about the corner point, from its start r u on the side towards the
// corner's diagonal: the tangents of the angles from its start at which it crosses the middle of
// that side, X px from the corner point, and the middle of the other side, Y px from it, held
// between the start and the diagonal.
vec2 arcBetweenMiddles(vec2 u, float r, float X, float Y) {
  vec2 p0 = vec2(-X, -sqrt(max(r * r - X * X, 0.0)));
  vec2 p1 = vec2(-sqrt(max(r * r - Y * Y, 0.0)), -Y);
  // The diagonal's angle from the start, 45 degrees less the start's own.
  float diagonal = (u.y - u.x) / -(u.x + u.y);
  // Both lie in the quarter of the start: the dot products are positive.
  return clamp(vec2((u.x * p0.y - u.y * p0.x) / dot(u, p0), (u.x * p1.y - u.y * p1.x) / dot(u, p1)), 0.0, diagonal);
}

// Where the straight cuts (Chamfer, Notch, Steps) of a line o px inside a corner point
// (cornerRun's run), followed from the side they leave towards the corner's diagonal, cross the
// middle of that side, X px from the corner point, and the middle of the other side, Y px from it:
// how far along the cut, from 0 to half its length. Curve Out's arc lies within c of the corner
// point, never past a middle.
vec2 straightCutBetweenMiddles(float X, float Y, float o, float c, int type, vec2 run) {
  float halfCut = 0.5 * run.y;
  vec2 at = vec2(0.0, halfCut);
  if (type == 2) {
    at = vec2(1.41421356 * (run.x - X), 1.41421356 * (Y - o));
  } else if (type == 3) {
    // Straight down at run.x from the side: wholly past the middle or not at all.
    at = vec2(run.x > X ? halfCut : 0.0, Y - o);
  } else if (type == 4) {
    // Down half a step at run.x, then across towards the diagonal.
    at = vec2(run.x > X ? 0.5 * c + min(run.x - X, 0.5 * c) : 0.0, Y - o >= 0.5 * c ? halfCut : Y - o);
  }
  return clamp(at, 0.0, max(halfCut, 0.0));
}

// How far along the cut of a line o px inside a corner point, from the side it leaves, the cut
// crosses the middles of the two sides (arcBetweenMiddles, straightCutBetweenMiddles). Only what
// lies between the two is drawn: a cut that reaches past a side's middle is cut off there by the
// neighbouring quarter's own line.
vec2 cutBetweenMiddles(float X, float Y, float o, float c, int type, vec2 run) {
  if (run.y <= 0.0) return vec2(0.0);
  if (type != 0) return straightCutBetweenMiddles(X, Y, o, c, type, run);
  float r = c + o;
  vec2 t = arcBetweenMiddles(vec2(-run.x, -o) / r, r, X, Y);
  return r * vec2(atanUnit(t.x), atanUnit(t.y));
}

// The length of the line o px inside a corner of a cell, from the middle of the side L px from the
// corner point to the corner's diagonal, as drawn, the other side's middle Lo px from it: the
// straight part and the part of the cut between the middles (cutBetweenMiddles).
float halfQuarterLength(float L, float Lo, float o, float c, int type, vec2 run) {
  vec2 at = cutBetweenMiddles(L, Lo, o, c, type, run);
  return max(L - run.x, 0.0) + max(at.y - at.x, 0.0);
}

// Where the middles of the top, right, bottom and left sides lie along the line o px inside a cell
// of half size h, measured clockwise on screen from the middle of the top side, and the line's
// length S as drawn. Corner sizes and profiles in the order top-left, top-right, bottom-left,
// bottom-right. Positions may lie below 0: they are taken round S.
vec4 lineMarks(vec2 h, float o, vec4 c, ivec4 types, out float S) {
  float quarter[4];
  for (int i = 0; i < 4; ++i) {
    vec2 run = cornerRun(o, c[i], types[i]);
    quarter[i] = halfQuarterLength(h.x, h.y, o, c[i], types[i], run) + halfQuarterLength(h.y, h.x, o, c[i], types[i], run);
  }
  S = quarter[0] + quarter[1] + quarter[2] + quarter[3];
  return vec4(0.0, quarter[1], quarter[1] + quarter[3], -quarter[0]);
}

// How many of the outline and its echo lines are drawn (CutVariant::bandCount finds the same).
int bandCount() { return params.thickness > 0.01 ? int(clamp(floor(params.echoCount + 0.5), 0.0, 4.0)) + 1 : 0; }

// How many of the outline and its echo lines, from the outline in, the marquee lights, as far as
// "Marquee Lines" takes them in (CutVariant::dashedBandCount finds the same).
int dashedBandCount() { return min(bandCount(), params.marqueeLines > 0.5 ? 5 : 1); }

// How many of the outline and its echo lines, from the outline in, are measured along: every one
// while the draw trims them, else those the marquee dashes.
int measuredBandCount() {
#ifdef KS_DRAW
  return bandCount();
#else
  return dashedBandCount();
#endif
}

// Whether an inner line that is drawn is measured along too.
bool innerMeasured() {
#ifdef KS_DRAW
  return true;
#else
  return params.marqueeLines > 1.5;
#endif
}

// Whether the marquee dashes measured line j, an echo or the outline unless it is the inner
// line: without the draw every measured line is dashed; with it, those "Marquee Lines" takes in,
// in the programs with the dashes.
bool dashes(int j, bool isInner) {
#if defined(KS_DRAW) && defined(KS_DASHES)
  return isInner ? params.marqueeLines > 1.5 : j < dashedBandCount();
#elif defined(KS_DRAW)
  return false;
#else
  return true;
#endif
}

// How the marquee's dashes lie along an outline S px round: periods per px, the slope of a dash
// end's ramp (per period), and the place in the pattern of position 0, in periods from a dash's
// middle plus a half (for fract). A dash stands centred on position 0 while the clock and the
// offset are at 0, so the pattern is symmetric about it. The ramp spans a pixel, or a share of the
// dash when soft; lag: how many periods the box lags. No outline, or no lit share, leaves the slope
// 0: nothing lit.
vec3 dashFrame(float S, float lag) {
  float L = params.dashLength;
  if (L <= 0.0 || S <= 0.0) return vec3(0.0);
  float P = S / params.dashCount;
  return vec3(params.dashCount / S, P / max(params.dashSoftness * L * P * 0.5, 1.0),
              lag - params.marqueePhase - params.dashOffset + 0.5);
}

// lineMarks as shares of the line's length S: the same for the marquee's dash pattern, whose
// period is a whole share of it, and for the draw's drawn part. No line leaves them 0.
vec4 lineShares(vec2 h, float o, vec4 c, ivec4 types, out float S) {
  vec4 mids = lineMarks(h, o, c, types, S);
  return S > 0.0 ? mids / S : vec4(0.0);
}
