// The fragment stage's inputs, output and what every part of it shares: the line bands, the
// dashes' light, the draw's drawn part, and the composite of a pixel. The parts follow:
// cut_marquee.glsl where lines are measured along, cut_polygon.glsl with polygon outlines, and
// cut_box.glsl, the cells of a box and main.

in vec2 vP;
in vec2 vQ;
flat in vec2 vHalf;
flat in float vBox;
flat in vec4 vPoly;
flat in vec3 vStage;
float fxG( float x, float sigma ){ return exp( -x * x / max( 2.0 * sigma * sigma, 1e-4 ) ); }

uniform sampler2D uSrc;
uniform samplerBuffer uPolyPts;
#ifdef KS_MEASURED
const bool kMeasured = true;
#else
const bool kMeasured = false;
#endif
#ifdef KS_DRAW
const bool kDrawn = true;
#else
const bool kDrawn = false;
#endif
out vec4 oCol;

#ifdef KS_DRAW
flat in vec4 vDraw;

// How lit the draw leaves a line at share t of its length S (taken round the line), and how much
// of the glow beside the line shows there (vDraw: drawnPart). Past the ends of the drawn part the
// glow falls off along the line as it falls off across it, so a head glows round, as a dash end.
vec2 drawLit(float t, float S) {
  if (vDraw.z < 0.0 || S <= 0.0) return vec2(0.0);
  float a = abs(fract(t - vDraw.x + 0.5) - 0.5);
  float past = max(vDraw.y - a, a - vDraw.z) * S;  // px beyond the nearest end, below 0 inside
  return vec2(clamp(0.5 - past, 0.0, 1.0), fxG(max(past, 0.0), params.glowSigma));
}

// How far the fans, the fill and the masked source have come up with the lines.
float drawnInside() { return vDraw.w; }
#else
vec2 drawLit(float t, float S) { return vec2(1.0); }
float drawnInside() { return 1.0; }
#endif

// drawLit at s px along a line S px round.
vec2 drawLitAt(float s, float S) { return drawLit(s / max(S, 1e-6), S); }

// One-pixel coverage ramp for every edge.
float AA(float x) { return clamp(x + 0.5, 0.0, 1.0); }

// The pixel's premultiplied colour: the masked source and the fill inside the outline at dA, under
// lines of colour col, coverage cov and glow g.
vec4 composite(float dA, vec3 col, float cov, float g) {
  float inside = AA(-dA);
  vec4 base = vec4(0.0);
  // At an explicit level: pixels around this one may have been discarded, so derivatives are undefined.
  if (params.maskSource > 0.5) base = textureLod(uSrc, (vP / params.viewSize) * params.sourceScale, 0.0) * inside;
  int fm = int(params.fillMode + 0.5);
  if (fm > 0) {
    vec3 fc = fm == 1 ? params.fillColour.rgb : col;
    float fa = inside * params.fillOpacity * (fm == 1 ? params.fillColour.a : 1.0);
    base = base * (1.0 - fa) + vec4(fc * fa, fa);
  }
  base *= drawnInside();
  vec3 lrgb = min(col * (cov * params.brightness + 0.55 * g), vec3(1.0));
  float la = max(clamp(cov + 0.45 * g, 0.0, 1.0), max(lrgb.r, max(lrgb.g, lrgb.b)));
  return (base * (1.0 - la) + vec4(lrgb, la)) * (params.opacity * vStage.y);
}

// Stripes are laid in output pixels, so they run on unbroken from box to box.
vec3 lineColour() {
  float st = fract(dot(vP, params.stripeAxis) * params.stripeDensity * 0.001 + params.stripePhase + vStage.x * params.stripeTurn);
  float m = (1.0 - smoothstep(params.stripeWidth - params.stripeSoftness / 2.0 - 0.001, params.stripeWidth + params.stripeSoftness / 2.0 + 0.001,
                              abs(2.0 * st - 1.0))) * params.stripeAmount;
  return mix(params.lineColour1.rgb, params.lineColour2.rgb, m);
}

// Coverage of the outline and its echo lines from band `first` on at distance dA and of the inner
// line at dB (boxes and polygons alike), and the distance to the nearest of them, which the glow
// falls off from.
void lineBands(float dA, float dB, int first, bool inner, inout float cov, inout float gd) {
  float T = params.thickness;
  if (T > 0.01) {
    for (int k = first; k < 5; ++k) {
      if (float(k) > params.echoCount + 0.5) break;
      float d0 = dA + float(k) * (T + params.echoGap);
      cov = max(cov, clamp(min(-d0, d0 + T) + 0.5, 0.0, 1.0) * (k == 0 ? 1.0 : 0.75));
      gd = min(gd, max(max(d0, -d0 - T), 0.0));
    }
  }
  if (inner) {
    cov = max(cov, clamp(min(-dB, dB + params.innerThickness) + 0.5, 0.0, 1.0));
    gd = min(gd, max(max(dB, -dB - params.innerThickness), 0.0));
  }
}

// Lays one line's band: lit as far as the marquee lights it, glowing as much, when dashed (lit as
// dashLit gives it); whole, its glow from the nearest band, when not.
void layBand(float band, float bandGd, bool dashed, vec2 lit, inout float cov, inout float gd, inout float litGlow) {
  if (dashed) {
    cov = max(cov, band * lit.x);
    litGlow = max(litGlow, lit.y * fxG(bandGd, params.glowSigma));
  } else {
    cov = max(cov, band);
    gd = min(gd, bandGd);
  }
}

// How lit a line is `place` periods into its dash pattern (dashFrame), with `scale` its periods per
// px and the slope of its dash ends' ramps: a comet fades from its head (leading in the direction
// of travel) to nothing. Then how much of the glow beside the line shows there: a dash glows as a
// shape, so past the end of its fully lit middle the glow falls off along the line as it falls
// off across it, from what the dash's light is at that end (the glow beside the line times this is
// the glow of the distance to the dash, the two falling off as one Gaussian).
vec2 dashLit(float place, vec2 scale) {
  if (scale.y <= 0.0) return vec2(0.0);
  float L = params.dashLength;
  float y = fract(place) - 0.5;  // periods from the dash's middle
  float ramp = 0.5 / scale.y;    // half the ramp at a dash's end
  // Periods past the end of the dash's fully lit middle, where its ramp starts; a line lit whole
  // has no ends.
  float past = L >= 1.0 ? -1.0 : abs(y) - 0.5 * L + ramp;
  float lit = clamp(1.0 - past * scale.y, 0.0, 1.0);
  float end = 1.0;  // the light where the ramp on this side starts
  if (params.marqueeMode > 1.5) {
    float fromTail = clamp(y / max(L, 1e-4) + 0.5, 0.0, 1.0);
    float fromTailAtEnd = clamp(sign(y) * max(0.5 - ramp / max(L, 1e-4), 0.0) + 0.5, 0.0, 1.0);
    lit *= params.marqueeTravel > 0.0 ? fromTail : 1.0 - fromTail;
    end = params.marqueeTravel > 0.0 ? fromTailAtEnd : 1.0 - fromTailAtEnd;
  }
  return vec2(lit, past > 0.0 ? max(lit, end * fxG(past / scale.x, params.glowSigma)) : lit);
}

// How lit a line is at position s px along an outline S px round, and how much it glows (dashLit);
// a box that lags sees the dashes where they were.
vec2 dashLitAt(float s, float S) {
  vec3 frame = dashFrame(S, vStage.x * params.marqueeTurn);
  return dashLit(s * frame.x + frame.z, frame.xy);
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
