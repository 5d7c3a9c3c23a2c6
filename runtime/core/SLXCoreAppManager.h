#pragma once

#include <memory>

#include "platform/objc/Object.h"

class SLXCoreApp;
class SLXCoreAppInfo;

// The apps the engine knows: the first app (the one the engine starts) and the active one.
// Main thread.
class SLXCoreAppManager : public objc::Object {
 public:
  SLXCoreAppManager();
  ~SLXCoreAppManager() override;

  // Made on first use from the first app's description (SLXCoreAppInfo::defaultAppInfo unless
  // set before).
  std::shared_ptr<SLXCoreApp> getFirstApp();
  // The running app, nullptr before the engine starts one.
  std::shared_ptr<SLXCoreApp> activeApp() const;
  // Only before getFirstApp() made the app.
  void setFirstAppInfo(std::shared_ptr<SLXCoreAppInfo> info);

 private:
  std::shared_ptr<SLXCoreAppInfo> firstAppInfo_;
  std::shared_ptr<SLXCoreApp> firstApp_;
};
