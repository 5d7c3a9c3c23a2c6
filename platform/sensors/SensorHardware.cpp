/*
 * Holds two process-wide sensor states, an accelerometer and a proximity sensor. Each is a
 * singleton that is never freed, is guarded by its own mutex and is put back to its defaults by a
 * reset hook registered on first use. The proximity sensor also keeps listeners keyed by token and
 * calls them when its nearness changes.
 */
#include "platform/sensors/SensorHardware.h"

#include <vector>

#include "platform/base/ProcessState.h"

namespace sensors {

AccelerometerHardware& AccelerometerHardware::shared() {
  // Never deleted, so the reference stays valid for the reset hook and for late callers during
  // exit.
  static AccelerometerHardware* hardware = [] {
    auto* made = new AccelerometerHardware();
    base::ProcessState::addResetHook("sensors.Accelerometer", [made] {
      base::MutexLock lock(made->mutex_);
      made->present_ = true;
      // The default Acceleration is (0, 0, -1), at rest with the screen up.
      made->acceleration_ = Acceleration{};
    });
    return made;
  }();
  return *hardware;
}

bool AccelerometerHardware::isPresent() const {
  base::MutexLock lock(mutex_);
  return present_;
}

void AccelerometerHardware::setPresent(bool present) {
  base::MutexLock lock(mutex_);
  present_ = present;
}

Acceleration AccelerometerHardware::acceleration() const {
  base::MutexLock lock(mutex_);
  return acceleration_;
}

void AccelerometerHardware::setAcceleration(const Acceleration& value) {
  base::MutexLock lock(mutex_);
  acceleration_ = value;
}

ProximityHardware& ProximityHardware::shared() {
  static ProximityHardware* hardware = [] {
    auto* made = new ProximityHardware();
    base::ProcessState::addResetHook("sensors.Proximity", [made] {
      base::MutexLock lock(made->mutex_);
      // Reset also drops every listener, so tokens handed out before it no longer refer to
      // anything.
      made->present_.reset();
      made->near_ = false;
      made->listeners_.clear();
    });
    return made;
  }();
  return *hardware;
}

std::optional<bool> ProximityHardware::presence() const {
  base::MutexLock lock(mutex_);
  return present_;
}

void ProximityHardware::setPresence(std::optional<bool> present) {
  base::MutexLock lock(mutex_);
  present_ = present;
}

bool ProximityHardware::isNear() const {
  base::MutexLock lock(mutex_);
  return near_;
}

void ProximityHardware::setNear(bool near) {
  std::vector<Listener> listeners;
  {
    base::MutexLock lock(mutex_);
    // Setting the current value again notifies no one.
    if (near_ == near) return;
    near_ = near;
    // Listeners are copied so they run without the lock, and adding or removing one during a
    // notification does not change the current round.
    for (const auto& [token, listener] : listeners_) listeners.push_back(listener);
  }
  // Outside the lock: a listener may read the sensor again.
  for (const auto& listener : listeners) listener(near);
}

std::uint64_t ProximityHardware::addListener(Listener listener) {
  base::MutexLock lock(mutex_);
  // Tokens start at 1 and only grow, so removing a token never drops a later listener; removing an
  // unknown token does nothing.
  const std::uint64_t token = nextToken_++;
  listeners_.emplace(token, std::move(listener));
  return token;
}

void ProximityHardware::removeListener(std::uint64_t token) {
  base::MutexLock lock(mutex_);
  listeners_.erase(token);
}

}  // namespace sensors
