#pragma once

namespace plugins::invocation {

// Registers the invocation plug-in ("PGInvocation" and its page operations), the bridge's own
// classes ("JSImplements", "PGStruct", "PGFFIArgument") and the Foundation and UIKit classes pages
// reach through it, with the methods they call. Needs the runtime's and UIKit's classes
// registered first. Safe to call more than once.
void registerClasses();

}  // namespace plugins::invocation
