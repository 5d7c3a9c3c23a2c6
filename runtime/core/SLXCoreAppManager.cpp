/*
 * Builds the first app on the first getFirstApp() call, from a description set earlier or else the
 * default one; activeApp() returns it only while it is running.
 */
#include "runtime/core/SLXCoreAppManager.h"

#include <utility>

#include "runtime/core/SLXCoreApp.h"
#include "runtime/core/SLXCoreAppInfo.h"

SLXCoreAppManager::SLXCoreAppManager() = default;
SLXCoreAppManager::~SLXCoreAppManager() = default;

std::shared_ptr<SLXCoreApp> SLXCoreAppManager::getFirstApp() {
  if (!firstApp_) {
    if (!firstAppInfo_) firstAppInfo_ = SLXCoreAppInfo::defaultAppInfo();
    firstApp_ = std::make_shared<SLXCoreApp>(firstAppInfo_);
  }
  return firstApp_;
}

std::shared_ptr<SLXCoreApp> SLXCoreAppManager::activeApp() const {
  return firstApp_ && firstApp_->isRunning() ? firstApp_ : nullptr;
}

void SLXCoreAppManager::setFirstAppInfo(std::shared_ptr<SLXCoreAppInfo> info) {
  // Once the app exists, a new description is dropped, so firstAppInfo_ stays the one the app was
  // built from.
  if (!firstApp_) firstAppInfo_ = std::move(info);
}
