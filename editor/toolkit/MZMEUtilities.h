#pragma once

#include <functional>

#include "platform/base/Clock.h"
#include "platform/graphics/Rect.h"

namespace omvi::editor {

// Called with false it runs the delayed block now, with true it drops it; either way the timer
// will no longer run it, and the block runs at most once.
using DispatchCancelableBlock = std::function<void(bool cancel)>;

}  // namespace omvi::editor

// Runs `block` on the main queue after `delay` on the clock unless cancelled first. Main thread.
omvi::editor::DispatchCancelableBlock MZDispatchAfterCancelable(std::function<void()> block,
                                                                base::Clock::Duration delay);
// Cancels a block armed by MZDispatchAfterCancelable; an empty one is ignored.
void MZDispatchCancel(const omvi::editor::DispatchCancelableBlock& cancel);

// Each component becomes the integer part (toward zero) of value + 0.5; callers pass
// non-negative values, so this rounds half up.
cg::Rect MZMECGRectRound(cg::Rect rect);

namespace omvi::editor {

// Radians of an angle of whole quarter turns in degrees (90, 180, 270 and their negatives), 0
// for any other angle.
double RadiansOfQuarterAngle(long angle);

}  // namespace omvi::editor

// Forces the device into `orientation` (1 portrait, 2 upside down, 3 and 4 landscape) through the
// current device's private one-argument setter, when it has one. Main thread.
void MZME_setOrientation(long orientation);
