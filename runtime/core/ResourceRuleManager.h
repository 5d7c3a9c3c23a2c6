#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/foundation/Json.h"

namespace omvi::core {

// The resource rules pages set for their web views (overrideResourceRequest), kept per web view
// id; a web view's new rules replace its old ones. Thread-safe.
class ResourceRuleManager {
 public:
  void addRule(const Json& rules, const std::string& webviewKey);
  // Null when the web view has none.
  Json rulesForWebview(const std::string& webviewKey) const;

 private:
  mutable base::Mutex mutex_;
  std::map<std::string, Json> rules_ GUARDED_BY(mutex_);
};

}  // namespace omvi::core
