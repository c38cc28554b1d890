/*
 * Asks the C runtime whether descriptor 2 is a terminal.
 */
#include <io.h>

#include "platform.h"

namespace preview {

bool stderrIsTerminal() { return _isatty(2) != 0; }

}  // namespace preview
