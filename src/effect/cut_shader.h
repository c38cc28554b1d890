// The slice-cut program: a vertex stage that turns each box instance into an oriented quad grown
// for the glow, and a fragment body that cuts, lines, fans, stripes, fills and glows every cell.
// Their text is shaders/box_vertex.glsl and shaders/cut_fragment.glsl, compiled in by the build.
#pragma once

#include <string>

extern const char* const kBoxVertexSource;
extern const char* const kCutFragmentBody;

// The fragment body with the marquee built in; the plain body leaves it out.
inline std::string marqueeFragmentBody() { return std::string("#define KS_MARQUEE\n") + kCutFragmentBody; }
