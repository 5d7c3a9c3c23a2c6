#pragma once

namespace dispatch {

// How a wait with a time-out ended.
enum class WaitResult { Success, TimedOut };

}  // namespace dispatch
