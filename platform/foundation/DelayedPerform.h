#pragma once

#include <functional>

namespace ns {

// `performSelector:withObject:afterDelay:` and `cancelPreviousPerformRequestsWithTarget:`: a
// task run once on the main loop after `seconds` of the process clock, kept under its target
// (only compared, never used) so that every request of that target can be cancelled at once.
// Main thread.
void performAfterDelay(const void* target, double seconds, std::function<void()> task);
void cancelPreviousPerformRequestsWithTarget(const void* target);

}  // namespace ns
