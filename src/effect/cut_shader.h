// The slice-cut program: a vertex stage that turns each box instance into an oriented quad grown
// for the glow, and a fragment body that cuts, lines, fans, stripes, fills and glows every cell.
#pragma once

extern const char* const kBoxVertexSource;
extern const char* const kCutFragmentBody;
