/*
 * Holds the first app and builds it lazily. getFirstApp makes it once from the stored description,
 * or from the default one when none was set, and setFirstAppInfo is ignored from then on.
 * activeApp answers that same app, but only while it runs.
 */
#include "runtime/core/CoreAppManager.h"

#include <utility>

#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"

omvi::core::CoreAppManager::CoreAppManager() = default;
omvi::core::CoreAppManager::~CoreAppManager() = default;

std::shared_ptr<omvi::core::CoreApp> omvi::core::CoreAppManager::getFirstApp() {
  if (!firstApp_) {
    if (!firstAppInfo_) firstAppInfo_ = omvi::core::CoreAppInfo::defaultAppInfo();
    firstApp_ = std::make_shared<omvi::core::CoreApp>(firstAppInfo_);
  }
  return firstApp_;
}

std::shared_ptr<omvi::core::CoreApp> omvi::core::CoreAppManager::activeApp() const {
  return firstApp_ && firstApp_->isRunning() ? firstApp_ : nullptr;
}

void omvi::core::CoreAppManager::setFirstAppInfo(std::shared_ptr<omvi::core::CoreAppInfo> info) {
  if (!firstApp_) firstAppInfo_ = std::move(info);
}
