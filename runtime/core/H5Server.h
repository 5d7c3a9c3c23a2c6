#pragma once

#include "platform/objc/Object.h"

// A long-lived service of the runtime, made by the engine when it starts (by class name, for the
// identifiers the engine knows) and found by plug-ins through SLXCore::getServerByIdentifier.
// The engine calls onCreate once it is made and onDestroy before it goes. Main thread.
class H5Server : public objc::Object {
 public:
  ~H5Server() override = default;

  virtual void onCreate() {}
  virtual void onDestroy() {}
};
