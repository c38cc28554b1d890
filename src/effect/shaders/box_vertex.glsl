#version 410 core
layout(location = 0) in vec4 iCA;  // centre x, centre y, axis x, axis y
layout(location = 1) in vec4 iHI;  // half width, half height, box index, unit index
uniform vec2 uView;
uniform float uGrow;
uniform vec4 uPoly;
uniform samplerBuffer uPolyPts;
out vec2 vP;
out vec2 vQ;
flat out vec2 vHalf;
flat out vec2 vIdx;
flat out vec4 vPoly;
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
  gl_Position = vec4(p / uView * 2.0 - 1.0, 0.0, 1.0);
}
