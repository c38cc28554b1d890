// The polygon texture's texel layout, named once for the rebuild that writes it and the cut
// program that reads it: this file is compiled into both, so it holds only defines.
//
// Every texel is four floats. The directory comes first, one texel per box: (first point
// texel, point count, radius of the largest circle inside, which way the points run times one
// more than the outline's first bin texel, 1 without bins); count 0 for a box drawn as a box.
// From a polygon's first point texel: its n points as cornerTexels gives them (x, y in output
// pixels, the longest cut that reaches no edge's middle, the distance to the nearest other edge
// or 0 when the vertex is not cut), along the outline as cornerOutline leaves it; then n + 1 arc
// texels as arcTexels gives them, the last for the whole outline.
// From an outline's first bin texel: its grid, its sort, and a texel per bin, row by row
// ((first index + 1, negated where the bin's point is inside), index count, the point's x, y);
// then the edge indices of every bin in turn, four to a texel, counted from the texture's start.
#ifndef KS_POLYGON_TEXELS_H
#define KS_POLYGON_TEXELS_H

// The arc texel of point k of an outline of n points from texel `first`; k = n: the whole outline's.
#define KS_ARC_TEXEL(first, n, k) ((first) + (n) + (k))
// Offsets from an outline's first bin texel.
#define KS_BIN_GRID 0    // origin x, y, bin size, columns
#define KS_BIN_SORT 1    // rows, the reach the edges were sorted by, first index texel, 0
#define KS_BIN_CELLS 2   // the first bin
#define KS_BIN_INDICES_PER_TEXEL 4

#endif
