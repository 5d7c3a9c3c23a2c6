#pragma once

// The rich-text markup lives with the engine, which draws native-view text with it.
#include "runtime/core/RichText.h"  // IWYU pragma: export
