/*
 * Drives the shared push client through start, device-token registration and the client id it
 * assigns later on the main-loop clock. Delegate callbacks may arrive off the test thread, so
 * Listener guards its log with a mutex and tests read snapshots of it. The test also covers
 * payload delivery to the current delegate, a call log that omits credentials, and destroy
 * clearing the started state and the id.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/sdk/PushServiceClient.h"
#include "platform/sdk/PushServiceClientDelegate.h"

namespace {

using namespace std::chrono_literals;

// Turns each callback into a readable line so the whole sequence can be compared with one vector.
struct Listener : sdk::PushServiceClientDelegate {
  std::mutex mutex;
  std::vector<std::string> heard;
  void pushServiceDidRegisterClient(const std::string& clientId) override {
    std::lock_guard lock(mutex);
    heard.push_back("registered " + clientId);
  }
  void pushServiceDidReceivePayloadData(const ns::Data& payload, const std::string&,
                                        const std::string&, bool offline,
                                        const std::string& appId) override {
    std::lock_guard lock(mutex);
    heard.push_back("payload " + std::string(payload.begin(), payload.end()) +
                    (offline ? " offline " : " online ") + appId);
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return heard;
  }
};

TEST(PushServiceClientTest, RegistersAfterTheTokenWithAnIdOfAppAndToken) {
  auto client = sdk::PushServiceClient::shared();
  auto listener = std::make_shared<Listener>();
  // A payload received before start is refused.
  EXPECT_FALSE(client->receivePayload("{}", false)) << "not started";
  client->startSdkWithAppId(std::string("app1"), std::string("key"), std::nullopt, listener,
                            Json::object());
  client->registerDeviceTokenData(ns::Data{0xab, 0xcd});
  // No id exists at 400 ms but one does by 600 ms, so registration finishes between the two.
  dispatch::MainLoopDriver::advanceClock(400ms);
  EXPECT_TRUE(client->clientId().empty());
  dispatch::MainLoopDriver::advanceClock(200ms);
  const std::string id = client->clientId();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(listener->snapshot(), std::vector<std::string>{"registered " + id});

  // The same app and token give the same id; without a token another one.
  auto again = std::make_shared<Listener>();
  // Starts again with a new delegate and no token. The id must then differ from the one made with
  // a token.
  client->startSdkWithAppId(std::string("app1"), std::nullopt, std::nullopt, again, Json::object());
  client->registerDeviceTokenData(std::nullopt);
  dispatch::MainLoopDriver::advanceClock(1s);
  EXPECT_FALSE(client->clientId().empty());
  EXPECT_NE(client->clientId(), id);

  // Delivered to the newest delegate. Its second line is the payload, after the registration line,
  // and it carries the offline flag and the app id.
  ASSERT_TRUE(client->receivePayload("hello", true));
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return again->snapshot().size() == 2; }));
  EXPECT_EQ(again->snapshot()[1], "payload hello offline app1");

  // The first recorded call notes only whether an app key and secret were given, never their
  // values.
  const auto calls = client->recordedCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0]["call"], "start");
  EXPECT_EQ(calls[0]["hasAppKey"], true);
  EXPECT_EQ(calls[0]["hasAppSecret"], false);
  EXPECT_FALSE(calls[0].contains("appKey")) << "credentials are not kept";
  client->destroy();
  EXPECT_FALSE(client->isStarted());
  EXPECT_TRUE(client->clientId().empty());
}

}  // namespace
