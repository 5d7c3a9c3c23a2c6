#pragma once

#include <cstddef>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/objc/Object.h"

// One call of a page to a plug-in operation: the feature and operation names, the positional
// arguments as the page passed them, and the calling page's id. Immutable; any thread.
class PGMethod : public objc::Object {
 public:
  PGMethod(std::string featureName, std::string functionName, Json arguments, std::string htmlID);

  const std::string& featureName() const { return featureName_; }
  const std::string& functionName() const { return functionName_; }
  // Always an array (a page's non-array arguments become the one element of an array).
  const Json& arguments() const { return arguments_; }
  // Null when `index` is out of range (a JSON null argument reads the same).
  Json getArgumentAtIndex(std::size_t index) const;
  bool hasArgumentAtIndex(std::size_t index) const { return index < arguments_.size(); }
  // The calling page's frame id.
  const std::string& htmlID() const { return htmlID_; }

 private:
  const std::string featureName_;
  const std::string functionName_;
  const Json arguments_;
  const std::string htmlID_;
};
