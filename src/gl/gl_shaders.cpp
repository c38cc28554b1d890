/*
 * Holds the GLSL text of a full-frame pass; the copy body has no version line because
 * fragmentSource() puts it in front.
 */
#include "gl/gl_toolkit.h"

const char* const kGlslVersionLine = "#version 410 core\n";

// Vertex i lands on (0,0), (2,0), (0,2): one triangle whose inner half covers the viewport.
const char* const kFullFrameVertexSource =
    "#version 410 core\n"
    "out vec2 vUV;\n"
    "void main() {\n"
    "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "  vUV = p;\n"
    "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// With uMaxUV at (0.5, 1) the viewport shows the texture's left half.
const char* const kCopyFragmentBody =
    "uniform sampler2D uTex;\n"
    "uniform vec2 uMaxUV;\n"
    "uniform float uOp;\n"
    "in vec2 vUV;\n"
    "out vec4 oCol;\n"
    "void main() {\n"
    "  oCol = texture(uTex, vUV * uMaxUV) * uOp;\n"
    "}\n";
