#pragma once

namespace dispatch::detail {

// Registers, once, the reset hook that drops all pending work and timers between tests, and the
// exit handler that stops the threads before statics are destroyed.
void registerLifecycle();

}  // namespace dispatch::detail
