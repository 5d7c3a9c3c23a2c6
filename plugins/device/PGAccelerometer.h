#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/Accelerometer.h"
#include "runtime/core/PGPlugin.h"

class PGMethod;

// The "Accelerometer" feature: while it runs, every reading of the device's shared accelerometer
// goes to the page's callback as {"x", "y", "z", "timestamp"} in metres per second squared with
// the sign reversed, the callback kept. It runs from start until stop, a reset of the page, or
// release. Main thread.
class PGAccelerometer : public PGPlugin, public ui::AccelerometerDelegate {
 public:
  static constexpr double kUpdateInterval = 0.04;
  static constexpr double kGravity = -9.81;

  static void registerClass();
  ~PGAccelerometer() override;
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;

  void start(const std::shared_ptr<PGMethod>& command);
  void stop(const std::shared_ptr<PGMethod>& command);

  void accelerometer(ui::Accelerometer& accelerometer,
                     const ui::Acceleration& acceleration) override;

  void onReset() override;
  void onDestroy() override;

  double x() const { return x_; }
  double y() const { return y_; }
  double z() const { return z_; }
  double timestamp() const { return timestamp_; }
  const std::string& callbackId() const { return callbackId_; }
  bool isRunning() const { return isRunning_; }

 private:
  void stopReadings();

  double x_ = 0;
  double y_ = 0;
  double z_ = 0;
  double timestamp_ = 0;
  std::string callbackId_;
  bool isRunning_ = false;
};
