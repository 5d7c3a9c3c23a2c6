#pragma once

// The from/to animation of a key path lives with the other animations.
#include "platform/uikit/Animation.h"
