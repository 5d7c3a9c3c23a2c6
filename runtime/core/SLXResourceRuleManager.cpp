/*
 * Keeps rules per webview key under a mutex. A null rules value removes the key, and looking up an
 * unknown key gives null.
 */
#include "runtime/core/SLXResourceRuleManager.h"

void SLXResourceRuleManager::addRule(const Json& rules, const std::string& webviewKey) {
  std::lock_guard lock(mutex_);
  if (rules.is_null()) {
    rules_.erase(webviewKey);
  } else {
    rules_[webviewKey] = rules;
  }
}

Json SLXResourceRuleManager::rulesForWebview(const std::string& webviewKey) const {
  std::lock_guard lock(mutex_);
  auto it = rules_.find(webviewKey);
  return it == rules_.end() ? Json() : it->second;
}
