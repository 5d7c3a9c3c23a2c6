#pragma once

namespace omvi::core {

// Returns once the runtime's background runner has run everything posted to it so far, so that a
// process about to end leaves no line half-written there while its statics go away.
void waitForBackgroundWork();

}  // namespace omvi::core
