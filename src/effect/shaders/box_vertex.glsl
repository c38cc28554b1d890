layout(location = 0) in vec4 iCA;  // centre x, centre y, axis x, axis y
layout(location = 1) in vec3 iHI;  // half width, half height, box index
layout(location = 2) in float iRank;  // place in the slice order
layout(location = 3) in vec4 iTile;  // column, row, columns, rows of the box's tiles
uniform samplerBuffer uPolyPts;
out vec2 vP;
out vec2 vQ;
flat out vec2 vHalf;
flat out float vBox;  // the box index
flat out vec4 vPoly;
flat out vec3 vStage;  // how many periods the box's clocks lag, its brightness, its place

// Tiles across each side of the grown margin (kMarginTiles of the geometry).
const float kMargin = 4.0;

// Edge k of n + 2 kMargin tiles across [-h - grow, h + grow]: the margin in even steps, the box
// in n. Both tiles beside an edge compute it alike, so they meet without a gap or a seam.
float tileEdge(float k, float n, float h) {
  if (k < kMargin + 0.5) return -h - params.grow * ((kMargin - k) / kMargin);
  if (k > n + kMargin - 0.5) return h + params.grow * ((k - n - kMargin) / kMargin);
  return -h + (k - kMargin) * (2.0 * h / n);
}

// Signed distance to a centred rectangle of half size h.
float rectSD(vec2 p, vec2 h) {
  vec2 v = p - h;
  return length(max(v, 0.0)) + min(max(v.x, v.y), 0.0);
}

// How deep inside a corner-cut rectangle of half size h a point |q| <= p lies at least: every
// profile cuts away only a square of side c at a corner, and its distance inside never falls below
// the rectangle's or the distance to that square along the nearer axis.
float depthAtLeast(vec2 p, vec2 h, float c, bool euclidean) {
  vec2 gap = max(h - c - p, 0.0);
  return min(min(h.x - p.x, h.y - p.y), euclidean ? length(gap) : max(gap.x, gap.y));
}

// Whether nothing of this box can show anywhere in the tile [lo, hi] (box coordinates): the
// fragment stage's own early exits, with bounds that hold for every pixel of the tile whatever
// the oscillator does, and a pixel to spare for interpolation.
bool tileShowsNothing(vec2 lo, vec2 hi, vec4 poly) {
  vec2 h = iHI.xy;
  vec2 near = max(max(lo, -hi), 0.0);  // the tile's point nearest the centre, folded
  vec2 far = max(abs(lo), abs(hi));
  float T = params.thickness;
  bool noLines = T <= 0.01 && params.innerThickness <= 0.01;

  if (poly.y > 2.5) {
    if (poly.z - params.inset < 0.5) return true;
    float dBox = rectSD(near, h) + params.inset - 1.0;
    return dBox >= 0.5 && (noLines || dBox > params.glowReach);
  }

  float reach2 = glowReach2(noLines);
  // Outside: the cells lie within the box shrunk by the inset, and a fan within its cell.
  vec2 hs = h - params.inset;
  if (min(hs.x, hs.y) >= 0.0) {
    float dLine = rectSD(near, hs) + min(0.0, min(params.innerThickness > 0.01 ? params.innerInset : 0.0, 4.0 * (T + params.echoGap))) - 1.0;
    if (dLine >= 1.0 && dLine * dLine > reach2) return true;
  }

  // Inside, only where neither fill nor masked source shows, and only in a tile of one cell.
  if (!insideShowsNothing()) return false;
  vec2 n = max(params.cellCounts, 1.0);
  vec2 cs = cellSize(hs);
  vec2 pitch = max(cs + params.cellGap, 0.001);
  vec2 c0 = clamp(floor((lo - 1.0 + hs) / pitch), vec2(0.0), n - 1.0);
  vec2 c1 = clamp(floor((hi + 1.0 + hs) / pitch), vec2(0.0), n - 1.0);
  if (c0 != c1) return false;
  vec2 mid = c0 * pitch + cs * 0.5 - hs;
  vec2 p = max(abs(lo - 1.0 - mid), abs(hi + 1.0 - mid));
  vec2 hc = cs * 0.5;
  float swing = abs(params.swing);
  vec4 corners = abs(params.corners);
  float a = min(1.0, max(max(corners.x, corners.y), max(corners.z, corners.w)) * (1.0 + swing) + 0.35 * swing);
  float dA = depthAtLeast(p, hc, a * min(hc.x, hc.y), params.cornerShape < 1.5);
  float clear = dA - deepestBand();
  if (params.innerThickness > 0.01) {
    vec2 hi2 = hc - params.innerInset;
    float ai = min(1.0, abs(params.innerCorners) * (1.0 + swing));
    float dB = min(depthAtLeast(p, hi2, ai * min(hi2.x, hi2.y), params.innerShape < 1.5), dA - params.innerInset);
    clear = min(clear, dB - params.innerThickness);
  }
  return clear >= 0.5 && clear * clear > reach2;
}

#if defined(KS_MARQUEE) && !defined(KS_MARQUEE_CELLWISE)
flat out vec4 vMarks[6];   // the marquee's marks of each line (dashMarks): outline, echoes, inner line
flat out vec4 vScales[3];  // and each line's periods per px and slope, two lines to a vector

// The marks of every line the marquee lights in the box's cells, whose corners are alike unless
// the corner animation sets the cells apart (then the fragment stage measures each cell's itself),
// as the fragment stage would find them in the first cell. Only the lines it lights are measured.
void markLines(vec2 h) {
  vec2 hc = cellSize(h - params.inset) * 0.5;
  vec2 hi = hc - params.innerInset;
  float lfo = swingAt(vStage.x, -iRank * 0.61);
  vec4 corners = swung(params.corners, lfo);
  int outer = int(params.cornerShape + 0.5);
  ivec4 types = ivec4(swapped(outer, corners.x), swapped(outer, corners.y), swapped(outer, corners.z),
                      swapped(outer, corners.w));
  vec4 sizes = abs(corners) * min(hc.x, hc.y);
  float ai = clamp(params.innerCorners * (1.0 + lfo), -1.0, 1.0);
  float T = params.thickness;
  int dashedBands = dashedBandCount();
  bool innerDashed = params.innerThickness > 0.01 && min(hi.x, hi.y) > 1.0 && params.marqueeLines > 1.5;
  vec4 scales[3] = vec4[3](vec4(0.0), vec4(0.0), vec4(0.0));
  for (int j = 0; j < 6; ++j) {
    vMarks[j] = vec4(0.0);
  }
#ifdef KS_MARQUEE_ONE_LINE
  // One line needs no loop (see the fragment stage).
  const int kLines = 1;
#else
  const int kLines = 6;
#endif
  for (int j = 0; j < kLines; ++j) {
    if (j >= dashedBands + (innerDashed ? 1 : 0)) break;
    bool isInner = j == dashedBands;
    int line = isInner ? 5 : j;
    vec2 scale;
    vMarks[line] = dashMarks(isInner ? hi : hc, isInner ? 0.5 * params.innerThickness : float(j) * (T + params.echoGap) + 0.5 * T,
                             isInner ? vec4(abs(ai) * min(hi.x, hi.y)) : sizes,
                             isInner ? ivec4(swapped(int(params.innerShape + 0.5), ai)) : types,
                             vStage.x * params.marqueeTurn, scale);
    if (line % 2 == 0) {
      scales[line / 2].xy = scale;
    } else {
      scales[line / 2].zw = scale;
    }
  }
  vScales = scales;
}
#endif

// 1 when place k lies in window w (start, length, stride) of n places, counted from the start round.
float lit(float k, vec3 w, float n) {
  float d = k - w.x;
  if (d < 0.0) d += n;
  return (d < w.y - 0.5 && mod(d, max(w.z, 1.0)) < 0.5) ? 1.0 : 0.0;
}

void main() {
  vec2 ax = iCA.zw;
  vec2 ay = vec2(-ax.y, ax.x);
  vec2 h = iHI.xy;
  // A tile of no columns is the whole box grown by the glow's reach.
  bool whole = iTile.z < 0.5;
  vec2 lo = whole ? -h - params.grow : vec2(tileEdge(iTile.x, iTile.z, h.x), tileEdge(iTile.y, iTile.w, h.y));
  vec2 hi = whole ? h + params.grow : vec2(tileEdge(iTile.x + 1.0, iTile.z, h.x), tileEdge(iTile.y + 1.0, iTile.w, h.y));
  // Strip order (-,-), (+,-), (-,+), (+,+): two triangles covering the tile.
  vec2 q = vec2((gl_VertexID & 1) == 0 ? lo.x : hi.x, (gl_VertexID & 2) == 0 ? lo.y : hi.y);
  vec2 p = iCA.xy + ax * q.x + ay * q.y;
  vP = p;
  vQ = q;
  vHalf = iHI.xy;
  vBox = iHI.z;
  // The box's polygon (first point, point count, depth), or none: count 0 draws the box.
  vPoly = params.shapes > 0.5 ? texelFetch(uPolyPts, int(iHI.z)) : vec4(0.0);
  float n = max(params.placeCount, 1.0);
  float now = lit(iRank, vec3(params.chaseStart, params.chaseLength, params.chaseStride), n);
  float before = lit(iRank, vec3(params.chaseBeforeStart, params.chaseBeforeLength, params.chaseBeforeStride), n);
  // Over the fade a box the step reaches comes up as one it leaves goes down; one lit in both
  // steps stays lit.
  float light = max(now * (1.0 - params.chaseFading * (1.0 - before)), before * params.chaseFading);
  // Zero values leave every box lit and in step.
  vStage = vec3(iRank / n * params.stagger, 1.0 - params.chaseDarkening * (1.0 - light), iRank);
  gl_Position = vec4(p / params.viewSize * 2.0 - 1.0, 0.0, 1.0);
#if defined(KS_MARQUEE) && !defined(KS_MARQUEE_CELLWISE)
  markLines(h);
#endif
  // A box the chase leaves wholly dark adds nothing: every tile of it collapses and no pixel runs.
  if (vStage.y <= 0.0) gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
#ifndef KS_WHOLE_BOXES
  // Every vertex of a dropped tile lands on one point off the frame: nothing is rasterised.
  if (tileShowsNothing(lo, hi, vPoly)) gl_Position = vec4(2.0, 2.0, 0.0, 1.0);
#endif
}
