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

#if defined(KS_MEASURED) && !defined(KS_MEASURED_CELLWISE)
flat out vec4 vMarks[6];    // the marks of each measured line as shares of its length (lineShares):
flat out vec4 vLengths[2];  // outline, echoes, inner line; and each line's length, in that order

// The marks of every line measured in the box's cells, whose corners are alike unless the corner
// animation sets the cells apart (then the fragment stage measures each cell's itself), as the
// fragment stage would find them in the first cell. Only the lines measured are.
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
  int bands = measuredBandCount();
  bool inner = params.innerThickness > 0.01 && min(hi.x, hi.y) > 1.0 && innerMeasured();
  float lengths[6] = float[6](0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  for (int j = 0; j < 6; ++j) {
    vMarks[j] = vec4(0.0);
  }
#ifdef KS_MEASURED_ONE_LINE
  // One line needs no loop (see the fragment stage).
  const int kLines = 1;
#else
  const int kLines = 6;
#endif
  for (int j = 0; j < kLines; ++j) {
    if (j >= bands + (inner ? 1 : 0)) break;
    bool isInner = j == bands;
    int line = isInner ? 5 : j;
    float S;
    vMarks[line] = lineShares(isInner ? hi : hc, isInner ? 0.5 * params.innerThickness : float(j) * (T + params.echoGap) + 0.5 * T,
                              isInner ? vec4(abs(ai) * min(hi.x, hi.y)) : sizes,
                              isInner ? ivec4(swapped(int(params.innerShape + 0.5), ai)) : types, S);
    lengths[line] = S;
  }
  vLengths[0] = vec4(lengths[0], lengths[1], lengths[2], lengths[3]);
  vLengths[1] = vec4(lengths[4], lengths[5], 0.0, 0.0);
}
#endif

#ifdef KS_DRAW
flat out vec4 vDraw;  // the part of the box's lines drawn (drawLit), and how far the rest has come up

// The part of each of the box's lines "Draw" has drawn, as shares of the line round from its
// anchor: the middle of the drawn part; for "Both Ways" while it erases, how far the erased part
// reaches each way from the anchor (-1: nothing erased); how far the drawn part reaches each way
// from its middle (-1: nothing drawn, 1: the whole line, which has no ends). Then how far the fans,
// the fill and the masked source have come up: from nothing at a quarter drawn to whole at closed.
// A box runs its place's lag behind the cycle; "By Amount" takes the amount alone.
vec4 drawnPart() {
  float grow = clamp(params.drawAmount, 0.0, 1.0);
  float erase = 0.0;
  if (params.drawMode < 2.5) {
    float p = fract(params.drawPhase - vStage.x);
    float hold = clamp(params.drawHold, 0.0, 1.0);
    bool onAndOff = params.drawMode > 1.5;
    float rise = onAndOff ? 0.5 * (1.0 - hold) : 1.0 - hold;
    grow = rise > 0.0 ? clamp(p / rise, 0.0, 1.0) : 1.0;
    erase = onAndOff && rise > 0.0 ? clamp((p - rise - hold) / rise, 0.0, 1.0) : 0.0;
  }
  float share = grow - erase;
  bool both = params.drawBoth > 0.5;
  float reach = share >= 1.0 ? 1.0 : (share <= 0.0 ? -1.0 : (both ? 0.5 * grow : 0.5 * share));
  return vec4(both ? 0.0 : 0.5 * (grow + erase), both && erase > 0.0 ? 0.5 * erase : -1.0, reach,
              clamp((share - 0.25) / 0.75, 0.0, 1.0));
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
#if defined(KS_MEASURED) && !defined(KS_MEASURED_CELLWISE)
  markLines(h);
#endif
#ifdef KS_DRAW
  vDraw = drawnPart();
#endif
  // A box the chase leaves wholly dark adds nothing: every tile of it collapses and no pixel runs.
  if (vStage.y <= 0.0) gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
#ifndef KS_WHOLE_BOXES
  // Every vertex of a dropped tile lands on one point off the frame: nothing is rasterised.
  if (tileShowsNothing(lo, hi, vPoly)) gl_Position = vec4(2.0, 2.0, 0.0, 1.0);
#endif
}
