/*
 * Tests the accelerometer and proximity plug-ins in-process, with several pages of one harness
 * sharing each device. Readings are driven by advancing the manual main-loop clock and by flipping
 * the shared simulated proximity hardware. Answers are counted per callback id. The device classes
 * are registered in SetUp, after the harness member has been constructed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/sensors/SensorHardware.h"
#include "plugins/device/PGAccelerometer.h"
#include "plugins/device/PGProximity.h"
#include "plugins/device/Registration.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "testing/PluginHarness.h"

namespace {

using namespace std::chrono_literals;
using omvi::testing::PluginHarness;

class PGSensorsTest : public ::testing::Test {
 protected:
  void SetUp() override { plugins::device::registerClasses(); }

  // Lets time pass on the manual clock.
  void advance(std::chrono::milliseconds by) { dispatch::MainLoopDriver::advanceClock(by); }
  std::size_t count(const std::string& callbackId) { return harness_.answers(callbackId).size(); }
  // Draining after the change lets every watcher's answer arrive before the test counts.
  void setNear(bool near) {
    sensors::ProximityHardware::shared().setNear(near);
    harness_.drain();
  }

  PluginHarness harness_;
};

// 200 ms on the clock gives 5 readings, one every 40 ms. After the page reloads, a further second
// adds none, the plug-in no longer runs, and its z value reads -1.
TEST_F(PGSensorsTest, AccelerometerStopsWhenItsPageLoadsAgain) {
  harness_.exec("Accelerometer", "start", {"a"});
  advance(200ms);
  ASSERT_EQ(count("a"), 5u);
  auto plugin = harness_.plugin<PGAccelerometer>("Accelerometer");
  ASSERT_TRUE(plugin->isRunning());

  harness_.page()->reload();
  harness_.drain();
  advance(1000ms);
  EXPECT_EQ(count("a"), 5u);
  EXPECT_FALSE(plugin->isRunning());
  EXPECT_NEAR(plugin->z(), -1, 1e-9);
}

// Two pages start the one accelerometer; the later start takes over the readings. 400 ms gives 10
// readings to the holder and none to the other page.
TEST_F(PGSensorsTest, AccelerometerPagesShareTheDeviceWithoutEndingEachOther) {
  auto other = harness_.openPage("other");
  harness_.exec("Accelerometer", "start", {"mine"});
  harness_.exec("Accelerometer", "start", {"theirs"}, other);
  // The shared accelerometer reads to one page: the later start.
  advance(400ms);
  EXPECT_EQ(count("mine"), 0u);
  EXPECT_EQ(count("theirs"), 10u);
  // A start of the first page takes it back.
  harness_.exec("Accelerometer", "start", {"mine"});
  advance(400ms);
  EXPECT_EQ(count("mine"), 10u);
  EXPECT_EQ(count("theirs"), 10u);

  // Stop and reset of a page that does not hold the accelerometer leave the other's readings.
  harness_.exec("Accelerometer", "start", {"theirs"}, other);
  // This stop carries no page, so it runs on the harness page, which does not hold the
  // accelerometer at this point. Neither it nor the reload ends the other page's readings, which
  // gain another 10.
  harness_.exec("Accelerometer", "stop", Json::array());
  harness_.page()->reload();
  harness_.drain();
  advance(400ms);
  EXPECT_EQ(count("mine"), 10u);
  EXPECT_EQ(count("theirs"), 20u);
}

// Both pages hear the first change. After the other page closes, only the first page hears the
// next one.
TEST_F(PGSensorsTest, ProximityWatchEndsWhenItsPageCloses) {
  auto other = harness_.openPage("other");
  harness_.exec("Proximity", "start", {"mine"});
  harness_.exec("Proximity", "start", {"theirs"}, other);
  setNear(true);
  EXPECT_EQ(count("mine"), 1u);
  EXPECT_EQ(count("theirs"), 1u);

  other->close();
  harness_.drain();
  setNear(false);
  EXPECT_EQ(count("mine"), 2u);
  EXPECT_EQ(count("theirs"), 1u);
}

// In the other page, the query answers -1 and the stop ends only that page's watch. The first
// page's plug-in is still started with its own callback id.
TEST_F(PGSensorsTest, ProximityStopOrQueryInOnePageKeepsTheOtherWatch) {
  auto other = harness_.openPage("other");
  harness_.exec("Proximity", "start", {"mine"});
  harness_.exec("Proximity", "start", {"theirs"}, other);
  harness_.exec("Proximity", "getCurrentProximity", {"query"}, other);
  harness_.exec("Proximity", "stop", Json::array(), other);
  harness_.drain();
  setNear(true);
  EXPECT_EQ(count("mine"), 1u);
  EXPECT_EQ(count("theirs"), 0u);
  EXPECT_EQ(harness_.answers("query").at(0).message(), -1);
  auto mine = harness_.plugin<PGProximity>("Proximity");
  EXPECT_TRUE(mine->started());
  EXPECT_EQ(mine->callBackID(), "mine");
}

}  // namespace
