/*
 * Builds an error in the simulation domain, always with code 0, whose localized description is the
 * given reason.
 */
#include "platform/foundation/SimulationError.h"

#include "platform/foundation/Json.h"

namespace ns {

Error simulationError(const std::string& reason) {
  return Error(kSimulationErrorDomain, 0, Json{{kLocalizedDescriptionKey, reason}});
}

}  // namespace ns
