/*
 * Classifies the current device from its profile: the major system version falls into one of three
 * generations, and a phone whose portrait bottom safe area is positive counts as notched.
 */
#include "runtime/kit/PTDeviceOSInfo.h"

#include "platform/uikit/Device.h"

int PTDeviceOSInfo::systemVersion() {
  const int major = ui::Device::currentDevice()->profile().majorSystemVersion();
  // For example, a major version of 6 gives 1, 7 gives 2, and 12 gives 3.
  if (major < 7) return kSystemVersionBelow7;
  if (major == 7) return kSystemVersion7;
  return kSystemVersion8AndLater;
}

bool PTDeviceOSInfo::qn_isIPhoneX() {
  const auto& profile = ui::Device::currentDevice()->profile();
  return profile.idiom == ui::UserInterfaceIdiom::Phone && profile.safeAreaPortrait.bottom > 0;
}

int PTDeviceOSInfo::deviceType() {
  const auto& profile = ui::Device::currentDevice()->profile();
  // A model number set in the profile wins over the notch test.
  if (profile.deviceType) return *profile.deviceType;
  return qn_isIPhoneX() ? kNotchedDeviceType : kPlainDeviceType;
}
