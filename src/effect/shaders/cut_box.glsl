// The cells of a box: each cell's corners cut, its lines, fans and fill, and the early exits of
// the pixels nothing reaches. The end of every fragment stage, with its main.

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

void main() {
#ifdef KS_SHAPES
  if (vPoly.y > 2.5) {
    shadePolygon();
    return;
  }
#endif
  // Cells: pixels in a gap or the grown margin belong to the nearest cell and lie outside it.
  vec2 hs = vHalf - params.inset;
  vec2 n = max(params.cellCounts, 1.0);
  vec2 cs = cellSize(hs);
  vec2 pitch = cs + params.cellGap;
  vec2 ci = clamp(floor((vQ + hs) / max(pitch, 0.001)), vec2(0.0), n - 1.0);
  vec2 q = vQ + hs - (ci * pitch + cs * 0.5);
  vec2 hc = cs * 0.5;
  if (min(hc.x, hc.y) < 0.5) discard;

  bool left = q.x < 0.0;
  bool top = q.y > 0.0;
  float a = top ? (left ? params.corners.x : params.corners.y) : (left ? params.corners.z : params.corners.w);

  // A later place swings later, as a later place lags by the stagger: the two add up to one wave
  // in slice order. Cells inside a box keep their spread ahead.
  float lfo = swingAt(vStage.x, -vStage.z * 0.61 + ci.x * 0.37 + ci.y * 0.53);
  a = swung(a, lfo);

  int typeA = swapped(int(params.cornerShape + 0.5), a);
  float c = abs(a) * min(hc.x, hc.y);
  vec2 p = abs(q);
  float dA = cornerSD(p, hc, c, typeA);

  // The inner line, drawn from its distance dB alone (which the interior exit rests on).
  vec2 hi = hc - params.innerInset;
  bool inner = params.innerThickness > 0.01 && min(hi.x, hi.y) > 1.0;
  float dB = 1e5;
  float ai = clamp(params.innerCorners * (1.0 + lfo), -1.0, 1.0);
  int typeB = swapped(int(params.innerShape + 0.5), ai);
  float cB = abs(ai) * min(hi.x, hi.y);
  // The inner line never leaves the outer shape shrunk by the inset.
  if (inner) dB = max(cornerSD(p, hi, cB, typeB), dA + params.innerInset);

  // The fan ring: a spoke shows only where all three of these factors are above 0 (outside the
  // shape, in the corner's quarter, between the radii), so the spokes' angle and sine are needed
  // nowhere else.
  vec2 v = hc - p;
  float rho = length(v);
  float r1 = typeA == 0 ? c : 1.5 * c;
  float r0 = c * (1.0 - params.spokeLength);
  float ring = clamp(min(rho - r0, r1 - rho) + 0.5, 0.0, 1.0) * AA(dA - 0.5) * AA(min(v.x, v.y));
#ifdef KS_PLAIN_CUT
  bool fan = params.spokeCount > 0.5 && c > 2.0;
#else
  bool fan = params.spokeCount > 0.5 && c > 2.0 && ring > 0.0;
#endif

  bool interior = false;
#ifndef KS_PLAIN_CUT
  bool noLines = params.thickness <= 0.01 && params.innerThickness <= 0.01;
  float reach2 = glowReach2(noLines);

  // Outside: no fill, no masked source, no spoke, and the nearest line's glow out of reach. No
  // line lies further out than the outline but by a negative inset or echo step, so dLine bounds
  // every line's distance from below.
  float dLine = dA + min(0.0, min(params.innerThickness > 0.01 ? params.innerInset : 0.0, 4.0 * (params.thickness + params.echoGap)));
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
  float clear = min(-dA - deepestBand(), inner ? -dB - params.innerThickness : 1e5);
  interior = dA <= -0.5 && clear >= 0.5 && clear * clear > reach2;
  // Where neither the masked source nor a fill shows, an interior pixel has nothing to draw.
  if (interior && insideShowsNothing()) discard;
#endif

  float cov = 0.0;
  float gd = 1e5;
  // The glow of the lines the marquee lights, each as lit as its nearest point.
  float litGlow = 0.0;
  if (!interior) {
#ifdef KS_MEASURED
    // The lines measured along, each as lit as its nearest point, measured in the pixel's own
    // quarter of the cell: every line while the draw trims them, else those the marquee dashes
    // (the outline, the echoes when "Marquee Lines" takes them in, the inner line when it takes in
    // all lines). One loop over them: a frame pays for as many measures as it measures lines.
    vec4 corners = swung(params.corners, lfo);
    int outer = int(params.cornerShape + 0.5);
    ivec4 types = ivec4(swapped(outer, corners.x), swapped(outer, corners.y), swapped(outer, corners.z),
                        swapped(outer, corners.w));
    vec4 sizes = abs(corners) * min(hc.x, hc.y);
    int measuredBands = measuredBandCount();
    bool innerAlong = inner && innerMeasured();
    int measured = measuredBands + (innerAlong ? 1 : 0);
#ifdef KS_MEASURED_ONE_LINE
    // One line needs no loop: a driver that runs every pixel alike pays for a loop's masks, and
    // its compiler keeps a long loop of one turn. No line measured leaves it unlit.
    layMeasuredLine(0, measured, measuredBands, q, hc, hi, dA, dB, c, typeA, cB, typeB, sizes, types, cov, litGlow);
#else
    for (int j = 0; j < 6; ++j) {
      if (j >= measured) break;
      layMeasuredLine(j, measured, measuredBands, q, hc, hi, dA, dB, c, typeA, cB, typeB, sizes, types, cov, litGlow);
    }
#endif
#ifndef KS_DRAW
    lineBands(dA, dB, measuredBands, inner && !innerAlong, cov, gd);
#endif
#else
    lineBands(dA, dB, 0, inner, cov, gd);
#endif

    if (fan) {
      float th = atan(v.y, v.x) / 1.5707963;
      // The sign flip per quadrant makes all four fans turn the same way.
      float sg = (left == top) ? 1.0 : -1.0;
      float sp = fract(th * params.spokeCount + (params.spokePhase - vStage.x * params.spokeTurn) * sg) - 0.5;
      float lat = rho * sin(abs(sp) / params.spokeCount * 1.5707963);
      // Fans are not drawn along: they come up with the lines.
      float sf = AA(params.spokeWidth / 2.0 - lat) * ring * drawnInside();
      cov = max(cov, sf);
      if (sf > 0.0) gd = min(gd, 2.0 * (1.0 - sf));
    }
  }

  // Interior pixels show no line and no glow: their stripe colour matters only to a stripe fill.
  vec3 col = (interior && int(params.fillMode + 0.5) != 2) ? vec3(0.0) : lineColour();
  oCol = composite(dA, col, cov, interior ? 0.0 : max(fxG(gd, params.glowSigma), litGlow) * params.glow);
}
