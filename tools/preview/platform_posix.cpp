/*
 * Asks isatty whether descriptor 2, standard error, is a terminal.
 */
#include <unistd.h>

#include "platform.h"

namespace preview {

bool stderrIsTerminal() { return ::isatty(2) != 0; }

}  // namespace preview
