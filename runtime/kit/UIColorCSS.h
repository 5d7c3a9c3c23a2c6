#pragma once

// The CSS colours live in the runtime core; this name stays for the kit's callers.
#include "runtime/core/UIColorCSS.h"  // IWYU pragma: export
