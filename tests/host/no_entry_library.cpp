// A library that loads but is no plug-in: it exports no plugMain.
#include "ffgl/ffgl_abi.h"

FF_EXPORT int notAPlugin() { return 7; }
