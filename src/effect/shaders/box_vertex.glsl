#version 410 core
layout(location = 0) in vec4 iCA;  // centre x, centre y, axis x, axis y
layout(location = 1) in vec4 iHI;  // half width, half height, box index, unit index
layout(location = 2) in float iRank;  // place in the slice order
uniform vec2 uView;
uniform float uGrow;
uniform vec4 uPoly;
uniform samplerBuffer uPolyPts;
uniform vec4 uChase;      // the step's window: start, length, stride; the number of boxes
uniform vec4 uChasePrev;  // the step before's window; how much of its light is left
uniform vec4 uStage;      // stagger, stripe and spoke directions, how much the chase darkens
out vec2 vP;
out vec2 vQ;
flat out vec2 vHalf;
flat out vec2 vIdx;
flat out vec4 vPoly;
flat out vec2 vStage;  // how many periods the box's clocks lag, its brightness

// 1 when place k lies in window w (start, length, stride) of n places, counted from the start round.
float lit(float k, vec3 w, float n) {
  float d = k - w.x;
  if (d < 0.0) d += n;
  return (d < w.y - 0.5 && mod(d, max(w.z, 1.0)) < 0.5) ? 1.0 : 0.0;
}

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
  // The box's polygon (first point, point count, depth), or none: count 0 draws the box.
  vPoly = uPoly.x > 0.5 ? texelFetch(uPolyPts, int(iHI.z)) : vec4(0.0);
  float n = max(uChase.w, 1.0);
  float light = max(lit(iRank, uChase.xyz, n), lit(iRank, uChasePrev.xyz, n) * uChasePrev.w);
  // Zero uniforms leave every box lit and in step.
  vStage = vec2(iRank / n * uStage.x, 1.0 - uStage.w * (1.0 - light));
  gl_Position = vec4(p / uView * 2.0 - 1.0, 0.0, 1.0);
  // A box the chase leaves wholly dark adds nothing: its quad collapses and no pixel runs.
  if (vStage.y <= 0.0) gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
}
