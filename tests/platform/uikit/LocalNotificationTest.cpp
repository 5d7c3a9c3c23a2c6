/*
 * Tests local notifications on the shared Application, using a recording delegate and the
 * simulated main-loop clock. Scheduled notifications fire as MainLoopDriver::advanceClock passes
 * their delay. While active they go straight to the delegate and are not kept as delivered. In the
 * background they are kept until tapped: a tap moves the app to the foreground, hands the
 * notification over while still inactive, and then activates. A badge number of zero clears the
 * delivered ones. The Application is shared, so each test installs a fresh recorder, becomes
 * active, and clears earlier entries before its own steps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ApplicationDelegate.h"
#include "platform/uikit/LocalNotification.h"

namespace {

using namespace std::chrono_literals;

// Records each callback as a string. Notifications are written as their alert body plus the
// application state at the moment of delivery.
struct NotificationRecorder : ui::ApplicationDelegate {
  std::vector<std::string> heard;
  void application_didReceiveLocalNotification(ui::Application& app,
                                               const objc::Id& notification) override {
    // The cast gives null for a notification of another type, which is then logged as "?".
    auto local = std::dynamic_pointer_cast<ui::LocalNotification>(notification);
    heard.push_back(
        "local " + (local ? local->alertBody() : std::string("?")) +
        (app.applicationState() == ui::ApplicationState::Active ? " active" : " inactive"));
  }
  void applicationWillEnterForeground(ui::Application&) override { heard.push_back("foreground"); }
  void applicationDidBecomeActive(ui::Application&) override { heard.push_back("active"); }
};

// Builds a notification with a body and a delay in seconds from scheduling.
std::shared_ptr<ui::LocalNotification> notification(const std::string& body, double seconds) {
  auto n = std::make_shared<ui::LocalNotification>();
  n->setAlertBody(body);
  n->setFireAfterSeconds(seconds);
  return n;
}

TEST(LocalNotificationTest, FiresOnTheClockToTheDelegateWhileActive) {
  auto app = ui::Application::sharedApplication();
  auto recorder = std::make_shared<NotificationRecorder>();
  app->setDelegate(recorder);
  app->becomeActive();
  recorder->heard.clear();
  app->scheduleLocalNotification(notification("later", 2));
  app->scheduleLocalNotification(notification("now", 0));
  // A zero delay keeps "now" out of the scheduled list, leaving only "later". Its delivery to the
  // delegate is checked after the clock runs.
  EXPECT_EQ(app->scheduledLocalNotifications().size(), 1u);
  // After 1 second only the zero-delay notification has been heard. After 2 seconds "later"
  // follows it.
  dispatch::MainLoopDriver::advanceClock(1s);
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"local now active"});
  dispatch::MainLoopDriver::advanceClock(1s);
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"local now active", "local later active"}));
  EXPECT_TRUE(app->scheduledLocalNotifications().empty());
  EXPECT_TRUE(app->deliveredLocalNotifications().empty());
}

TEST(LocalNotificationTest, InTheBackgroundItWaitsForATapAndBadgeZeroClearsIt) {
  auto app = ui::Application::sharedApplication();
  auto recorder = std::make_shared<NotificationRecorder>();
  app->setDelegate(recorder);
  app->becomeActive();
  app->enterBackground();
  // Both are due at 1 second. Being in the background, both stay as delivered rather than reaching
  // the delegate.
  app->scheduleLocalNotification(notification("a", 1));
  app->scheduleLocalNotification(notification("b", 1));
  dispatch::MainLoopDriver::advanceClock(1s);
  ASSERT_EQ(app->deliveredLocalNotifications().size(), 2u);
  recorder->heard.clear();
  ASSERT_TRUE(
      app->tapLocalNotification(app->deliveredLocalNotifications()[0]->simulationIdentifier()));
  EXPECT_EQ(recorder->heard,
            (std::vector<std::string>{"foreground", "local a inactive", "active"}));
  app->setApplicationIconBadgeNumber(0);
  EXPECT_TRUE(app->deliveredLocalNotifications().empty());
}

TEST(LocalNotificationTest, ReplacingTheScheduledListCancelsTheOthers) {
  auto app = ui::Application::sharedApplication();
  auto recorder = std::make_shared<NotificationRecorder>();
  app->setDelegate(recorder);
  app->becomeActive();
  recorder->heard.clear();
  auto keep = notification("keep", 1);
  app->scheduleLocalNotification(keep);
  app->scheduleLocalNotification(notification("drop", 1));
  // Replacing the whole list leaves only "keep". Two seconds pass the due time of both, yet only
  // "keep" is heard.
  app->setScheduledLocalNotifications({keep});
  dispatch::MainLoopDriver::advanceClock(2s);
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"local keep active"});
}

}  // namespace
