#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "platform/base/Mutex.h"

namespace sensors {

// One acceleration, in multiples of gravity, device axes (x right, y up, z out of the screen).
struct Acceleration {
  double x = 0;
  double y = 0;
  double z = -1;
};

// The simulated accelerometer: whether the device has one and what it feels now (at rest screen
// up: (0, 0, -1) by default). The device profile and the page script set it; the UIKit stand-in
// reads it on the shared clock. Thread-safe; reset with the process state.
class AccelerometerHardware {
 public:
  static AccelerometerHardware& shared();

  bool isPresent() const;
  void setPresent(bool present);
  Acceleration acceleration() const;
  void setAcceleration(const Acceleration& value);

 private:
  mutable base::Mutex mutex_;
  bool present_ GUARDED_BY(mutex_) = true;
  Acceleration acceleration_ GUARDED_BY(mutex_);
};

// The simulated proximity sensor: whether the device has one (left open, the device's kind
// decides) and whether something is near it. Listeners hear every change of nearness on the
// thread that made it. Thread-safe; reset with the process state.
class ProximityHardware {
 public:
  using Listener = std::function<void(bool near)>;

  static ProximityHardware& shared();

  std::optional<bool> presence() const;
  void setPresence(std::optional<bool> present);
  bool isNear() const;
  // Listeners hear it when the value changes.
  void setNear(bool near);

  std::uint64_t addListener(Listener listener);
  void removeListener(std::uint64_t token);

 private:
  mutable base::Mutex mutex_;
  std::optional<bool> present_ GUARDED_BY(mutex_);
  bool near_ GUARDED_BY(mutex_) = false;
  std::uint64_t nextToken_ GUARDED_BY(mutex_) = 1;
  std::map<std::uint64_t, Listener> listeners_ GUARDED_BY(mutex_);
};

}  // namespace sensors
