/*
 * Keeps one process-wide Device, created on demand and dropped by a process reset hook, so the
 * next request builds a fresh one. setProfile applies the screen scale and the interface
 * orientation directly. setOrientation posts a notification and tells the application. Proximity
 * monitoring registers a single hardware listener that hops to the main queue and holds the device
 * weakly. Its changes are posted only while monitoring is on and the state actually changes.
 */
#include "platform/uikit/Device.h"

#include <mutex>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/ImageContext.h"
#include "platform/sensors/SensorHardware.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"

namespace ui {
namespace {

std::shared_ptr<Device>& deviceSlot() {
  // A function-local static, so currentDevice and the reset hook clear and refill the same slot.
  static std::shared_ptr<Device> device;
  return device;
}

}  // namespace

std::shared_ptr<Device> Device::currentDevice() {
  static std::once_flag once;
  std::call_once(
      once, [] { base::ProcessState::addResetHook("ui.Device", [] { deviceSlot().reset(); }); });
  if (!deviceSlot()) deviceSlot() = std::make_shared<Device>();
  return deviceSlot();
}

Device::Device() {
  // Takes its orientation and screen scale from the default profile.
  orientation_ = profile_.orientation;
  setMainScreenScale(profile_.scale);
}

Device::~Device() {
  // Unregisters the hardware listener, so the hardware stops calling back for a device that is
  // gone.
  if (proximityListener_) sensors::ProximityHardware::shared().removeListener(proximityListener_);
}

void Device::setProfile(const DeviceProfile& profile) {
  DISPATCH_ASSERT_MAIN_THREAD();
  profile_ = profile;
  orientation_ = profile.orientation;
  setMainScreenScale(profile.scale);
  InterfaceOrientation interface = interfaceOrientationFor(orientation_);
  // A device orientation with no matching interface orientation falls back to portrait. No
  // notification is posted.
  if (interface == InterfaceOrientation::Unknown) interface = InterfaceOrientation::Portrait;
  Screen::mainScreen()->setInterfaceOrientation(interface);
}

void Device::setOrientation(DeviceOrientation orientation) {
  DISPATCH_ASSERT_MAIN_THREAD();
  if (orientation == orientation_) return;
  orientation_ = orientation;
  ns::NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification,
                                               shared_from_this());
  Application::sharedApplication()->deviceOrientationDidChange();
}

}  // namespace ui

namespace ui {

bool Device::hasProximitySensor() const {
  // The hardware's answer wins when it has one. Otherwise any idiom other than a pad counts as
  // having the sensor.
  return sensors::ProximityHardware::shared().presence().value_or(profile_.idiom !=
                                                                  UserInterfaceIdiom::Pad);
}

void Device::setProximityMonitoringEnabled(bool enabled) {
  DISPATCH_ASSERT_MAIN_THREAD();
  // On a device without the sensor, monitoring stays off whatever is asked.
  proximityMonitoring_ = enabled && hasProximitySensor();
  if (!proximityMonitoring_) return;
  // Reads the sensor's current state on each enable. Once a listener exists, it is reused rather
  // than added again.
  proximityNear_ = sensors::ProximityHardware::shared().isNear();
  if (proximityListener_) return;
  std::weak_ptr<Device> weak = std::static_pointer_cast<Device>(shared_from_this());
  // The listener only schedules work on the main queue. A call that runs after the device is gone
  // finds the weak pointer empty and does nothing.
  proximityListener_ = sensors::ProximityHardware::shared().addListener([weak](bool near) {
    dispatch::MainQueue::shared()->async([weak, near] {
      if (auto self = weak.lock()) self->proximityDidChange(near);
    });
  });
}

bool Device::proximityState() const { return proximityMonitoring_ && proximityNear_; }

void Device::proximityDidChange(bool near) {
  // Turning monitoring off keeps the listener registered, so this check drops readings taken while
  // monitoring is off.
  if (!proximityMonitoring_ || near == proximityNear_) return;
  proximityNear_ = near;
  ns::NotificationCenter::defaultCenter().post(kDeviceProximityStateDidChangeNotification,
                                               shared_from_this());
}

}  // namespace ui
