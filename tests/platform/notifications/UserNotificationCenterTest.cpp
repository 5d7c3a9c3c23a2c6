/*
 * Drives the notification centre and the application singleton together on a simulated main-loop
 * clock. One Recorder is delegate of both and logs every callback as a string, so tests can
 * compare the exact order of foreground, active, presentation and response events. The fixture
 * installs the recorder as both delegates before each test. A test then sets up authorisation,
 * moves the app between active and background, adds requests with one-shot time-interval triggers,
 * and calls advance to move the clock so due requests fire. Answers that come back later are
 * awaited with MainLoopDriver::pumpUntil.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/notifications/NotificationTypes.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/notifications/UserNotificationCenterDelegate.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ApplicationDelegate.h"

namespace {

using namespace std::chrono_literals;

// Records what the centre and the application say, in order.
struct Recorder : un::UserNotificationCenterDelegate, ui::ApplicationDelegate {
  std::vector<std::string> heard;
  // Handed back through willPresent's completion. A test sets it to 0 to keep the notification
  // from showing.
  unsigned presentOptions = un::kPresentationOptionAlert;

  void userNotificationCenter_willPresentNotification_withCompletionHandler(
      un::UserNotificationCenter&, const un::Notification& notification,
      std::function<void(unsigned)> completion) override {
    heard.push_back("willPresent " + notification.request.identifier);
    completion(presentOptions);
  }
  void userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
      un::UserNotificationCenter&, const un::NotificationResponse& response,
      std::function<void()> completion) override {
    // Read when the response arrives. The tap test expects "inactive", which shows the response
    // comes between the foreground and active callbacks.
    const bool active =
        ui::Application::sharedApplication()->applicationState() == ui::ApplicationState::Active;
    heard.push_back("response " + response.notification.request.identifier + " " +
                    response.actionIdentifier + (active ? " active" : " inactive"));
    completion();
  }
  void applicationWillEnterForeground(ui::Application&) override { heard.push_back("foreground"); }
  void applicationDidBecomeActive(ui::Application&) override { heard.push_back("active"); }
};

// Builds a request with a one-shot interval trigger. If the trigger is refused (seconds not above
// zero), the EXPECT fails and the request is left with no trigger.
un::NotificationRequest request(const std::string& identifier, double seconds) {
  un::NotificationRequest r;
  r.identifier = identifier;
  r.content.title = "T " + identifier;
  r.content.body = "B " + identifier;
  auto trigger = un::NotificationTrigger::timeIntervalTrigger(seconds, false);
  EXPECT_TRUE(trigger);
  if (trigger) r.trigger = *trigger;
  return r;
}

// Moves the driver's clock, so anything due within that span fires.
void advance(std::chrono::milliseconds by) { dispatch::MainLoopDriver::advanceClock(by); }

// Identifiers in the order deliveredNotifications lists them.
std::vector<std::string> deliveredIds() {
  std::vector<std::string> out;
  for (const auto& n :
       un::UserNotificationCenter::currentNotificationCenter()->deliveredNotifications()) {
    out.push_back(n.request.identifier);
  }
  return out;
}

class UserNotificationCenterTest : public ::testing::Test {
 protected:
  // Both singletons get a fresh recorder for each test, so one test's log cannot leak into the
  // next.
  void SetUp() override {
    app = ui::Application::sharedApplication();
    recorder = std::make_shared<Recorder>();
    app->setDelegate(recorder);
    center = un::UserNotificationCenter::currentNotificationCenter();
    center->setDelegate(recorder);
  }
  std::shared_ptr<ui::Application> app;
  std::shared_ptr<Recorder> recorder;
  std::shared_ptr<un::UserNotificationCenter> center;
};

TEST_F(UserNotificationCenterTest, AuthorisationIsAskedOnceAndAnsweredOnTheCentresQueue) {
  struct Case {
    un::AuthorizationStatus before;
    un::AuthorizationStatus answer;
    bool granted;
    un::AuthorizationStatus after;
  };
  // The first two rows start undetermined, so the answer decides. The third starts Denied, so the
  // prepared Authorized answer is not used and the result stays false.
  const Case cases[] = {
      {un::AuthorizationStatus::NotDetermined, un::AuthorizationStatus::Authorized, true,
       un::AuthorizationStatus::Authorized},
      {un::AuthorizationStatus::NotDetermined, un::AuthorizationStatus::Denied, false,
       un::AuthorizationStatus::Denied},
      {un::AuthorizationStatus::Denied, un::AuthorizationStatus::Authorized, false,
       un::AuthorizationStatus::Denied},
  };
  for (const auto& c : cases) {
    // Folds the two statuses into one number that names the row in failure output.
    SCOPED_TRACE(static_cast<int>(c.before) * 10 + static_cast<int>(c.answer));
    center->setAuthorizationStatus(c.before);
    center->setAuthorizationAnswer(c.answer);
    std::optional<bool> granted;
    bool onMain = true;
    center->requestAuthorizationWithOptions(un::kAuthorizationOptionAlert,
                                            [&](bool g, std::optional<ns::Error>) {
                                              onMain = dispatch::MainQueue::shared()->isCurrent();
                                              granted = g;
                                            });
    // Pumps the main loop until the completion has run, and fails if it never does.
    ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return granted.has_value(); }));
    EXPECT_EQ(*granted, c.granted);
    // The completion must not run on the main queue.
    EXPECT_FALSE(onMain);
    EXPECT_EQ(center->authorizationStatus(), c.after);
  }
}

TEST_F(UserNotificationCenterTest, SettingsFollowTheGrantedOptions) {
  std::optional<un::NotificationSettings> settings;
  center->getNotificationSettingsWithCompletionHandler(
      [&](un::NotificationSettings s) { settings = s; });
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return settings.has_value(); }));
  EXPECT_EQ(settings->authorizationStatus, un::AuthorizationStatus::NotDetermined);
  // Before any authorisation, the alert setting reads NotSupported, not Disabled.
  EXPECT_EQ(settings->alertSetting, un::NotificationSetting::NotSupported);

  // A null completion is accepted. Only alert and sound are asked for, so badge stays Disabled
  // below.
  center->requestAuthorizationWithOptions(
      un::kAuthorizationOptionAlert | un::kAuthorizationOptionSound, nullptr);
  settings.reset();
  center->getNotificationSettingsWithCompletionHandler(
      [&](un::NotificationSettings s) { settings = s; });
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return settings.has_value(); }));
  EXPECT_EQ(settings->authorizationStatus, un::AuthorizationStatus::Authorized);
  EXPECT_EQ(settings->alertSetting, un::NotificationSetting::Enabled);
  EXPECT_EQ(settings->soundSetting, un::NotificationSetting::Enabled);
  EXPECT_EQ(settings->badgeSetting, un::NotificationSetting::Disabled);
}

TEST_F(UserNotificationCenterTest, TriggersThatNeverWaitAreRefused) {
  for (double seconds : {0.0, -1.0}) {
    // Zero and negative intervals give no trigger at all.
    EXPECT_FALSE(un::NotificationTrigger::timeIntervalTrigger(seconds, false)) << seconds;
  }
  // A request with no trigger gets an error through its completion, and nothing becomes pending.
  un::NotificationRequest pushOnly;
  pushOnly.identifier = "x";
  std::optional<std::optional<ns::Error>> answer;
  center->addNotificationRequest(pushOnly, [&](std::optional<ns::Error> e) { answer = e; });
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return answer.has_value(); }));
  // The outer optional shows the completion ran; the inner one holds the error.
  EXPECT_TRUE(answer->has_value());
  EXPECT_TRUE(center->pendingNotificationRequests().empty());
}

TEST_F(UserNotificationCenterTest, OnePendingRequestPerIdentifierFiresOnTheClock) {
  center->requestAuthorizationWithOptions(7, nullptr);
  app->becomeActive();
  app->enterBackground();
  // The second "a" replaces the first, so there are two pending requests and "a" is listed first.
  center->addNotificationRequest(request("a", 5));
  center->addNotificationRequest(request("a", 2));
  center->addNotificationRequest(request("b", 3));
  ASSERT_EQ(center->pendingNotificationRequests().size(), 2u);
  EXPECT_EQ(center->pendingNotificationRequests()[0].identifier, "a");
  // At 1.9 s, the 2 s request for "a" is not yet due; another 0.2 s makes it 2.1 s, and it fires.
  advance(1900ms);
  EXPECT_TRUE(deliveredIds().empty());
  advance(200ms);
  EXPECT_EQ(deliveredIds(), std::vector<std::string>{"a"});
  // At 7.1 s, "b" (3 s) has fired. The replaced 5 s "a" never comes, so "a" appears only once.
  advance(5s);
  EXPECT_EQ(deliveredIds(), (std::vector<std::string>{"a", "b"})) << "the replaced 5 s one is gone";
  EXPECT_TRUE(center->pendingNotificationRequests().empty());
}

TEST_F(UserNotificationCenterTest, InFrontTheDelegateDecidesWhetherItShows) {
  center->requestAuthorizationWithOptions(7, nullptr);
  app->becomeActive();
  center->addNotificationRequest(request("shown", 1));
  advance(1s);
  // With options 0, the delegate is still asked about "hidden", but it does not reach the
  // delivered list.
  recorder->presentOptions = 0;
  center->addNotificationRequest(request("hidden", 1));
  advance(1s);
  // "active" comes first, from becomeActive before any request was added.
  EXPECT_EQ(recorder->heard,
            (std::vector<std::string>{"active", "willPresent shown", "willPresent hidden"}));
  EXPECT_EQ(deliveredIds(), std::vector<std::string>{"shown"});
}

TEST_F(UserNotificationCenterTest, WithoutPermissionNothingIsDelivered) {
  // Denied is set directly, so even after the 1 s trigger is due nothing is delivered.
  center->setAuthorizationStatus(un::AuthorizationStatus::Denied);
  center->addNotificationRequest(request("a", 1));
  advance(2s);
  EXPECT_TRUE(deliveredIds().empty());
}

TEST_F(UserNotificationCenterTest, ATapFromTheBackgroundAnswersWhileInactiveThenBecomesActive) {
  center->requestAuthorizationWithOptions(7, nullptr);
  app->becomeActive();
  app->enterBackground();
  center->addNotificationRequest(request("a", 1));
  center->addNotificationRequest(request("b", 2));
  advance(3s);
  recorder->heard.clear();
  // With no arguments, tap picks the latest delivered one, "b". It brings the app to the
  // foreground, answers the response while the app is inactive, and only then makes it active.
  EXPECT_TRUE(center->tap());
  EXPECT_EQ(recorder->heard,
            (std::vector<std::string>{
                "foreground",
                "response b " + std::string(un::kNotificationDefaultActionIdentifier) + " inactive",
                "active"}))
      << "the latest one, in the device's order";
  // The answered notification leaves the delivered list; "a" stays.
  EXPECT_EQ(deliveredIds(), std::vector<std::string>{"a"});
  // "b" was already answered and removed, so tapping it again fails.
  EXPECT_FALSE(center->tap(std::string("b"))) << "answered once";
  EXPECT_FALSE(center->tap(std::string("a"), "unknownAction")) << "not an action of its category";
}

TEST_F(UserNotificationCenterTest, BadgeZeroClearsTheDeliveredList) {
  center->requestAuthorizationWithOptions(7, nullptr);
  app->enterBackground();
  center->addNotificationRequest(request("a", 1));
  advance(1s);
  ASSERT_EQ(deliveredIds().size(), 1u);
  // Any badge above zero leaves the list alone; setting it to 0 clears it.
  app->setApplicationIconBadgeNumber(1);
  EXPECT_EQ(deliveredIds().size(), 1u);
  app->setApplicationIconBadgeNumber(0);
  EXPECT_TRUE(deliveredIds().empty());
}

TEST_F(UserNotificationCenterTest, AttachmentsMoveIntoTheCentresFolder) {
  const auto file = base::ProcessState::homeDirectory() / "icon.png";
  std::ofstream(file) << "png";
  auto attachment =
      un::NotificationAttachment::attachmentWithIdentifier("id", "file://" + file.string());
  ASSERT_TRUE(attachment);
  // The attachment moves the source, so the file is no longer at its old path but is under the
  // centre's "UserNotifications" folder.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::exists(attachment->path));
  EXPECT_NE(attachment->path.find("UserNotifications"), std::string::npos);
  // The file has already moved away, so this second call finds nothing at that path.
  EXPECT_FALSE(un::NotificationAttachment::attachmentWithIdentifier("id", file.string()))
      << "a missing file is refused";
}

}  // namespace
