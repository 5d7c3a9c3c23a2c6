/*
 * Returns the advertising identifier. On system 14 and later it depends on tracking authorisation,
 * and any status other than authorised yields an empty string.
 */
#include "app/QNAdSupport.h"

#include "platform/identity/IdentifierManager.h"
#include "platform/identity/TrackingManager.h"
#include "platform/uikit/Device.h"

std::string QNAdSupport::getIdfaIndentify() {
  using att::TrackingAuthorizationStatus;
  if (ui::Device::currentDevice()->profile().majorSystemVersion() >= 14) {
    const auto status = att::TrackingManager::trackingAuthorizationStatus();
    if (status == TrackingAuthorizationStatus::NotDetermined) {
      // The completion ignores the answer, so a later call is what reads the new status.
      att::TrackingManager::requestTrackingAuthorization([](TrackingAuthorizationStatus) {});
      return "";
    }
    if (status != TrackingAuthorizationStatus::Authorized) return "";
  }
  return as::IdentifierManager::advertisingIdentifierUUIDString();
}
