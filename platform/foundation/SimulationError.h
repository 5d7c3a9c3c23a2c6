#pragma once

#include <string>

#include "platform/foundation/Error.h"

namespace ns {

// Failures of the stand-ins' simulation hooks (a simulated user's choice or a profile value they
// cannot play); the description is the reason, as the page-script output prints it.
inline constexpr const char* kSimulationErrorDomain = "omvi.simulation";
Error simulationError(const std::string& reason);

}  // namespace ns
