// Helpers of the robustness tests: Advanced Output texts of any size, and the process's own
// thread count and resident memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ksrobust {

// A preset with `slices` rectangular slices in a row on one screen of a 1920 x 1080
// composition, named stem0, stem1, ...
std::string presetXml(const std::string& stem, int slices);

// A preset of at least `bytes` bytes: slices enough to fill it (the reader keeps 4096 of them).
std::string largePresetXml(const std::string& stem, size_t bytes);

// Threads of this process right now; 0 when the system does not say.
int threadCount();

// Resident memory of this process in bytes; 0 when the system does not say.
size_t residentBytes();

}  // namespace ksrobust
