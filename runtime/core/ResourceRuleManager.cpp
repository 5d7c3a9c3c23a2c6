/*
 * Keeps each web view's rules under its key behind one mutex. Null rules clear the entry, and a
 * lookup returns the stored rules or null.
 */
#include "runtime/core/ResourceRuleManager.h"

void omvi::core::ResourceRuleManager::addRule(const Json& rules, const std::string& webviewKey) {
  base::MutexLock lock(mutex_);
  if (rules.is_null()) {
    rules_.erase(webviewKey);
  } else {
    rules_[webviewKey] = rules;
  }
}

Json omvi::core::ResourceRuleManager::rulesForWebview(const std::string& webviewKey) const {
  base::MutexLock lock(mutex_);
  auto it = rules_.find(webviewKey);
  return it == rules_.end() ? Json() : it->second;
}
