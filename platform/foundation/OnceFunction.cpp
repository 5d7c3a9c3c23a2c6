/*
 * Reports a misused OnceFunction by logging whether it was called twice or while empty, then
 * aborts.
 */
#include "platform/foundation/OnceFunction.h"

#include <cstdlib>

#include "platform/base/Log.h"

namespace ns::detail {

void onceFunctionMisused(bool called) {
  base::log(base::LogLevel::kError, called ? "ns::OnceFunction called a second time"
                                           : "ns::OnceFunction called while empty");
  std::abort();
}

}  // namespace ns::detail
