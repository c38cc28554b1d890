// Shared by both stages of every cut program.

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

// Where the middles of the top, right, bottom and left sides lie along the line o px inside a cell
// of half size h, measured clockwise on screen from the middle of the top-left corner's cut, and the
// line's length S. Corner sizes and profiles in the order top-left, top-right, bottom-left,
// bottom-right. Positions may lie below 0: they are taken round S.
vec4 lineMarks(vec2 h, float o, vec4 c, ivec4 types, out float S) {
  vec2 run[4];
  float quarter[4];
  for (int i = 0; i < 4; ++i) {
    run[i] = cornerRun(o, c[i], types[i]);
    quarter[i] = max(h.x + h.y - 2.0 * run[i].x, 0.0) + run[i].y;
  }
  S = quarter[0] + quarter[1] + quarter[2] + quarter[3];
  float top = max(h.x - run[0].x, 0.0) + 0.5 * run[0].y;
  return vec4(top, top + quarter[1], top + quarter[1] + quarter[3], top - quarter[0]);
}

// How many of the outline and its echo lines, from the outline in, the marquee lights: line holds
// their thickness and the number of echoes, lines what "Marquee Lines" takes in.
int dashedBandCount(vec4 line, float lines) {
  int bands = line.x > 0.01 ? int(clamp(floor(line.y + 0.5), 0.0, 4.0)) + 1 : 0;
  return min(bands, lines > 0.5 ? 5 : 1);
}

// How the marquee's dashes lie along an outline S px round: periods per px, the slope of a dash
// end's ramp (per period), and the place in the pattern of position 0, in periods from a dash's
// middle plus a half (for fract). marq: mode, dashes per outline, lit share, phase in periods; the
// ramp spans a pixel, or a share of the dash when soft; lag: how many periods the box lags. No
// outline, or no lit share, leaves the slope 0: nothing lit.
vec3 dashFrame(float S, vec4 marq, float softness, float lag) {
  float L = marq.z;
  if (L <= 0.0 || S <= 0.0) return vec3(0.0);
  float P = S / marq.y;
  return vec3(marq.y / S, P / max(softness * L * P * 0.5, 1.0), lag - marq.w - 0.5 * L + 0.5);
}

// lineMarks as places in the line's dash pattern (dashFrame), with its periods per px and slope.
vec4 dashMarks(vec2 h, float o, vec4 c, ivec4 types, vec4 marq, float softness, float lag, out vec2 scale) {
  float S;
  vec4 mids = lineMarks(h, o, c, types, S);
  vec3 frame = dashFrame(S, marq, softness, lag);
  scale = frame.xy;
  return mids * frame.x + frame.z;
}
