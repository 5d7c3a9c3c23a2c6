#pragma once

#include <memory>
#include <optional>

#include "platform/dispatch/Timer.h"

namespace ui {

class Accelerometer;

// One reading: acceleration in multiples of gravity, and when it was taken (seconds of the
// process clock).
struct Acceleration {
  double x = 0;
  double y = 0;
  double z = 0;
  double timestamp = 0;
};

// Hears the shared accelerometer's readings.
class AccelerometerDelegate {
 public:
  virtual void accelerometer(Accelerometer& accelerometer, const Acceleration& acceleration) = 0;

 protected:
  ~AccelerometerDelegate() = default;
};

// The device's shared accelerometer: while it has a delegate it reads the simulated hardware
// every `updateInterval` seconds of the shared clock (the first reading one interval after the
// delegate is set) and hands the reading to the delegate on the main queue. A device without an
// accelerometer reads nothing. The delegate is held weakly. Main thread.
class Accelerometer : public std::enable_shared_from_this<Accelerometer> {
 public:
  static constexpr double kDefaultUpdateInterval = 0.1;
  // The device reads no faster than this.
  static constexpr double kMinimumUpdateInterval = 0.01;

  static std::shared_ptr<Accelerometer> sharedAccelerometer();

  double updateInterval() const { return updateInterval_; }
  void setUpdateInterval(double seconds);
  std::shared_ptr<AccelerometerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AccelerometerDelegate> delegate);

 private:
  void restart();
  void read();

  double updateInterval_ = kDefaultUpdateInterval;
  std::weak_ptr<AccelerometerDelegate> delegate_;
  std::optional<dispatch::Timer> timer_;
};

}  // namespace ui
