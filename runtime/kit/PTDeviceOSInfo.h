#pragma once

#include "platform/uikit/TraitCollection.h"

// The device as the runtime classes it. The OS class says which generation of system APIs the
// device has: 1 below iOS 7, 2 for iOS 7, 3 for iOS 8 and later. Main thread.
class PTDeviceOSInfo {
 public:
  static constexpr int kSystemVersionBelow7 = 1;
  static constexpr int kSystemVersion7 = 2;
  static constexpr int kSystemVersion8AndLater = 3;

  static int systemVersion();
  // A phone with a notch (a bottom safe area when held upright).
  static bool qn_isIPhoneX();
  // The runtime's model number: the profile's "deviceType", else kNotchedDeviceType for a notched
  // phone and kPlainDeviceType for any other device.
  static constexpr int kNotchedDeviceType = 16;
  static constexpr int kPlainDeviceType = 8;
  static int deviceType();
};
