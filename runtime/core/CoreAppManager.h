#pragma once

#include <memory>

#include "platform/objc/Object.h"

namespace omvi::core {
class CoreApp;
class CoreAppInfo;

// The apps the engine knows: the first app (the one the engine starts) and the active one.
// Main thread.
class CoreAppManager : public objc::Object {
 public:
  CoreAppManager();
  ~CoreAppManager() override;

  // Made on first use from the first app's description (CoreAppInfo::defaultAppInfo
  // unless set before).
  std::shared_ptr<CoreApp> getFirstApp();
  // The running app, nullptr before the engine starts one.
  std::shared_ptr<CoreApp> activeApp() const;
  // Only before getFirstApp() made the app.
  void setFirstAppInfo(std::shared_ptr<CoreAppInfo> info);

 private:
  std::shared_ptr<CoreAppInfo> firstAppInfo_;
  std::shared_ptr<CoreApp> firstApp_;
};

}  // namespace omvi::core
