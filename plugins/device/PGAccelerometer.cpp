/*
 * Runs the accelerometer feature. start claims the shared accelerometer's delegate slot through a
 * weak reference. Each reading is then scaled by kGravity and sent, with a wall-clock millisecond
 * timestamp, to the most recently started callback, which is kept open. stop, a page reset and
 * destruction all go through stopReadings, which frees the slot only if this plug-in still holds
 * it.
 */
#include "plugins/device/PGAccelerometer.h"

#include <chrono>

#include "platform/base/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/objc/ClassBuilder.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/SLXPluginResult.h"

PGAccelerometer::~PGAccelerometer() {
  // The accelerometer holds its delegate weakly: a released plug-in simply hears nothing more.
}

void PGAccelerometer::start(const std::shared_ptr<PGMethod>& command) {
  // A call without arguments, or with a callback id that is not text, is ignored, and any running
  // callback keeps its readings.
  if (!command || command->arguments().empty()) return;
  Json callback = command->getArgumentAtIndex(0);
  if (!callback.is_string()) return;
  auto accelerometer = ui::Accelerometer::sharedAccelerometer();
  accelerometer->setUpdateInterval(kUpdateInterval);
  // The id is replaced before the early return below, so a repeated start sends further readings
  // to the newest callback.
  callbackId_ = callback.get<std::string>();
  // Another page may have taken the shared accelerometer since: a start takes it back.
  if (isRunning_ &&
      accelerometer->delegate().get() == static_cast<ui::AccelerometerDelegate*>(this)) {
    return;
  }
  auto self = std::dynamic_pointer_cast<PGAccelerometer>(shared_from_this());
  accelerometer->setDelegate(std::weak_ptr<ui::AccelerometerDelegate>(self));
  isRunning_ = true;
}

void PGAccelerometer::stop(const std::shared_ptr<PGMethod>&) { stopReadings(); }

void PGAccelerometer::stopReadings() {
  // The accelerometer is shared by every page: another page's readings go on.
  auto accelerometer = ui::Accelerometer::sharedAccelerometer();
  // Clears the delegate only when it is still this plug-in, so another page's claim is left alone.
  if (accelerometer->delegate().get() == static_cast<ui::AccelerometerDelegate*>(this)) {
    accelerometer->setDelegate({});
  }
  isRunning_ = false;
}

void PGAccelerometer::accelerometer(ui::Accelerometer&, const ui::Acceleration& acceleration) {
  // A reading delivered after stopReadings is dropped rather than answered.
  if (!isRunning_) return;
  x_ = acceleration.x;
  y_ = acceleration.y;
  z_ = acceleration.z;
  timestamp_ =
      std::chrono::duration<double, std::milli>(base::Clock::wallNow().time_since_epoch()).count();
  // Example: a raw x of 0.5 is sent as 0.5 × -9.81 = -4.905.
  SLXPluginResult result(omvi::core::CommandStatus::OK, Json{{"x", x_ * kGravity},
                                                             {"y", y_ * kGravity},
                                                             {"z", z_ * kGravity},
                                                             {"timestamp", timestamp_}});
  result.setKeepCallback(true);
  toCallback(callbackId_, std::move(result));
}

void PGAccelerometer::onReset() { stopReadings(); }

void PGAccelerometer::onDestroy() { stopReadings(); }

// stop takes no callback.
std::optional<std::size_t> PGAccelerometer::callbackArgumentIndex(
    const std::string& operation) const {
  if (operation == "start") return 0;
  return std::nullopt;
}

void PGAccelerometer::registerClass() {
  objc::ClassBuilder<PGAccelerometer>("PGAccelerometer")
      .superclass("PGPlugin")
      .method("start:", &PGAccelerometer::start)
      .method("stop:", &PGAccelerometer::stop)
      .registerClass();
}
