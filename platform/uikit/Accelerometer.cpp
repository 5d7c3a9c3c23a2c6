/*
 * Keeps one process-wide accelerometer that, while its delegate lives, reads the simulated
 * hardware on a repeating main-queue timer and hands each reading, stamped with the shared clock,
 * to the delegate. setDelegate and setUpdateInterval create, rebuild or drop the timer, and a
 * reading that finds the delegate gone drops it too. A process reset empties the slot, so the next
 * request builds a fresh instance.
 */
#include "platform/uikit/Accelerometer.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/sensors/SensorHardware.h"

namespace ui {
namespace {

std::shared_ptr<Accelerometer>& accelerometerSlot() {
  static std::shared_ptr<Accelerometer> accelerometer;
  return accelerometer;
}

}  // namespace

std::shared_ptr<Accelerometer> Accelerometer::sharedAccelerometer() {
  static std::once_flag once;
  std::call_once(once, [] {
    base::ProcessState::addResetHook("ui.Accelerometer", [] { accelerometerSlot().reset(); });
  });
  if (!accelerometerSlot()) accelerometerSlot() = std::make_shared<Accelerometer>();
  return accelerometerSlot();
}

void Accelerometer::setUpdateInterval(double seconds) {
  DISPATCH_ASSERT_MAIN_THREAD();
  // Clamped first, so 0.001 becomes 0.01; an equal value leaves the timer untouched.
  seconds = std::max(seconds, kMinimumUpdateInterval);
  if (seconds == updateInterval_) return;
  updateInterval_ = seconds;
  if (timer_) restart();
}

void Accelerometer::setDelegate(std::weak_ptr<AccelerometerDelegate> delegate) {
  DISPATCH_ASSERT_MAIN_THREAD();
  delegate_ = std::move(delegate);
  if (delegate_.expired()) {
    timer_.reset();
  } else if (!timer_) {
    restart();
  }
}

void Accelerometer::restart() {
  timer_.reset();
  auto interval = std::chrono::duration_cast<base::Clock::Duration>(
      std::chrono::duration<double>(updateInterval_));
  std::weak_ptr<Accelerometer> weak = weak_from_this();
  // Captures weakly because the timer is owned by the accelerometer itself.
  timer_.emplace(dispatch::MainQueue::shared(), interval, [weak] {
    if (auto self = weak.lock()) self->read();
  });
}

void Accelerometer::read() {
  auto delegate = delegate_.lock();
  if (!delegate) {
    timer_.reset();
    return;
  }
  auto& hardware = sensors::AccelerometerHardware::shared();
  // No hardware: the timer keeps firing but nothing is reported.
  if (!hardware.isPresent()) return;
  const sensors::Acceleration value = hardware.acceleration();
  const double now = std::chrono::duration<double>(base::Clock::now()).count();
  delegate->accelerometer(*this, Acceleration{value.x, value.y, value.z, now});
}

}  // namespace ui
