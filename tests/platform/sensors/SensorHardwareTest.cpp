/*
 * Checks the sensor singletons. Proximity listeners hear only actual changes of the near value and
 * nothing once removed, and resetAll returns both the accelerometer and proximity hardware to
 * their rest state.
 */
#include "platform/sensors/SensorHardware.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/ProcessState.h"

namespace {

TEST(SensorHardwareTest, ProximityListenersHearChangesOnly) {
  auto& sensor = sensors::ProximityHardware::shared();
  std::vector<bool> heard;
  auto token = sensor.addListener([&](bool near) { heard.push_back(near); });
  // Trace: the first false is not heard, since near is already false. Then true is heard, the
  // repeated true is dropped, and false is heard. After removal the last true is not heard, which
  // leaves {true, false}.
  sensor.setNear(false);
  sensor.setNear(true);
  sensor.setNear(true);
  sensor.setNear(false);
  sensor.removeListener(token);
  sensor.setNear(true);
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST(SensorHardwareTest, ResetRestoresTheDeviceAtRest) {
  auto& accelerometer = sensors::AccelerometerHardware::shared();
  auto& proximity = sensors::ProximityHardware::shared();
  accelerometer.setPresent(false);
  accelerometer.setAcceleration({1, 2, 3});
  proximity.setPresence(false);
  proximity.setNear(true);
  // After the reset the accelerometer is present and reads gravity as (0, 0, -1), the proximity
  // presence is unset, and near is false.
  base::ProcessState::resetAll();
  EXPECT_TRUE(accelerometer.isPresent());
  const auto rest = accelerometer.acceleration();
  EXPECT_EQ(rest.x, 0);
  EXPECT_EQ(rest.y, 0);
  EXPECT_EQ(rest.z, -1);
  EXPECT_FALSE(proximity.presence().has_value());
  EXPECT_FALSE(proximity.isNear());
}

}  // namespace
