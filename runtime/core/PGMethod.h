#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
#include "platform/objc/Object.h"
#include "runtime/core/Argument.h"
#include "runtime/core/PageCallback.h"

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
  // The same in place, for arguments too large to copy.
  const Json& argumentAt(std::size_t index) const;
  bool hasArgumentAtIndex(std::size_t index) const { return index < arguments_.size(); }
  // The argument at `index` read as one type (omvi::core::Argument): nothing when it is missing or
  // of another kind; numbers never leave their range.
  std::optional<std::string> textAt(std::size_t index) const;
  std::optional<double> numberAt(std::size_t index) const;
  template <class T>
  std::optional<T> integerAt(std::size_t index) const {
    return omvi::core::Argument::integer<T>(getArgumentAtIndex(index));
  }
  // An object (or an array) at `index`; null otherwise.
  Json objectAt(std::size_t index) const;
  Json arrayAt(std::size_t index) const;
  // The same readers for an argument the operation names (`name`, as the feature reference
  // calls it). A value that is there but of another kind, or a number that is not finite, is a
  // wrong shape: it reads as missing and is told as a warning (warnArgument). A missing or null
  // argument is no warning.
  std::optional<std::string> textAt(std::size_t index, std::string_view name) const;
  std::optional<double> numberAt(std::size_t index, std::string_view name) const;
  template <class T>
  std::optional<T> integerAt(std::size_t index, std::string_view name) const {
    return numberAt(index, name) ? integerAt<T>(index) : std::nullopt;
  }
  Json objectAt(std::size_t index, std::string_view name) const;
  Json arrayAt(std::size_t index, std::string_view name) const;
  // Warns when the object at `index` has, at its top level, one of `keys` that are read only
  // inside its member `nested` (a dictionary written flat that belongs nested).
  void warnNestedKeys(std::size_t index, std::string_view name, std::string_view nested,
                      std::span<const std::string_view> keys) const;
  // Tells the runtime's page observers (omvi::core::PageObserver::pageCallDidWarn) that the
  // argument at `index` is not what the operation reads: "FEATURE.OPERATION: argument INDEX (NAME)
  // PROBLEM", with a reminder when the page passed its arguments as something other than an array.
  void warnArgument(std::size_t index, std::string_view name, std::string_view problem) const;
  // The same for element `element` of the array at `index` ("argument 1, element 1 (NAME)"), for
  // operations that take their inputs as an array.
  void warnElement(std::size_t index, std::size_t element, std::string_view name,
                   std::string_view problem) const;
  // Warns when `value`, the callback id the operation reads at `index` (and `element` within it),
  // is missing, null, empty or not text: the operation does its work all the same and its answer
  // goes nowhere. False when it warned.
  bool checkCallback(const Json& value, std::size_t index,
                     std::optional<std::size_t> element = std::nullopt) const;
  // The calling page's frame id.
  const std::string& htmlID() const { return htmlID_; }
  // The callback this call names; empty when it names none.
  const std::string& callbackId() const { return callbackId_; }
  // The reply to the call's callback, for the one who answers it: open the first time (when the
  // call names a callback), closed after. The way an operation answers its page.
  omvi::core::PageCallback takeCallback();

 private:
  void tell(const std::string& where, std::string_view name, std::string_view problem) const;

  const std::string featureName_;
  const std::string functionName_;
  // The page passed an array (or nothing), as operations expect.
  const bool positional_;
  const Json arguments_;
  const std::string htmlID_;
  const std::string callbackId_;
  const std::weak_ptr<SLXCoreAppFrame> frame_;
  std::atomic<bool> callbackTaken_{false};
};
