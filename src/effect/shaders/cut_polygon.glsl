// Polygon slices drawn along their own outline: the cut at each vertex, the walk of the outline's
// edges, and the shading of its pixels. Part of the fragment stage of the programs with shapes.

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
// the middle of the first edge, and at.zw their lengths.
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
    vec4 grid = texelFetch(uPolyPts, bins + KS_BIN_GRID);    // origin, bin size, columns
    vec4 sorted = texelFetch(uPolyPts, bins + KS_BIN_SORT);  // rows, reach, first index texel
    if (reach <= sorted.y) {
      ivec2 cell = ivec2(floor((pos - grid.xy) / grid.z));
      count = 0;
      list = int(sorted.z + 0.5);
      // Outside the bins nothing is within reach, and the pixel is outside.
      if (cell.x >= 0 && cell.y >= 0 && cell.x < int(grid.w + 0.5) && cell.y < int(sorted.x + 0.5)) {
        vec4 bin = texelFetch(uPolyPts, bins + KS_BIN_CELLS + cell.y * int(grid.w + 0.5) + cell.x);
        inside = bin.x < 0.0;
        count = int(bin.y + 0.5);
        ref = bin.zw;
        // list counts the indices from the polygon texture's start.
        list = list * KS_BIN_INDICES_PER_TEXEL + int(abs(bin.x) + 0.5) - 1;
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
    int k = list < 0 ? j
                     : int(texelFetch(uPolyPts, (list + j) / KS_BIN_INDICES_PER_TEXEL)[(list + j) % KS_BIN_INDICES_PER_TEXEL] + 0.5);
    vec4 cur = texelFetch(uPolyPts, first + k);
    vec2 dirIn = normalize(cur.xy - texelFetch(uPolyPts, first + (k > 0 ? k - 1 : n - 1)).xy);
    vec4 arc = measured ? texelFetch(uPolyPts, KS_ARC_TEXEL(first, n, k)) : vec4(0.0);
    vec4 next = texelFetch(uPolyPts, first + (k + 1 < n ? k + 1 : 0));
    vec4 arcNext = measured ? texelFetch(uPolyPts, KS_ARC_TEXEL(first, n, k + 1)) : vec4(0.0);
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
    vec4 arc = texelFetch(uPolyPts, KS_ARC_TEXEL(first, n, n));
    vec2 total = vec2(arc.x - sa * shortenedBy(arc, typeA), arc.x - sb * shortenedBy(arc, typeB));
    // Positions start at the middle of the first edge, which no cut reaches past: the first
    // point's cut is 2 c less what it shortens, and the edge's straight part starts c after it.
    vec4 second = texelFetch(uPolyPts, KS_ARC_TEXEL(first, n, 1));
    vec2 middle = vec2(startA - sa * shortenedBy(second, typeA), startB - sb * shortenedBy(second, typeB)) + 0.5 * second.x;
    at = vec4((posAB - middle) * (vPoly.w < 0.0 ? -1.0 : 1.0), total);
  }
}

// The lines of a polygon measured along: the outline and the echoes lit as the nearest point of
// the cut outline, the inner line as that of the outline cut by its own profile, each dashed only
// when the marquee takes it in and drawn as far as the draw has drawn it; as lineBands where
// nothing measures a line.
void measuredBands(float dA, float dB, bool inner, vec4 at, inout float cov, inout float gd, inout float litGlow) {
  vec2 dashA = dashes(0, false) ? dashLitAt(at.x, at.z) : vec2(1.0);
  vec2 drawnA = drawLitAt(at.x, at.z);
  float T = params.thickness;
  if (T > 0.01) {
    for (int k = 0; k < 5; ++k) {
      if (float(k) > params.echoCount + 0.5) break;
      float d0 = dA + float(k) * (T + params.echoGap);
      float band = clamp(min(-d0, d0 + T) + 0.5, 0.0, 1.0) * (k == 0 ? 1.0 : 0.75);
      float bandGd = max(max(d0, -d0 - T), 0.0);
      bool dashed = k == 0 || params.marqueeLines > 0.5;
      layBand(band, bandGd, dashed || kDrawn, (dashed ? dashA : vec2(1.0)) * drawnA, cov, gd, litGlow);
    }
  }
  if (inner) {
    bool dashed = params.marqueeLines > 1.5 && dashes(0, true);
    vec2 litB = (dashed ? dashLitAt(at.y, at.w) : vec2(1.0)) * drawLitAt(at.y, at.w);
    layBand(clamp(min(-dB, dB + params.innerThickness) + 0.5, 0.0, 1.0), max(max(dB, -dB - params.innerThickness), 0.0),
            dashed || kDrawn, litB, cov, gd, litGlow);
  }
}

// A polygon slice drawn along its own outline: every vertex cut by "Corner Shape" at "Corners
// All", no cells and no fans; "Inset" moves the outline inwards; lines, inner line, stripes, fill,
// masked source and glow as for a box.
void shadePolygon() {
  float lfo = swingAt(vStage.x, -vStage.z * 0.61);
  float a = swung(params.cornersAll, lfo);
  float ai = clamp(params.innerCorners * (1.0 + lfo), -1.0, 1.0);
  // As in a cell too small to draw, a shape the inset leaves less than 0.5 px deep draws nothing,
  // not even glow; an inner line that does not fit is not drawn either.
  if (vPoly.z - params.inset < 0.5) discard;
  bool inner = params.innerThickness > 0.01 && vPoly.z - params.inset - params.innerInset > 1.0;
  float T = params.thickness;

  // How far from the outline anything still shows: the glow's reach beyond the deepest line.
  float glowReach = params.glowReach;
  float deepest = max(T > 0.01 ? T + min(params.echoCount + 0.5, 4.0) * (T + params.echoGap) : 0.0, inner ? params.innerInset + params.innerThickness : 0.0);
  float reach = glowReach + abs(params.inset) + deepest + 2.0;

#ifndef KS_PLAIN_CUT
  // The polygon lies in its box, so the box's distance bounds the outline's from below: far
  // outside it, where nothing reaches, the pixel leaves before the outline is walked.
  vec2 v = abs(vQ) - vHalf;
  float dBox = length(max(v, 0.0)) + min(max(v.x, v.y), 0.0) + params.inset;
  bool noLines = T <= 0.01 && !inner;
  if (dBox >= 0.5 && (noLines || dBox > glowReach)) discard;
#endif

  float dCutA;
  float dCutB;
  vec4 at;
  bool measured = kMeasured;
  polygonSD(vP, abs(a), swapped(int(params.cornerShape + 0.5), a), abs(ai), swapped(int(params.innerShape + 0.5), ai), inner, reach,
            measured, dCutA, dCutB, at);
  float dA = dCutA + params.inset;

  float dB = max(dCutB, dCutA) + params.inset + params.innerInset;

#ifndef KS_PLAIN_CUT
  if (dA >= 0.5 && (noLines || dA > glowReach)) discard;
  // Inside, deeper than every band by more than the glow's reach, where neither fill nor masked
  // source shows, there is nothing to draw: the interior exit of the boxes.
  float clear = min(-dA - deepestBand(), inner ? -dB - params.innerThickness : 1e5);
  if (dA <= -0.5 && clear >= 0.5 && clear > glowReach && insideShowsNothing()) discard;
#endif

  float cov = 0.0;
  float gd = 1e5;
  // dB: an inward offset of the outline cut by the inner profile, held inside the shape shrunk by
  // the inset.
  float litGlow = 0.0;
  if (measured) {
    measuredBands(dA, dB, inner, at, cov, gd, litGlow);
  } else {
    lineBands(dA, dB, 0, inner, cov, gd);
  }

  oCol = composite(dA, lineColour(), cov, max(fxG(gd, params.glowSigma), litGlow) * params.glow);
}
