in vec2 vP;
in vec2 vQ;
flat in vec2 vHalf;
flat in vec2 vIdx;
flat in vec4 vPoly;
flat in vec2 vStage;
float fxG( float x, float sigma ){ return exp( -x * x / max( 2.0 * sigma * sigma, 1e-4 ) ); }

uniform sampler2D uSrc;
uniform vec4 uSrcP;
uniform vec2 uView;
uniform vec4 uCorner;
uniform vec4 uShape;
uniform vec4 uGrid;
uniform vec4 uLine;
uniform vec4 uSpoke;
uniform vec4 uStripe;
uniform vec4 uStripe2;
uniform vec4 uLfo;
uniform vec4 uCol1;
uniform vec4 uCol2;
uniform vec4 uFillCol;
uniform vec2 uFill;
uniform vec4 uOut;
uniform vec4 uPoly;
uniform samplerBuffer uPolyPts;
uniform vec4 uStage;
uniform vec4 uMarq;   // mode (0 off, 1 dashes, 2 comets), dashes per outline, lit part, phase in periods
uniform vec4 uMarq2;  // lines (0 outline, 1 and echoes, 2 all), softness, direction of travel (+1, -1), of the clock (0: still)
#ifdef KS_MARQUEE
const bool kMarquee = true;
#else
const bool kMarquee = false;
#endif
out vec4 oCol;

// One-pixel coverage ramp for every edge.
float AA(float x) { return clamp(x + 0.5, 0.0, 1.0); }

// Signed distance (negative inside) from p, folded into the first quadrant, to a rectangle of half
// size h whose corner at h is cut by profile `type` of size c.
float cornerSD(vec2 p, vec2 h, float c, int type) {
  vec2 v = p - h;
  float box = length(max(v, 0.0)) + min(max(v.x, v.y), 0.0);
  if (c <= 0.01) return box;
  if (type == 0) return max(box, c - length(v));
  if (type == 1) {
    vec2 w = v + c;
    return (w.x > 0.0 && w.y > 0.0) ? length(w) - c : box;
  }
  if (type == 2) return max(box, (v.x + v.y + c) * 0.70710678);
  if (type == 3) return max(box, min(v.x + c, v.y + c));
  return max(box, max(min(v.x + c, v.y + c * 0.5), min(v.x + c * 0.5, v.y + c)));
}

// Stripes are laid in output pixels, so they run on unbroken from box to box.
vec3 lineColour() {
  float st = fract(dot(vP, uStripe.xy) * uStripe.z * 0.001 + uStripe.w + vStage.x * uStage.y);
  float m = (1.0 - smoothstep(uStripe2.x - uStripe2.y / 2.0 - 0.001, uStripe2.x + uStripe2.y / 2.0 + 0.001,
                              abs(2.0 * st - 1.0))) * uStripe2.z;
  return mix(uCol1.rgb, uCol2.rgb, m);
}

// Coverage of the outline and its echo lines from band `first` on at distance dA and of the inner
// line at dB (boxes and polygons alike), and the distance to the nearest of them, which the glow
// falls off from.
void lineBands(float dA, float dB, int first, bool inner, inout float cov, inout float gd) {
  float T = uLine.x;
  if (T > 0.01) {
    for (int k = first; k < 5; ++k) {
      if (float(k) > uLine.y + 0.5) break;
      float d0 = dA + float(k) * (T + uLine.z);
      cov = max(cov, clamp(min(-d0, d0 + T) + 0.5, 0.0, 1.0) * (k == 0 ? 1.0 : 0.75));
      gd = min(gd, max(max(d0, -d0 - T), 0.0));
    }
  }
  if (inner) {
    cov = max(cov, clamp(min(-dB, dB + uLine.w) + 0.5, 0.0, 1.0));
    gd = min(gd, max(max(dB, -dB - uLine.w), 0.0));
  }
}

// Lays one line's band: lit as far as the marquee lights it, glowing as much, when dashed; whole,
// its glow from the nearest band, when not.
void layBand(float band, float bandGd, bool dashed, float lit, inout float cov, inout float gd, inout float litGlow) {
  if (dashed) {
    cov = max(cov, band * lit);
    litGlow = max(litGlow, lit * fxG(bandGd, uOut.y));
  } else {
    cov = max(cov, band);
    gd = min(gd, bandGd);
  }
}

// How lit a line is `place` periods into its dash pattern (dashFrame), its dash ends ramping at
// `slope`: a comet fades from its head (leading in the direction of travel) to nothing.
float dashLit(float place, float slope) {
  if (slope <= 0.0) return 0.0;
  float L = uMarq.z;
  float y = fract(place) - 0.5;  // periods from the dash's middle
  float lit = L >= 1.0 ? 1.0 : clamp((0.5 * L - abs(y)) * slope + 0.5, 0.0, 1.0);
  if (uMarq.x > 1.5) {
    float fromTail = clamp(y / max(L, 1e-4) + 0.5, 0.0, 1.0);
    lit *= uMarq2.z > 0.0 ? fromTail : 1.0 - fromTail;
  }
  return lit;
}

// How lit a line is at position s px along an outline S px round; a box that lags sees the dashes
// where they were.
float dashLitAt(float s, float S) {
  vec3 frame = dashFrame(S, uMarq, uMarq2.y, vStage.x * uMarq2.w);
  return dashLit(s * frame.x + frame.z, frame.y);
}

// Lowers best to the squared distance from d to the segment a-b when nearer, and sets pos to the
// position of the nearest point, base px at a.
void alongSegment(vec2 d, vec2 a, vec2 b, float base, inout float best, inout float pos) {
  vec2 ab = b - a;
  float len = length(ab);
  float t = clamp(dot(d - a, ab) / max(len * len, 1e-12), 0.0, 1.0);
  vec2 e = d - a - ab * t;
  if (dot(e, e) < best) {
    best = dot(e, e);
    pos = base + t * len;
  }
}

#ifdef KS_MARQUEE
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
// the corner's diagonal nearer the horizontal side) along the line o px inside the cell's edge, from
// the middle of that side, L px from the corner, round the corner cut by profile `type` of size c,
// as far as the diagonal: each profile's cut is symmetric about it.
float halfQuarterPos(vec2 e, float L, float o, float c, int type) {
  float run = cornerRun(o, c, type).x;
  float straight = L - run;
  float best = 1e30;
  float pos = 0.0;
  // The side, from its middle to the cut; a cut past the middle turns it back.
  alongRun(e, vec2(-L, -o), vec2(straight < 0.0 ? -1.0 : 1.0, 0.0), abs(straight), 0.0, best, pos);
  if (run <= o) return pos;
  vec2 j0 = vec2(-run, -o);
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
    if (across >= 0.0 && ahead > 0.0 && off * off < best) pos = straight + r * atanUnit(min(across / ahead, 1.0));
  } else {
    // Chamfer: to its middle; Notch: down its side to its inner point; Steps: down, then across to
    // the middle.
    vec2 down = type == 2 ? vec2(0.70710678, -0.70710678) : vec2(0.0, -1.0);
    float first = type == 2 ? 0.70710678 * (run - o) : (type == 3 ? c : 0.5 * c);
    alongRun(e, j0, down, first, straight, best, pos);
    alongRun(e, j0 + down * first, vec2(1.0, 0.0), type == 4 ? 0.5 * c : 0.0, straight + first, best, pos);
  }
  return pos;
}

// How lit the line o px inside a cell of half size h is at q, whose quarter's corner is cut by
// profile `type` of size c; marks and scale are the line's (dashMarks).
float lineLit(vec2 q, vec2 h, float o, float c, int type, vec4 marks, vec2 scale) {
  vec2 d = abs(q) - h;
  // A pixel nearer the vertical side measures from that side's middle, its axes swapped.
  bool vertical = d.y < d.x;
  float pos = halfQuarterPos(vertical ? d.yx : d, vertical ? h.y : h.x, o, c, type);
  bool left = q.x < 0.0;
  bool top = q.y > 0.0;
  // Clockwise, positions fall from the top side's middle towards the top-left corner and from the
  // bottom side's middle towards the bottom-right one.
  float toward = top == left ? -1.0 : 1.0;
  float side = vertical ? (left ? marks.w : marks.y) : (top ? marks.x : marks.z);
  return dashLit(side + (vertical ? -toward : toward) * pos * scale.x, scale.y);
}

#ifndef KS_MARQUEE_CELLWISE
flat in vec4 vMarks[6];
flat in vec4 vScales[3];
#endif

// The marks of line j (0 to 4 the outline and its echoes, 5 the inner line), o px inside cells of
// half size h, their corners c cut by profiles `types` (dashMarks): the vertex stage measures them
// once per box, unless the corner animation sets the cells of a box apart.
vec4 marksOf(int j, vec2 h, float o, vec4 c, ivec4 types, out vec2 scale) {
#ifdef KS_MARQUEE_CELLWISE
  return dashMarks(h, o, c, types, uMarq, uMarq2.y, vStage.x * uMarq2.w, scale);
#else
  vec4 pair = vScales[j / 2];
  scale = j % 2 == 0 ? pair.xy : pair.zw;
  return vMarks[j];
#endif
}

// Lays dashed line j (the outline and its echoes, bands 0 to dashedBands - 1, then the inner
// line) of `dashed`, lit as its nearest point, onto cov and litGlow: q the pixel in its cell of half
// size hc (hi the inner line's), dA and dB the outline's and the inner line's distances, the
// pixel's own corner cut at c by typeA and the inner line's at cB by typeB, every corner's sizes
// and types for lines measured here.
void layDashedLine(int j, int dashed, int dashedBands, vec2 q, vec2 hc, vec2 hi, float dA, float dB, float c,
                   int typeA, float cB, int typeB, vec4 sizes, ivec4 types, inout float cov, inout float litGlow) {
  bool isInner = j == dashedBands;
  float T = uLine.x;
  float step = float(j) * (T + uLine.z);
  float width = isInner ? uLine.w : T;
  float o = isInner ? 0.5 * uLine.w : step + 0.5 * T;
  vec2 h = isInner ? hi : hc;
  vec2 scale;
  vec4 marks = marksOf(isInner ? 5 : j, h, o, isInner ? vec4(cB) : sizes, isInner ? ivec4(typeB) : types, scale);
  float lit = lineLit(q, h, o, isInner ? cB : c, isInner ? typeB : typeA, marks, scale);
  // Measured whether or not the line is dashed: a branch round it would cost as much.
  lit = j < dashed ? lit : 0.0;
  float d0 = isInner ? dB : dA + step;
  float band = clamp(min(-d0, d0 + width) + 0.5, 0.0, 1.0) * (j == 0 || isInner ? 1.0 : 0.75);
  cov = max(cov, band * lit);
  litGlow = max(litGlow, lit * fxG(max(max(d0, -d0 - width), 0.0), uOut.y));
}
#endif

float segmentDist2(vec2 d, vec2 a, vec2 b) {
  vec2 ab = b - a;
  vec2 ad = d - a;
  vec2 e = ad - ab * clamp(dot(ad, ab) / max(dot(ab, ab), 1e-12), 0.0, 1.0);
  return dot(e, e);
}

// The cut at one convex vertex of a polygon, with d the pixel relative to the vertex and u1, u2
// unit vectors along its two edges away from it: every profile takes c off each edge. Lowers
// dist2 to the squared distance from the piece of outline that replaces the corner when that is
// nearer, and then sets pos to the position of its nearest point, base px at the end on u1; sets
// cut when the pixel lies in the part cut away. Curve In: an arc of radius c about the vertex;
// Curve Out: the arc tangent to both edges; Chamfer: the straight line between the two ends;
// Notch: the parallelogram of sides c along both edges; Steps: two such steps.
void vertexCut(vec2 d, vec2 u1, vec2 u2, float c, int type, float base, inout float dist2, inout float pos,
               inout bool cut) {
  float k = u1.x * u2.y - u1.y * u2.x;
  float s = (d.x * u2.y - d.y * u2.x) / k;  // d = s u1 + t u2
  float t = (u1.x * d.y - u1.y * d.x) / k;
  // A pixel on one of the two edges may fall either side of it here and in the inside test; taken
  // as cut, it lies outside whichever way the inside test rounded.
  float tolerance = 1e-4 * c;
  bool wedge = s >= -tolerance && t >= -tolerance;
  vec2 a = c * u1;
  vec2 b = c * u2;
  if (type == 0) {
    float r = length(d) - c;
    if (wedge) {
      if (r * r < dist2) {
        dist2 = r * r;
        pos = base + c * atan(abs(u1.x * d.y - u1.y * d.x), dot(u1, d));
      }
      cut = cut || r < 0.0;
    }
  } else if (type == 1) {
    // The centre lies on the bisector; the sector between the two edge normals through a and b is
    // where the arc is the nearest part of the circle.
    vec2 m = u1 + u2;
    float mm = max(dot(m, m), 1e-12);
    vec2 o = m * (2.0 * c / mm);
    float radius = c * length(u1 - u2) * inversesqrt(mm);
    float r = length(d - o) - radius;
    if (dot(d, u1) < c && dot(d, u2) < c) {
      if (r * r < dist2) {
        dist2 = r * r;
        vec2 from = a - o;
        vec2 to = d - o;
        pos = base + radius * atan(abs(from.x * to.y - from.y * to.x), dot(from, to));
      }
      cut = cut || (wedge && r > 0.0);
    }
  } else if (type == 2) {
    alongSegment(d, a, b, base, dist2, pos);
    cut = cut || (wedge && s + t < c);
  } else if (type == 3) {
    alongSegment(d, a, a + b, base, dist2, pos);
    alongSegment(d, a + b, b, base + c, dist2, pos);
    cut = cut || (wedge && s < c && t < c);
  } else {
    vec2 p1 = a + 0.5 * b;
    vec2 p2 = 0.5 * (a + b);
    vec2 p3 = 0.5 * a + b;
    alongSegment(d, a, p1, base, dist2, pos);
    alongSegment(d, p1, p2, base + 0.5 * c, dist2, pos);
    alongSegment(d, p2, p3, base + c, dist2, pos);
    alongSegment(d, p3, b, base + 1.5 * c, dist2, pos);
    cut = cut || (wedge && ((s < c && t < 0.5 * c) || (s < 0.5 * c && t < c)));
  }
}

// How far a cut's piece of outline and the part it cuts away reach from the vertex, in cut sizes:
// the arcs and the chamfer stay within the cut, a notch's or a step's inner point lies up to
// twice as far.
float cutSpan(int type) { return type >= 3 ? 2.0 : 1.0; }

// The cut at a polygon point (x, y, half its shorter edge, distance to the nearest other edge or
// 0 when uncut) for a share of its longest cut: no cut passes an edge's middle or reaches another
// edge. A cut of 0.01 px or less leaves the vertex square, as it leaves a box's corner.
float cutAt(vec4 point, float share, int type) {
  float c = share * min(point.z, point.w / cutSpan(type));
  return c > 0.01 ? c : 0.0;
}

// Whether edge a-b crosses the way from pos to the point whose inside state is known: the row to
// the right when there is none (toRef false), else the segment to ref. Both count a vertex on the
// way with one of its two edges only, so even-odd stays right through vertices and crossings.
bool crosses(vec2 a, vec2 b, vec2 pos, vec2 ref, bool toRef) {
  if (!toRef) return (a.y > pos.y) != (b.y > pos.y) && pos.x < a.x + (b.x - a.x) * (pos.y - a.y) / (b.y - a.y);
  vec2 d = ref - pos;
  vec2 pa = a - pos;
  vec2 pb = b - pos;
  if ((d.x * pa.y - d.y * pa.x > 0.0) == (d.x * pb.y - d.y * pb.x > 0.0)) return false;
  vec2 e = b - a;
  vec2 ar = ref - a;
  return (e.x * pa.y - e.y * pa.x < 0.0) != (e.x * ar.y - e.y * ar.x > 0.0);
}

// What the cuts of the points before one shorten the outline by, per unit of share, from that
// point's arc texel (its length along the outline, then the sums for Curve In, Curve Out and
// Chamfer; Notch and Steps put back as much as they take).
float shortenedBy(vec4 arc, int type) { return type == 0 ? arc.y : (type == 1 ? arc.z : (type == 2 ? arc.w : 0.0)); }

// Signed distances (negative inside by the even-odd rule) from pos to the box's polygon with its
// convex vertices cut: dOuter by profile typeA at share sa of each vertex's longest cut, dInner
// by typeB at sb (only when inner). Past its span plus `reach` from the pixel a vertex's cut can
// neither be the nearest part of the outline wherever a distance below `reach` matters nor hold
// the pixel, and the vertex is passed over. Where the outline's edges were sorted into bins with
// at least this reach, only the pixel's bin's edges are walked, from the bin's known point. When
// measured, at.xy are the positions of the nearest points of the two cut outlines, counted from
// the middle of the first point's cut, and at.zw their lengths.
void polygonSD(vec2 pos, float sa, int typeA, float sb, int typeB, bool inner, float reach, bool measured,
               out float dOuter, out float dInner, out vec4 at) {
  int first = int(vPoly.x + 0.5);
  int n = int(vPoly.y + 0.5);
  int count = n;
  int list = -1;  // texel of the walked edges' indices; -1: every edge in turn
  bool inside = false;
  vec2 ref = pos;
#ifndef KS_WHOLE_OUTLINES
  // The directory's fourth value: which way the points run, times one more than the bins' texel.
  int bins = int(abs(vPoly.w) + 0.5) - 1;
  if (bins > 0) {
    vec4 grid = texelFetch(uPolyPts, bins);          // origin, bin size, columns
    vec4 sorted = texelFetch(uPolyPts, bins + 1);    // rows, reach, first index texel
    if (reach <= sorted.y) {
      ivec2 cell = ivec2(floor((pos - grid.xy) / grid.z));
      count = 0;
      list = int(sorted.z + 0.5);
      // Outside the bins nothing is within reach, and the pixel is outside.
      if (cell.x >= 0 && cell.y >= 0 && cell.x < int(grid.w + 0.5) && cell.y < int(sorted.x + 0.5)) {
        vec4 bin = texelFetch(uPolyPts, bins + 2 + cell.y * int(grid.w + 0.5) + cell.x);
        inside = bin.x < 0.0;
        count = int(bin.y + 0.5);
        ref = bin.zw;
        // Indices are packed four to a texel; list counts them from the polygon texture's start.
        list = list * 4 + int(abs(bin.x) + 0.5) - 1;
      }
    }
  }
#endif
  bool cutA = false;
  bool cutB = false;
  float dA2 = 1e30;
  float dB2 = 1e30;
  // Positions run from the start of the first point's cut: that cut's share of the positions
  // before each point, and each point's own.
  vec4 start = texelFetch(uPolyPts, first);
  float startA = cutAt(start, sa, typeA);
  float startB = cutAt(start, sb, typeB);
  vec2 posAB = vec2(0.0);
  for (int j = 0; j < 256; ++j) {
    if (j >= count) break;
    int k = list < 0 ? j : int(texelFetch(uPolyPts, (list + j) / 4)[(list + j) % 4] + 0.5);
    vec4 cur = texelFetch(uPolyPts, first + k);
    vec2 dirIn = normalize(cur.xy - texelFetch(uPolyPts, first + (k > 0 ? k - 1 : n - 1)).xy);
    vec4 arc = measured ? texelFetch(uPolyPts, first + n + k) : vec4(0.0);
    vec4 next = texelFetch(uPolyPts, first + (k + 1 < n ? k + 1 : 0));
    vec4 arcNext = measured ? texelFetch(uPolyPts, first + n + k + 1) : vec4(0.0);
    vec2 e = next.xy - cur.xy;
    float len = length(e);
    vec2 dir = e / len;
    vec2 w = pos - cur.xy;
    if (crosses(cur.xy, next.xy, pos, ref, list >= 0)) inside = !inside;
    // The edge's straight part between the cuts at its two ends.
    float along = dot(w, dir);
    float across = dir.x * w.y - dir.y * w.x;
    float a0 = cutAt(cur, sa, typeA);
    float x = along - clamp(along, a0, len - cutAt(next, sa, typeA));
    // Where this point's cut starts along the cut outline, and where the straight part does.
    float fromA = arc.x - sa * shortenedBy(arc, typeA) + startA - a0;
    float straightA = arc.x - sa * shortenedBy(arcNext, typeA) + startA + a0;
    if (x * x + across * across < dA2) {
      dA2 = x * x + across * across;
      posAB.x = straightA + along - x - a0;
    }
    float b0 = cutAt(cur, sb, typeB);
    float fromB = arc.x - sb * shortenedBy(arc, typeB) + startB - b0;
    if (inner) {
      x = along - clamp(along, b0, len - cutAt(next, sb, typeB));
      if (x * x + across * across < dB2) {
        dB2 = x * x + across * across;
        posAB.y = arc.x - sb * shortenedBy(arcNext, typeB) + startB + b0 + along - x - b0;
      }
    }
    float far = max(cutSpan(typeA) * a0, inner ? cutSpan(typeB) * b0 : 0.0) + reach;
    if (dot(w, w) < far * far) {
      if (a0 > 0.0) vertexCut(w, -dirIn, dir, a0, typeA, fromA, dA2, posAB.x, cutA);
      if (inner && b0 > 0.0) vertexCut(w, -dirIn, dir, b0, typeB, fromB, dB2, posAB.y, cutB);
    }
  }
  dOuter = (inside && !cutA ? -1.0 : 1.0) * sqrt(dA2);
  dInner = (inside && !cutB ? -1.0 : 1.0) * sqrt(dB2);
  // The texel after the last point's holds the whole outline's: the last straight part ends where
  // the first point's cut starts, one length round.
  at = vec4(0.0);
  if (measured) {
    vec4 arc = texelFetch(uPolyPts, first + 2 * n);
    vec2 total = vec2(arc.x - sa * shortenedBy(arc, typeA), arc.x - sb * shortenedBy(arc, typeB));
    // The first point's cut is 2 c less what it shortens; its middle is where positions start.
    vec4 second = texelFetch(uPolyPts, first + n + 1);
    vec2 middle = vec2(startA - 0.5 * sa * shortenedBy(second, typeA), startB - 0.5 * sb * shortenedBy(second, typeB));
    at = vec4((posAB - middle) * (vPoly.w < 0.0 ? -1.0 : 1.0), total);
  }
}

// The lines of a polygon under the marquee: the outline and the echoes lit as the nearest point
// of the cut outline, the inner line as that of the outline cut by its own profile, each dashed
// only when "Marquee Lines" takes it in; as lineBands otherwise.
void dashedBands(float dA, float dB, bool inner, vec4 at, inout float cov, inout float gd, inout float litGlow) {
  float litA = dashLitAt(at.x, at.z);
  float T = uLine.x;
  if (T > 0.01) {
    for (int k = 0; k < 5; ++k) {
      if (float(k) > uLine.y + 0.5) break;
      float d0 = dA + float(k) * (T + uLine.z);
      float band = clamp(min(-d0, d0 + T) + 0.5, 0.0, 1.0) * (k == 0 ? 1.0 : 0.75);
      float bandGd = max(max(d0, -d0 - T), 0.0);
      layBand(band, bandGd, k == 0 || uMarq2.x > 0.5, litA, cov, gd, litGlow);
    }
  }
  if (inner) {
    bool dashed = uMarq2.x > 1.5;
    float litB = dashed ? dashLitAt(at.y, at.w) : 1.0;
    layBand(clamp(min(-dB, dB + uLine.w) + 0.5, 0.0, 1.0), max(max(dB, -dB - uLine.w), 0.0), dashed, litB, cov, gd,
            litGlow);
  }
}

// A polygon slice drawn along its own outline: every vertex cut by "Corner Shape" at "Corners
// All", no cells and no fans; "Inset" moves the outline inwards; lines, inner line, stripes, fill,
// masked source and glow as for a box.
void shadePolygon() {
  float lfo = uLfo.x * sin(6.2831853 * (uLfo.y - vStage.x + vIdx.x * 0.61 * uLfo.z));
  float a = clamp(uPoly.y * (1.0 + lfo) + 0.35 * lfo, -1.0, 1.0);
  float ai = clamp(uShape.z * (1.0 + lfo), -1.0, 1.0);
  // As in a cell too small to draw, a shape the inset leaves less than 0.5 px deep draws nothing,
  // not even glow; an inner line that does not fit is not drawn either.
  if (vPoly.z - uGrid.w < 0.5) discard;
  bool inner = uLine.w > 0.01 && vPoly.z - uGrid.w - uShape.w > 1.0;
  float T = uLine.x;

  // How far from the outline anything still shows: the glow's reach beyond the deepest line.
  vec3 cMax = max(uCol1.rgb, uCol2.rgb);
  float gain = abs(uOut.x) * max(0.55 * max(cMax.r, max(cMax.g, cMax.b)), 0.45) * abs(uOut.w) * (255.0 * 64.0);
  float glowReach = gain > 1.0 ? sqrt(max(2.0 * uOut.y * uOut.y, 1e-4) * log(gain)) : 0.0;
  float deepest = max(T > 0.01 ? T + min(uLine.y + 0.5, 4.0) * (T + uLine.z) : 0.0, inner ? uShape.w + uLine.w : 0.0);
  float reach = glowReach + abs(uGrid.w) + deepest + 2.0;

#ifndef KS_PLAIN_CUT
  // The polygon lies in its box, so the box's distance bounds the outline's from below: far
  // outside it, where nothing reaches, the pixel leaves before the outline is walked.
  vec2 v = abs(vQ) - vHalf;
  float dBox = length(max(v, 0.0)) + min(max(v.x, v.y), 0.0) + uGrid.w;
  bool noLines = T <= 0.01 && !inner;
  if (dBox >= 0.5 && (noLines || dBox > glowReach)) discard;
#endif

  float dCutA;
  float dCutB;
  vec4 at;
  bool marquee = kMarquee;
  polygonSD(vP, abs(a), swapped(int(uShape.x + 0.5), a), abs(ai), swapped(int(uShape.y + 0.5), ai), inner, reach,
            marquee, dCutA, dCutB, at);
  float dA = dCutA + uGrid.w;

  float dB = max(dCutB, dCutA) + uGrid.w + uShape.w;

#ifndef KS_PLAIN_CUT
  if (dA >= 0.5 && (noLines || dA > glowReach)) discard;
  // Inside, deeper than every band by more than the glow's reach, where neither fill nor masked
  // source shows, there is nothing to draw: the interior exit of the boxes.
  float echoes = clamp(floor(uLine.y + 0.5), 0.0, 4.0);
  float depth = T > 0.01 ? T + echoes * max(T + uLine.z, 0.0) : 0.0;
  float clear = min(-dA - depth, inner ? -dB - uLine.w : 1e5);
  bool bare = (uSrcP.z <= 0.5 && (int(uFill.x + 0.5) == 0 || uFill.y == 0.0)) || uOut.w == 0.0;
  if (dA <= -0.5 && clear >= 0.5 && clear > glowReach && bare) discard;
#endif

  float cov = 0.0;
  float gd = 1e5;
  // dB: an inward offset of the outline cut by the inner profile, held inside the shape shrunk by
  // the inset.
  float litGlow = 0.0;
  if (marquee) {
    dashedBands(dA, dB, inner, at, cov, gd, litGlow);
  } else {
    lineBands(dA, dB, 0, inner, cov, gd);
  }

  vec3 col = lineColour();
  float inside = AA(-dA);
  vec4 base = vec4(0.0);
  // At an explicit level: pixels around this one may have been discarded, so derivatives are undefined.
  if (uSrcP.z > 0.5) base = textureLod(uSrc, (vP / uView) * uSrcP.xy, 0.0) * inside;
  int fm = int(uFill.x + 0.5);
  if (fm > 0) {
    vec3 fc = fm == 1 ? uFillCol.rgb : col;
    float fa = inside * uFill.y * (fm == 1 ? uFillCol.a : 1.0);
    base = base * (1.0 - fa) + vec4(fc * fa, fa);
  }
  float g = max(fxG(gd, uOut.y), litGlow) * uOut.x;
  vec3 lrgb = min(col * (cov * uOut.z + 0.55 * g), vec3(1.0));
  float la = max(clamp(cov + 0.45 * g, 0.0, 1.0), max(lrgb.r, max(lrgb.g, lrgb.b)));
  oCol = (base * (1.0 - la) + vec4(lrgb, la)) * (uOut.w * vStage.y);
}

void main() {
#ifdef KS_SHAPES
  if (vPoly.y > 2.5) {
    shadePolygon();
    return;
  }
#endif
  // Cells: pixels in a gap or the grown margin belong to the nearest cell and lie outside it.
  vec2 hs = vHalf - uGrid.w;
  vec2 n = max(uGrid.xy, 1.0);
  vec2 cs = max((2.0 * hs - uGrid.z * (n - 1.0)) / n, 0.0);
  vec2 pitch = cs + uGrid.z;
  vec2 ci = clamp(floor((vQ + hs) / max(pitch, 0.001)), vec2(0.0), n - 1.0);
  vec2 q = vQ + hs - (ci * pitch + cs * 0.5);
  vec2 hc = cs * 0.5;
  if (min(hc.x, hc.y) < 0.5) discard;

  bool left = q.x < 0.0;
  bool top = q.y > 0.0;
  float a = top ? (left ? uCorner.x : uCorner.y) : (left ? uCorner.z : uCorner.w);

  float lfo = uLfo.x * sin(6.2831853 * (uLfo.y - vStage.x + (vIdx.x * 0.61 + ci.x * 0.37 + ci.y * 0.53) * uLfo.z));
  a = clamp(a * (1.0 + lfo) + 0.35 * lfo, -1.0, 1.0);

  int typeA = swapped(int(uShape.x + 0.5), a);
  float c = abs(a) * min(hc.x, hc.y);
  vec2 p = abs(q);
  float dA = cornerSD(p, hc, c, typeA);

  // The inner line, drawn from its distance dB alone (which the interior exit rests on).
  vec2 hi = hc - uShape.w;
  bool inner = uLine.w > 0.01 && min(hi.x, hi.y) > 1.0;
  float dB = 1e5;
  float ai = clamp(uShape.z * (1.0 + lfo), -1.0, 1.0);
  int typeB = swapped(int(uShape.y + 0.5), ai);
  float cB = abs(ai) * min(hi.x, hi.y);
  // The inner line never leaves the outer shape shrunk by the inset.
  if (inner) dB = max(cornerSD(p, hi, cB, typeB), dA + uShape.w);

  // The fan ring: a spoke shows only where all three of these factors are above 0 (outside the
  // shape, in the corner's quarter, between the radii), so the spokes' angle and sine are needed
  // nowhere else.
  vec2 v = hc - p;
  float rho = length(v);
  float r1 = typeA == 0 ? c : 1.5 * c;
  float r0 = c * (1.0 - uSpoke.y);
  float ring = clamp(min(rho - r0, r1 - rho) + 0.5, 0.0, 1.0) * AA(dA - 0.5) * AA(min(v.x, v.y));
#ifdef KS_PLAIN_CUT
  bool fan = uSpoke.x > 0.5 && c > 2.0;
#else
  bool fan = uSpoke.x > 0.5 && c > 2.0 && ring > 0.0;
#endif

  bool interior = false;
#ifndef KS_PLAIN_CUT
  // The glow's reach comes from uniforms only: gain x fxG(d) < 1/(255 x 64) beyond it, so that
  // even 64 overlapping quads leaving at one pixel change it by less than one level.
  vec3 cMax = max(uCol1.rgb, uCol2.rgb);
  float gain = abs(uOut.x) * max(0.55 * max(cMax.r, max(cMax.g, cMax.b)), 0.45) * abs(uOut.w) * (255.0 * 64.0);
  bool noLines = uLine.x <= 0.01 && uLine.w <= 0.01;
  float reach2 = (noLines || gain <= 1.0) ? -1.0 : max(2.0 * uOut.y * uOut.y, 1e-4) * log(gain);

  // Outside: no fill, no masked source, no spoke, and the nearest line's glow out of reach. No
  // line lies further out than the outline but by a negative inset or echo step, so dLine bounds
  // every line's distance from below.
  float dLine = dA + min(0.0, min(uLine.w > 0.01 ? uShape.w : 0.0, 4.0 * (uLine.x + uLine.z)));
  if (dLine >= 0.5 && !fan && dLine * dLine > reach2) discard;

  // Inside, deeper than every line band by more than the glow's reach: a pixel shows only the
  // fill and the masked source, at full coverage (dA <= -0.5), and skips the lines, the fans, the
  // stripe colour and the glow. Band k of the outline and echoes lies between depths k (T + gap)
  // and k (T + gap) + T below dA = 0, so none lies deeper than `depth` (a negative gap only moves
  // echoes outwards); the inner line's band lies within its thickness below dB = 0. A pixel
  // `clear` px below the deepest band has no line coverage once `clear` >= 0.5, and every line's
  // glow distance is at least `clear`. A fan needs dA > 0 (its factor AA(dA - 0.5)). Nothing here
  // depends on how dA and dB were found, only on the lines being drawn from them: it holds for
  // every corner profile, for negative corner values (which swap the profile), under the
  // oscillator, and for any other source of the two distances.
  float echoes = clamp(floor(uLine.y + 0.5), 0.0, 4.0);
  float depth = uLine.x > 0.01 ? uLine.x + echoes * max(uLine.x + uLine.z, 0.0) : 0.0;
  float clear = min(-dA - depth, inner ? -dB - uLine.w : 1e5);
  interior = dA <= -0.5 && clear >= 0.5 && clear * clear > reach2;
  // Where neither the masked source nor a fill shows, an interior pixel has nothing to draw.
  if (interior && ((uSrcP.z <= 0.5 && (int(uFill.x + 0.5) == 0 || uFill.y == 0.0)) || uOut.w == 0.0)) discard;
#endif

  float cov = 0.0;
  float gd = 1e5;
  // The glow of the lines the marquee lights, each as lit as its nearest point.
  float litGlow = 0.0;
  if (!interior) {
#ifdef KS_MARQUEE
    // The lines the marquee lights, each as lit as its nearest point, measured in the pixel's own
    // quarter of the cell: the outline, the echoes when "Marquee Lines" takes them in, the inner
    // line when it takes in all lines. One loop over them: a frame pays for as many measures as it
    // dashes lines.
    vec4 corners = clamp(uCorner * (1.0 + lfo) + 0.35 * lfo, -1.0, 1.0);
    int outer = int(uShape.x + 0.5);
    ivec4 types = ivec4(swapped(outer, corners.x), swapped(outer, corners.y), swapped(outer, corners.z),
                        swapped(outer, corners.w));
    vec4 sizes = abs(corners) * min(hc.x, hc.y);
    int dashedBands = dashedBandCount(uLine, uMarq2.x);
    bool innerDashed = inner && uMarq2.x > 1.5;
    int dashed = dashedBands + (innerDashed ? 1 : 0);
#ifdef KS_MARQUEE_ONE_LINE
    // One line needs no loop: a driver that runs every pixel alike pays for a loop's masks, and
    // its compiler keeps a long loop of one turn. No line dashed leaves it unlit.
    layDashedLine(0, dashed, dashedBands, q, hc, hi, dA, dB, c, typeA, cB, typeB, sizes, types, cov, litGlow);
#else
    for (int j = 0; j < 6; ++j) {
      if (j >= dashed) break;
      layDashedLine(j, dashed, dashedBands, q, hc, hi, dA, dB, c, typeA, cB, typeB, sizes, types, cov, litGlow);
    }
#endif
    lineBands(dA, dB, dashedBands, inner && !innerDashed, cov, gd);
#else
    lineBands(dA, dB, 0, inner, cov, gd);
#endif

    if (fan) {
      float th = atan(v.y, v.x) / 1.5707963;
      // The sign flip per quadrant makes all four fans turn the same way.
      float sg = (left == top) ? 1.0 : -1.0;
      float sp = fract(th * uSpoke.x + (uSpoke.w - vStage.x * uStage.z) * sg) - 0.5;
      float lat = rho * sin(abs(sp) / uSpoke.x * 1.5707963);
      float sf = AA(uSpoke.z / 2.0 - lat) * ring;
      cov = max(cov, sf);
      if (sf > 0.0) gd = min(gd, 2.0 * (1.0 - sf));
    }
  }

  int fm = int(uFill.x + 0.5);
  // Interior pixels show no line and no glow: their stripe colour matters only to a stripe fill.
  vec3 col = (interior && fm != 2) ? vec3(0.0) : lineColour();

  float inside = AA(-dA);
  vec4 base = vec4(0.0);
  // At an explicit level: pixels around this one may have been discarded, so derivatives are undefined.
  if (uSrcP.z > 0.5) base = textureLod(uSrc, (vP / uView) * uSrcP.xy, 0.0) * inside;
  if (fm > 0) {
    vec3 fc = fm == 1 ? uFillCol.rgb : col;
    float fa = inside * uFill.y * (fm == 1 ? uFillCol.a : 1.0);
    base = base * (1.0 - fa) + vec4(fc * fa, fa);
  }

  float g = interior ? 0.0 : max(fxG(gd, uOut.y), litGlow) * uOut.x;
  vec3 lrgb = min(col * (cov * uOut.z + 0.55 * g), vec3(1.0));
  float la = max(clamp(cov + 0.45 * g, 0.0, 1.0), max(lrgb.r, max(lrgb.g, lrgb.b)));
  oCol = (base * (1.0 - la) + vec4(lrgb, la)) * (uOut.w * vStage.y);
}
