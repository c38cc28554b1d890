// What the preview alone needs from the system; files and arguments are in console.h.
#pragma once

namespace preview {

// True when standard error goes to a terminal (progress then rewrites one line).
bool stderrIsTerminal();

}  // namespace preview
