#pragma once

#include <string>

// Stand-in of the device's advertising identifier: a fixed identifier per simulated device, all
// zeros while tracking is not authorised on iOS 14 and later, as the device answers. Any thread;
// reset between tests.
namespace as {

class IdentifierManager {
 public:
  static constexpr const char* kZeroIdentifier = "00000000-0000-0000-0000-000000000000";
  static constexpr const char* kDefaultIdentifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";

  // The UUIDString of the advertising identifier.
  static std::string advertisingIdentifierUUIDString();
  static void setAdvertisingIdentifier(std::string uuidString);
};

}  // namespace as
