#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/objc/Object.h"
#include "runtime/core/PGArgument.h"
#include "runtime/core/SLXPageCallback.h"

class SLXCoreAppFrame;

// One call of a page to a plug-in operation: the feature and operation names, the positional
// arguments as the page passed them, the calling page's id, and the callback the call names (the
// text at the operation's callback position, PGPlugin::callbackArgumentIndex). Immutable but for
// the reply, which one owner takes; any thread.
class PGMethod : public objc::Object {
 public:
  PGMethod(std::string featureName, std::string functionName, Json arguments, std::string htmlID,
           std::weak_ptr<SLXCoreAppFrame> frame = {},
           std::optional<std::size_t> callbackIndex = std::nullopt);

  const std::string& featureName() const { return featureName_; }
  const std::string& functionName() const { return functionName_; }
  // Always an array (a page's non-array arguments become the one element of an array).
  const Json& arguments() const { return arguments_; }
  // Null when `index` is out of range (a JSON null argument reads the same).
  Json getArgumentAtIndex(std::size_t index) const;
  bool hasArgumentAtIndex(std::size_t index) const { return index < arguments_.size(); }
  // The argument at `index` read as one type (PGArgument): nothing when it is missing or of
  // another kind; numbers never leave their range.
  std::optional<std::string> textAt(std::size_t index) const;
  std::optional<double> numberAt(std::size_t index) const;
  template <class T>
  std::optional<T> integerAt(std::size_t index) const {
    return PGArgument::integer<T>(getArgumentAtIndex(index));
  }
  // An object or an array; null otherwise.
  Json objectAt(std::size_t index) const;
  Json arrayAt(std::size_t index) const;
  // The calling page's frame id.
  const std::string& htmlID() const { return htmlID_; }
  // The callback this call names; empty when it names none.
  const std::string& callbackId() const { return callbackId_; }
  // The reply to the call's callback, for the one who answers it: open the first time (when the
  // call names a callback), closed after.
  SLXPageCallback takeCallback();

 private:
  const std::string featureName_;
  const std::string functionName_;
  const Json arguments_;
  const std::string htmlID_;
  const std::string callbackId_;
  const std::weak_ptr<SLXCoreAppFrame> frame_;
  std::atomic<bool> callbackTaken_{false};
};
