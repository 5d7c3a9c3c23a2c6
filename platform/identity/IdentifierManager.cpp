/*
 * Holds the advertising identifier under a mutex. It starts as kDefaultIdentifier and a reset
 * hook, registered on first use of the state, restores it. On system version 14 or later the
 * getter answers kZeroIdentifier unless tracking is Authorized, whatever identifier was set.
 */
#include "platform/identity/IdentifierManager.h"

#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"
#include "platform/identity/TrackingManager.h"
#include "platform/uikit/Device.h"

namespace as {
namespace {

struct State {
  base::Mutex mutex;
  std::string identifier = IdentifierManager::kDefaultIdentifier;
};

State& identifierState() {
  static State s;
  // Registered once, through the one-time initialisation of a function-local static.
  static const bool registered = [] {
    base::ProcessState::addResetHook("as::IdentifierManager", [] {
      base::MutexLock lock(s.mutex);
      s.identifier = IdentifierManager::kDefaultIdentifier;
    });
    return true;
  }();
  (void)registered;
  return s;
}

}  // namespace

std::string IdentifierManager::advertisingIdentifierUUIDString() {
  if (ui::Device::currentDevice()->profile().majorSystemVersion() >= 14 &&
      att::TrackingManager::trackingAuthorizationStatus() !=
          att::TrackingAuthorizationStatus::Authorized) {
    return kZeroIdentifier;
  }
  base::MutexLock lock(identifierState().mutex);
  return identifierState().identifier;
}

void IdentifierManager::setAdvertisingIdentifier(std::string uuidString) {
  base::MutexLock lock(identifierState().mutex);
  identifierState().identifier = std::move(uuidString);
}

}  // namespace as
