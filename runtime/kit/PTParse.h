#pragma once

// CSS lengths live in the runtime core; this name stays for the kit's callers.
#include "runtime/core/PTParse.h"  // IWYU pragma: export
