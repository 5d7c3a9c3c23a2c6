#pragma once

#include <optional>
#include <string>

namespace omvi::core {

// How one page call ended.
struct ExecResult {
  // The operation ran (and returned, or threw: then `errorCode` is set too).
  bool dispatched = false;
  // A synchronous call's answer: the script text the operation returned; nothing for nil.
  std::optional<std::string> syncText;
  // Set when the call failed: unknown feature or operation, or the operation threw.
  std::optional<long> errorCode;
  std::string errorMessage;
  // For a feature or operation not found: the nearest name there is, for the developer's
  // diagnostics (the page's answer stays the runtime's); empty when the name is far longer than
  // every name there is.
  std::string nearestName;

  bool ok() const { return dispatched && !errorCode; }
};

}  // namespace omvi::core
