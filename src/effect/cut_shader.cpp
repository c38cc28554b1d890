/*
 * Holds the GLSL for drawing slice boxes, one quad per box record. The vertex stage places the
 * quad and hands over each pixel's position twice, in output pixels (vP) and relative to the box
 * (vQ), along with the box's half size and indices. The fragment stage finds the pixel's cell and
 * its distances to the outer and inner outlines, derives lines, echoes, fans, fill, source picture
 * and glow from them, and writes one premultiplied colour. The two strings share four varyings,
 * whose names, types and flat qualifiers must stay in step.
 */
#include "effect/cut_shader.h"

// The quad is larger than the box by uGrow on every side, to give glow and soft edges pixels to
// fall on, while vHalf keeps the true half size so that distances start at the real outline. The
// second axis is the first turned by 90 degrees; the axis must have length 1 for vQ to count
// pixels. Vertex 2 has bit 0 clear and bit 1 set, so it lands at (-h.x, +h.y). The last line maps
// pixels to clip space: in a 320x180 view, (160, 90) becomes (0, 0).
const char* const kBoxVertexSource = R"(#version 410 core
layout(location = 0) in vec4 iCA;  // centre x, centre y, axis x, axis y
layout(location = 1) in vec4 iHI;  // half width, half height, box index, unit index
uniform vec2 uView;
uniform float uGrow;
out vec2 vP;
out vec2 vQ;
flat out vec2 vHalf;
flat out vec2 vIdx;
void main() {
  vec2 ax = iCA.zw;
  vec2 ay = vec2(-ax.y, ax.x);
  vec2 h = iHI.xy + uGrow;
  // Strip order (-,-), (+,-), (-,+), (+,+): two triangles covering the box.
  vec2 q = vec2((gl_VertexID & 1) == 0 ? -h.x : h.x, (gl_VertexID & 2) == 0 ? -h.y : h.y);
  vec2 p = iCA.xy + ax * q.x + ay * q.y;
  vP = p;
  vQ = q;
  vHalf = iHI.xy;
  vIdx = iHI.zw;
  gl_Position = vec4(p / uView * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Has no #version line, so one must go in front, with KS_PLAIN_CUT defined there to leave out the
// early exits. Cells: half width 100, two columns, gap 20 and no inset give cells of 90 and a
// pitch of 110; vQ.x = 30 falls in column 1 at q.x = -25, 20 pixels inside its left edge. Echoes:
// thickness 2, gap 3 and two echoes put bands at depths 0-2, 5-7 and 10-12, so `depth` is 12.
// Output alpha is raised to at least the brightest line channel, as premultiplied colour requires.
const char* const kCutFragmentBody =
    "in vec2 vP;\n"
    "in vec2 vQ;\n"
    "flat in vec2 vHalf;\n"
    "flat in vec2 vIdx;\n"
    "float fxG( float x, float sigma ){ return exp( -x * x / max( 2.0 * sigma * sigma, 1e-4 ) ); }\n"
    R"(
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
  float st = fract(dot(vP, uStripe.xy) * uStripe.z * 0.001 + uStripe.w);
  float m = (1.0 - smoothstep(uStripe2.x - uStripe2.y / 2.0 - 0.001, uStripe2.x + uStripe2.y / 2.0 + 0.001,
                              abs(2.0 * st - 1.0))) * uStripe2.z;
  return mix(uCol1.rgb, uCol2.rgb, m);
}

// A negative corner turns Curve Out into Curve In and every other profile into Curve Out.
int swapped(int type, float value) { return value < 0.0 ? (type == 1 ? 0 : 1) : type; }

void main() {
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

  float lfo = uLfo.x * sin(6.2831853 * (uLfo.y + (vIdx.x * 0.61 + ci.x * 0.37 + ci.y * 0.53) * uLfo.z));
  a = clamp(a * (1.0 + lfo) + 0.35 * lfo, -1.0, 1.0);

  int typeA = swapped(int(uShape.x + 0.5), a);
  float c = abs(a) * min(hc.x, hc.y);
  vec2 p = abs(q);
  float dA = cornerSD(p, hc, c, typeA);

  // The inner line, drawn from its distance dB alone (which the interior exit rests on).
  vec2 hi = hc - uShape.w;
  bool inner = uLine.w > 0.01 && min(hi.x, hi.y) > 1.0;
  float dB = 1e5;
  if (inner) {
    float ai = clamp(uShape.z * (1.0 + lfo), -1.0, 1.0);
    int typeB = swapped(int(uShape.y + 0.5), ai);
    // The inner line never leaves the outer shape shrunk by the inset.
    dB = max(cornerSD(p, hi, abs(ai) * min(hi.x, hi.y), typeB), dA + uShape.w);
  }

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
  if (!interior) {
    float T = uLine.x;
    if (T > 0.01) {
      for (int k = 0; k < 5; ++k) {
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

    if (fan) {
      float th = atan(v.y, v.x) / 1.5707963;
      // The sign flip per quadrant makes all four fans turn the same way.
      float sg = (left == top) ? 1.0 : -1.0;
      float sp = fract(th * uSpoke.x + uSpoke.w * sg) - 0.5;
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
  // Read under a condition the whole draw shares, so that the picture's derivatives stay defined.
  if (uSrcP.z > 0.5) base = texture(uSrc, (vP / uView) * uSrcP.xy) * inside;
  if (fm > 0) {
    vec3 fc = fm == 1 ? uFillCol.rgb : col;
    float fa = inside * uFill.y * (fm == 1 ? uFillCol.a : 1.0);
    base = base * (1.0 - fa) + vec4(fc * fa, fa);
  }

  float g = interior ? 0.0 : fxG(gd, uOut.y) * uOut.x;
  vec3 lrgb = min(col * (cov * uOut.z + 0.55 * g), vec3(1.0));
  float la = max(clamp(cov + 0.45 * g, 0.0, 1.0), max(lrgb.r, max(lrgb.g, lrgb.b)));
  oCol = (base * (1.0 - la) + vec4(lrgb, la)) * uOut.w;
}
)";
