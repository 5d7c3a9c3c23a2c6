#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/objc/Object.h"
#include "platform/uikit/DeviceProfile.h"

namespace ui {

// The simulated device: what kind it is, its system version and how it is held. Turning it
// (setOrientation) is what a user does with the device in hand: the application then rotates
// its interface when the visible controllers allow it. Main thread.
class Device : public objc::Object {
 public:
  static std::shared_ptr<Device> currentDevice();

  Device();
  ~Device() override;

  const DeviceProfile& profile() const { return profile_; }
  // Applies a profile: screen, kind, versions, safe areas; the device takes the profile's
  // orientation and the interface follows it without callbacks (a fresh start).
  void setProfile(const DeviceProfile& profile);

  const std::string& systemName() const { return profile_.systemName; }
  const std::string& systemVersion() const { return profile_.systemVersion; }
  const std::string& model() const { return profile_.model; }
  const std::string& name() const { return profile_.name; }
  UserInterfaceIdiom userInterfaceIdiom() const { return profile_.idiom; }

  DeviceOrientation orientation() const { return orientation_; }
  // Turns the device: posts "UIDeviceOrientationDidChangeNotification" and lets the application
  // rotate its interface (rotation callbacks of the visible controllers). Nothing when unchanged.
  void setOrientation(DeviceOrientation orientation);

  bool isGeneratingDeviceOrientationNotifications() const { return generatingCount_ > 0; }
  void beginGeneratingDeviceOrientationNotifications() { ++generatingCount_; }
  void endGeneratingDeviceOrientationNotifications() {
    if (generatingCount_ > 0) --generatingCount_;
  }

  // Proximity. Monitoring turns on only on a device with the sensor (a phone, unless the
  // simulated hardware says otherwise); while it is on, every change of the state is posted as
  // "UIDeviceProximityStateDidChangeNotification" on the main queue. The state is near only
  // while monitoring.
  bool hasProximitySensor() const;
  bool isProximityMonitoringEnabled() const { return proximityMonitoring_; }
  void setProximityMonitoringEnabled(bool enabled);
  bool proximityState() const;

 private:
  void proximityDidChange(bool near);

  DeviceProfile profile_;
  DeviceOrientation orientation_ = DeviceOrientation::Portrait;
  int generatingCount_ = 0;
  bool proximityMonitoring_ = false;
  bool proximityNear_ = false;
  std::uint64_t proximityListener_ = 0;
};

inline constexpr const char* kDeviceOrientationDidChangeNotification =
    "UIDeviceOrientationDidChangeNotification";
inline constexpr const char* kDeviceProximityStateDidChangeNotification =
    "UIDeviceProximityStateDidChangeNotification";

}  // namespace ui
