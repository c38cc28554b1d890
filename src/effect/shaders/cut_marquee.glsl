// Lines measured along, for the marquee's dashes and the draw's drawn part: where a pixel lies
// along its line in a box's cells, and how lit that is. Part of the fragment stage of the programs
// that measure their lines.

// Lowers best to the squared distance from e to the run of length len from a along the unit
// vector dir when nearer, and then sets pos to base plus how far along it the nearest point lies.
void alongRun(vec2 e, vec2 a, vec2 dir, float len, float base, inout float best, inout float pos) {
  float t = clamp(dot(e - a, dir), 0.0, len);
  vec2 off = e - a - dir * t;
  if (dot(off, off) < best) {
    best = dot(off, off);
    pos = base + t;
  }
}

// Position of e (relative to a cell's corner point, folded into the first quadrant, on the side of
// the corner's diagonal nearer the horizontal side) along the line o px inside the cell's edge as
// it is drawn: from the middle of that side, L px from the corner, round the corner cut by profile
// `type` of size c, towards the diagonal; each profile's cut is symmetric about it. A cut that
// reaches past a side's middle (that one's, or the other side's Lo px from the corner) counts from
// where it crosses the middle, as the quarters beside draw their own lines past it
// (cutBetweenMiddles).
float halfQuarterPos(vec2 e, float L, float Lo, float o, float c, int type) {
  vec2 run = cornerRun(o, c, type);
  float straight = max(L - run.x, 0.0);
  float best = 1e30;
  float pos = 0.0;
  alongRun(e, vec2(-L, -o), vec2(1.0, 0.0), straight, 0.0, best, pos);
  if (run.x <= o) return pos;
  vec2 j0 = vec2(-run.x, -o);
  float cutPos = -1.0;  // along the cut from j0, when nearer than the side
  if (type <= 1) {
    // Curve In: the arc about the corner point; Curve Out: the arc about (-c, -c).
    vec2 centre = vec2(type == 0 ? 0.0 : -c);
    float r = type == 0 ? c + o : c - o;
    vec2 u = (j0 - centre) / r;
    vec2 w = e - centre;
    // The angle from the cut's start: on this side of the diagonal it lies within 45 degrees.
    float across = (u.x * w.y - u.y * w.x) * (type == 0 ? 1.0 : -1.0);
    float ahead = dot(u, w);
    float off = length(w) - r;
    // Of Curve In's arc only the part between the sides' middles is drawn; from where it starts,
    // the angle's tangent counts on from there: tan(a - a0) = (t - t0) / (1 + t t0).
    vec2 drawn = type == 0 ? arcBetweenMiddles(u, r, L, Lo) : vec2(0.0, 1.0);  // Curve Out: all
    float t = clamp(min(across / ahead, 1.0), drawn.x, max(drawn.y, drawn.x));
    if (across >= 0.0 && ahead > 0.0 && off * off < best) cutPos = r * atanUnit((t - drawn.x) / (1.0 + t * drawn.x));
  } else {
    // Chamfer: to its middle; Notch: down its side to its inner point; Steps: down, then across to
    // the middle.
    vec2 down = type == 2 ? vec2(0.70710678, -0.70710678) : vec2(0.0, -1.0);
    float first = type == 2 ? 0.70710678 * (run.x - o) : (type == 3 ? c : 0.5 * c);
    alongRun(e, j0, down, first, 0.0, best, cutPos);
    alongRun(e, j0 + down * first, vec2(1.0, 0.0), type == 4 ? 0.5 * c : 0.0, first, best, cutPos);
    vec2 drawn = straightCutBetweenMiddles(L, Lo, o, c, type, run);
    if (cutPos >= 0.0) cutPos = clamp(cutPos - drawn.x, 0.0, max(drawn.y - drawn.x, 0.0));
  }
  return cutPos >= 0.0 ? straight + cutPos : pos;
}

// Where along the line o px inside a cell of half size h the pixel at q lies, as a share of the
// line's length S round from its anchor (taken round the line), whose quarter's corner is cut by
// profile `type` of size c; marks are the line's (lineShares).
float lineShare(vec2 q, vec2 h, float o, float c, int type, vec4 marks, float S) {
  vec2 d = abs(q) - h;
  // A pixel nearer the vertical side measures from that side's middle, its axes swapped.
  bool vertical = d.y < d.x;
  float pos = halfQuarterPos(vertical ? d.yx : d, vertical ? h.y : h.x, vertical ? h.x : h.y, o, c, type);
  bool left = q.x < 0.0;
  bool top = q.y > 0.0;
  // Clockwise, positions fall from the top side's middle towards the top-left corner and from the
  // bottom side's middle towards the bottom-right one.
  float toward = top == left ? -1.0 : 1.0;
  float side = vertical ? (left ? marks.w : marks.y) : (top ? marks.x : marks.z);
  return side + (vertical ? -toward : toward) * pos / max(S, 1e-6);
}

// How lit a measured line is at share t of its length S, and how much of the glow beside it shows
// there: as the marquee's dashes light it where they are on it (dashLit), as far as the draw has
// drawn it.
vec2 lineLight(float t, float S, bool dashed) {
  vec2 lit = vec2(1.0);
  if (dashed) {
    vec3 frame = dashFrame(S, vStage.x * params.marqueeTurn);
    lit = dashLit(t * params.dashCount + frame.z, frame.xy);
  }
  return lit * drawLit(t, S);
}

#ifndef KS_MEASURED_CELLWISE
flat in vec4 vMarks[6];
flat in vec4 vLengths[2];
#endif

// The marks of line j (0 to 4 the outline and its echoes, 5 the inner line), o px inside cells of
// half size h, their corners c cut by profiles `types` (lineShares), and its length S: the vertex
// stage measures them once per box, unless the corner animation sets the cells of a box apart.
vec4 marksOf(int j, vec2 h, float o, vec4 c, ivec4 types, out float S) {
#ifdef KS_MEASURED_CELLWISE
  return lineShares(h, o, c, types, S);
#else
  S = vLengths[j / 4][j % 4];
  return vMarks[j];
#endif
}

// Lays measured line j (the outline and its echoes, bands 0 to measuredBands - 1, then the inner
// line) of `measured`, lit as its nearest point and glowing round its dashes and its drawn part's
// ends (lineLight), onto cov and litGlow: q the pixel in its cell of half size hc (hi the inner
// line's), dA and dB the outline's and the inner line's distances, the pixel's own corner cut at c
// by typeA and the inner line's at cB by typeB, every corner's sizes and types for lines measured
// here.
void layMeasuredLine(int j, int measured, int measuredBands, vec2 q, vec2 hc, vec2 hi, float dA, float dB, float c,
                     int typeA, float cB, int typeB, vec4 sizes, ivec4 types, inout float cov, inout float litGlow) {
  bool isInner = j == measuredBands;
  float T = params.thickness;
  float step = float(j) * (T + params.echoGap);
  float width = isInner ? params.innerThickness : T;
  float o = isInner ? 0.5 * params.innerThickness : step + 0.5 * T;
  vec2 h = isInner ? hi : hc;
  float S;
  vec4 marks = marksOf(isInner ? 5 : j, h, o, isInner ? vec4(cB) : sizes, isInner ? ivec4(typeB) : types, S);
  float t = lineShare(q, h, o, isInner ? cB : c, isInner ? typeB : typeA, marks, S);
  vec2 lit = lineLight(t, S, dashes(j, isInner));
  // Measured whether or not the line is there: a branch round it would cost as much.
  lit = j < measured ? lit : vec2(0.0);
  float d0 = isInner ? dB : dA + step;
  float band = clamp(min(-d0, d0 + width) + 0.5, 0.0, 1.0) * (j == 0 || isInner ? 1.0 : 0.75);
  cov = max(cov, band * lit.x);
  litGlow = max(litGlow, lit.y * fxG(max(max(d0, -d0 - width), 0.0), params.glowSigma));
}
