#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "runtime/core/ExecResult.h"

class SLXCoreAppFrame;

namespace omvi::core {

// Carries a page call to its plug-in: the feature's class from the app's feature table, the
// page's instance of that class, and the instance method "<action>:" found by name in the object
// registry, sent a PGMethod. A missing feature, class or operation and anything the operation
// throws become an error result, never a crash. The operation runs on the calling thread (the
// page's script thread or the main thread); a plug-in is made on the main thread.
class PluginDispatcher {
 public:
  static constexpr long kFeatureNotFound = -3;
  static constexpr long kOperationNotFound = -3;
  static constexpr long kOperationFailed = -99;

  static ExecResult exec(SLXCoreAppFrame& frame, const std::string& feature,
                         const std::string& action, const Json& arguments);
  static ExecResult execSync(SLXCoreAppFrame& frame, const std::string& feature,
                             const std::string& action, const Json& arguments);
  // The runtime's own message to the page's plug-in of `feature`: "<name>:" is sent the message
  // as boxed objects (a dictionary for an object). False when there is no such plug-in or
  // method; the answer, if any, is dropped. Main thread.
  static bool notify(SLXCoreAppFrame& frame, const std::string& feature, const std::string& name,
                     const Json& message);

 private:
  static ExecResult call(SLXCoreAppFrame& frame, const std::string& feature,
                         const std::string& action, const Json& arguments, bool sync);
};

}  // namespace omvi::core
