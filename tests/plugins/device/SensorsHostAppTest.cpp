// The accelerometer and proximity plug-ins played through hostapp, the sensors driven by
// page-script events on the manual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::exec;
using omvi::testing::HostRun;

using omvi::testing::line;
using omvi::testing::PageScript;

// Each run plays in its own sandbox folder named by the caller. The profile is passed through as
// the device, and is null when none is given.
HostRun play(const std::string& name, const PageScript& script, const Json& profile = nullptr) {
  const auto work = omvi::testing::sandbox() / name;
  fs::create_directories(work);
  return script.play({.data = work / "data", .work = work, .device = profile});
}

// The messages each callback id received, in order.
std::vector<Json> messages(const HostRun& run, const std::string& callbackId) {
  std::vector<Json> out;
  for (const auto& line : run.lines) {
    // Lines without a callback field read as "" and are skipped for any non-empty id.
    if (line.value("callback", "") == callbackId) out.push_back(line["result"]);
  }
  return out;
}

// The first second at rest gives 25 readings to a1, with x at 0 and z at 9.81. The moved device
// then gives 5 more over 0.2 s, and the second start gives 5 to a2. Each reported value is the
// event's value times -9.81: x 0.5 becomes -4.905, y -0.25 becomes 2.4525 and z 0 stays 0.
TEST(SensorsHostAppTest, AccelerometerReadingsFollowTheDeviceAndTheLastStart) {
  const PageScript script = exec("Accelerometer", "start", {"a1"}) + line({{"advance", 1}}) +
                            line({{"event", "acceleration"}, {"x", 0.5}, {"y", -0.25}, {"z", 0}}) +
                            line({{"advance", 0.2}}) + exec("Accelerometer", "start", {"a2"}) +
                            line({{"advance", 0.2}}) + exec("Accelerometer", "stop", {}) +
                            line({{"advance", 1}});
  auto run = play("accelerometer", script);
  ASSERT_EQ(run.status, 0) << run.errors;

  auto first = messages(run, "a1");
  // 25 readings at rest in the first second, 5 more after the device moved.
  ASSERT_EQ(first.size(), 30u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(first[i]["status"], 1);
    // Every reading keeps the callback open.
    EXPECT_TRUE(first[i].value("keepCallback", false));
    const Json& reading = first[i]["message"];
    if (i < 25) {
      EXPECT_NEAR(reading["x"].get<double>(), 0, 1e-9);
      EXPECT_NEAR(reading["z"].get<double>(), 9.81, 1e-9);
    } else {
      EXPECT_NEAR(reading["x"].get<double>(), -4.905, 1e-9);
      EXPECT_NEAR(reading["y"].get<double>(), 2.4525, 1e-9);
      EXPECT_NEAR(reading["z"].get<double>(), 0, 1e-9);
    }
    // Consecutive readings are 40 ms apart, within 0.001.
    if (i > 0) {
      EXPECT_NEAR(
          reading["timestamp"].get<double>() - first[i - 1]["message"]["timestamp"].get<double>(),
          40, 1e-3);
    }
  }
  // The second start takes the readings over; nothing after stop.
  auto second = messages(run, "a2");
  EXPECT_EQ(second.size(), 5u);
  // a2's first reading comes after a1's last, so the two ids never get readings for the same
  // moment.
  EXPECT_GT(second.front()["message"]["timestamp"].get<double>(),
            first.back()["message"]["timestamp"].get<double>());
}

TEST(SensorsHostAppTest, DeviceWithoutAccelerometerSendsNothing) {
  const PageScript script = exec("Accelerometer", "start", {"a1"}) + line({{"advance", 1}});
  // With the accelerometer off in the profile, a start gets no answer at all, not even an error.
  auto run = play("no-accelerometer", script, {{"sensors", {{"accelerometer", false}}}});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(messages(run, "a1").empty());
}

// A query answers -1 before any event and 0 after a near event, and queries never keep their
// callback. The watch hears the far and near changes as -1 and 0, and hears nothing after stop.
TEST(SensorsHostAppTest, ProximityQueriesAndWatch) {
  const PageScript script =
      exec("Proximity", "getCurrentProximity", {"q1"}) +
      line({{"event", "proximity"}, {"near", true}}) +
      exec("Proximity", "getCurrentProximity", {"q2"}) + exec("Proximity", "start", {"w"}) +
      line({{"event", "proximity"}, {"near", false}}) +
      exec("Proximity", "getCurrentProximity", {"q3"}) +
      line({{"event", "proximity"}, {"near", true}}) + exec("Proximity", "stop", {}) +
      line({{"event", "proximity"}, {"near", false}}) + line({{"advance", 0.1}});
  auto run = play("proximity", script);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.answer("q1"), (Json{{"status", 1}, {"message", -1}, {"keepCallback", false}}));
  EXPECT_EQ(run.answer("q2"), (Json{{"status", 1}, {"message", 0}, {"keepCallback", false}}));
  EXPECT_EQ(run.answer("q3")["message"], -1);
  // The watch hears both changes, the one after the query too, and nothing after stop.
  auto watch = messages(run, "w");
  ASSERT_EQ(watch.size(), 2u);
  EXPECT_EQ(watch[0]["message"], -1);
  EXPECT_EQ(watch[1]["message"], 0);
  EXPECT_TRUE(watch[1].value("keepCallback", false));
}

// Both a pad idiom and a profile without the sensor answer the query and the start once each, with
// status 2, code -3 and "Not supported". The later near event adds nothing.
TEST(SensorsHostAppTest, NoProximitySensorAnswersNotSupported) {
  const PageScript script = exec("Proximity", "getCurrentProximity", {"q"}) +
                            exec("Proximity", "start", {"w"}) +
                            line({{"event", "proximity"}, {"near", true}});
  struct Case {
    const char* name;
    Json profile;
  };
  const Case cases[] = {
      {"pad", {{"idiom", "pad"}}},
      {"no-sensor", {{"sensors", {{"proximity", false}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = play(std::string("proximity-") + c.name, script, c.profile);
    ASSERT_EQ(run.status, 0) << run.errors;
    for (const char* cb : {"q", "w"}) {
      auto answers = messages(run, cb);
      ASSERT_EQ(answers.size(), 1u) << cb;
      EXPECT_EQ(answers[0]["status"], 2);
      EXPECT_EQ(answers[0]["message"]["code"], -3);
      EXPECT_EQ(answers[0]["message"]["message"], "Not supported");
    }
  }
  // A pad that says it has the sensor answers.
  auto run = play("proximity-pad-with-sensor", script,
                  {{"idiom", "pad"}, {"sensors", {{"proximity", true}}}});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.answer("q")["message"], -1);
  EXPECT_EQ(messages(run, "w").size(), 1u);
}

}  // namespace
