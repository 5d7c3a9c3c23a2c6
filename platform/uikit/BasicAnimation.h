#pragma once

// The basic animation lives with the other animations.
#include "platform/uikit/Animation.h"
