// The text key of everything that shapes an instance's boxes.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/slice_layout.h"

// Writes the key into `out` (its capacity is kept): generation, mode, screen, from, to, columns,
// rows, the gap with two decimals, the viewport size, the polygon mode and the slice order, each followed by '|',
// then the name filter as it stands.
void buildLayoutKey(uint32_t generation, const SliceRequest& request, std::string& out);

// Appends x as printf's "%.2f" writes it, without printf's cost.
void appendFixed2(std::string& out, float x);
