#pragma once

#include <functional>

#include "platform/base/Clock.h"
#include "platform/graphics/Rect.h"

// Called with false it runs the delayed block now, with true it drops it; either way the timer
// will no longer run it, and the block runs at most once.
using MZDispatchCancelableBlock = std::function<void(bool cancel)>;

// Runs `block` on the main queue after `delay` on the clock unless cancelled first. Main thread.
MZDispatchCancelableBlock MZDispatchAfterCancelable(std::function<void()> block,
                                                    base::Clock::Duration delay);
// Cancels a block armed by MZDispatchAfterCancelable; an empty one is ignored.
void MZDispatchCancel(const MZDispatchCancelableBlock& cancel);

// Each component becomes the integer part (toward zero) of value + 0.5; callers pass
// non-negative values, so this rounds half up.
cg::Rect MZMECGRectRound(cg::Rect rect);

// Radians of an angle of whole quarter turns in degrees (90, 180, 270 and their negatives), 0
// for any other angle.
double MZMERadiansOfQuarterAngle(long angle);

// Forces the device into `orientation` (1 portrait, 2 upside down, 3 and 4 landscape) through the
// current device's private one-argument setter, when it has one. Main thread.
void MZME_setOrientation(long orientation);
