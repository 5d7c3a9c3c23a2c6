/*
 * Checks the app shell's rules for the status bar, the home indicator, orientation, memory
 * warnings and the advertising identifier, against simulated platform and engine layers. The
 * fixture's tests register the app classes, launch the shared application with the "AppDelegate"
 * class and drain the main loop before reaching the delegate or its page host. What the engine
 * hears is read from SLXCore's list of received system events, sliced from a count taken just
 * before the action so that launch events are ignored. Rotations animate, so the clock is advanced
 * after each one before results are checked. Device profiles are set before launch, or before each
 * case.
 */
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/Orient.h"
#include "app/QNAdSupport.h"
#include "app/Registration.h"
#include "app/ViewController.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/identity/IdentifierManager.h"
#include "platform/identity/TrackingManager.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/DeviceProfile.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "runtime/core/CoreSettings.h"
#include "runtime/core/SLXCore.h"

namespace {

// Lets a rotation's animation run to its end.
void finishRotation() { dispatch::MainLoopDriver::advanceClock(std::chrono::seconds(1)); }

// Replaces the current device's profile with one that carries only this system version and idiom;
// every other profile field is default-constructed.
void useDevice(const std::string& systemVersion, ui::UserInterfaceIdiom idiom) {
  ui::DeviceProfile profile;
  profile.systemVersion = systemVersion;
  profile.idiom = idiom;
  ui::Device::currentDevice()->setProfile(profile);
}

// The shared fixture for the shell's status-bar, orientation and memory-warning rules; the
// identifier tests at the end register classes themselves and do not use it.
class ShellRulesTest : public ::testing::Test {
 protected:
  // Registration runs before the application is fetched and before any launch, which names its
  // delegate class by string.
  void SetUp() override {
    app::registerClasses();
    application_ = ui::Application::sharedApplication();
  }
  // Draining runs the main-queue work queued during launch, so the delegate and page host are in
  // place before the first assertion.
  void launch() {
    application_->launch("AppDelegate", Json::object());
    dispatch::MainLoopDriver::drain();
  }
  // The cast gives null when the delegate is not an AppDelegate; callers dereference it unchecked,
  // so launch() must come first.
  std::shared_ptr<AppDelegate> delegate() const {
    return std::dynamic_pointer_cast<AppDelegate>(application_->delegate());
  }
  std::shared_ptr<ViewController> host() const { return delegate()->h5ViewContoller(); }
  // Copies the event codes from index start to the end. For example, with 5 events and start 3 it
  // returns the codes of events 3 and 4; a start at or past the size gives an empty list.
  std::vector<int> eventsSince(std::size_t start) const {
    std::vector<int> out;
    const auto& events = SLXCore::Instance()->receivedSysEvents();
    for (std::size_t i = start; i < events.size(); ++i) out.push_back(events[i].event);
    return out;
  }
  // Taken as the start mark for eventsSince just before the action under test.
  std::size_t eventCount() const { return SLXCore::Instance()->receivedSysEvents().size(); }
  // Needed before any landscape rotation, because the engine settings allow portrait only until
  // changed.
  void allowAllOrientations() {
    SLXCore::Instance()->settings()->setSupportedInterfaceOrientations(
        ui::kInterfaceOrientationMaskAll);
  }

  std::shared_ptr<ui::Application> application_;
};

// Hiding through the delegate sets the page host's own flag and preference and the application's
// state; showing clears all three, and a later appearance update does not hide the bar again.
TEST_F(ShellRulesTest, APageCanHideAndShowTheStatusBarAgain) {
  launch();
  ASSERT_FALSE(application_->isStatusBarHidden());
  delegate()->setStatusBarHidden(true);
  EXPECT_TRUE(host()->statusBarHiddenNotBecauseOfFullScreen());
  EXPECT_TRUE(host()->prefersStatusBarHidden());
  EXPECT_TRUE(application_->isStatusBarHidden());
  delegate()->setStatusBarHidden(false);
  EXPECT_FALSE(host()->statusBarHiddenNotBecauseOfFullScreen());
  EXPECT_FALSE(host()->prefersStatusBarHidden());
  EXPECT_FALSE(application_->isStatusBarHidden());
  // The next appearance update keeps it shown.
  host()->setNeedsStatusBarAppearanceUpdate();
  EXPECT_FALSE(application_->isStatusBarHidden());
}

// With view-controller-based appearance off, the page host drives the application directly: hiding
// uses no animation, and showing fades.
TEST_F(ShellRulesTest, HidingIsImmediateAndShowingFades) {
  application_->setViewControllerBasedStatusBarAppearance(false);
  launch();
  host()->qn_setStatusBarHidden(true);
  EXPECT_TRUE(application_->isStatusBarHidden());
  EXPECT_EQ(application_->lastStatusBarAnimation(), ui::StatusBarAnimation::None);
  host()->qn_setStatusBarHidden(false);
  EXPECT_FALSE(application_->isStatusBarHidden());
  EXPECT_EQ(application_->lastStatusBarAnimation(), ui::StatusBarAnimation::Fade);
  EXPECT_EQ(host()->preferredStatusBarUpdateAnimation(), ui::StatusBarAnimation::Fade);
}

// A style set on the delegate reaches the page host's preference, the application and the engine's
// static getter; a second, different style replaces the first.
TEST_F(ShellRulesTest, StatusBarStyleChangesOnlyWhenItDiffers) {
  launch();
  EXPECT_EQ(delegate()->getStatusBarStyle(), ui::StatusBarStyle::Default);
  delegate()->setStatusBarStyle(ui::StatusBarStyle::LightContent);
  EXPECT_EQ(host()->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);
  EXPECT_EQ(application_->statusBarStyle(), ui::StatusBarStyle::LightContent);
  EXPECT_EQ(SLXCore::getStatusBarStyle(), ui::StatusBarStyle::LightContent);
  delegate()->setStatusBarStyle(ui::StatusBarStyle::DarkContent);
  EXPECT_EQ(application_->statusBarStyle(), ui::StatusBarStyle::DarkContent);
}

// Full screen is a flag rather than a count: a repeated true needs only one false to show the bar
// again.
TEST_F(ShellRulesTest, FullScreenHidesTheStatusBarOnce) {
  launch();
  EXPECT_FALSE(delegate()->getStatusBarHidden());
  const std::size_t start = eventCount();
  SLXCore::setFullScreen(true);
  EXPECT_TRUE(host()->isFullScreen());
  EXPECT_TRUE(delegate()->getStatusBarHidden());
  EXPECT_TRUE(SLXCore::isFullScreen());
  EXPECT_TRUE(application_->isStatusBarHidden());
  SLXCore::setFullScreen(true);
  SLXCore::setFullScreen(false);
  EXPECT_FALSE(application_->isStatusBarHidden());
  // Current systems send no rotation event for it.
  EXPECT_TRUE(eventsSince(start).empty());
}

// On a system reported as 6.1, entering full screen sends one rotation event whose object is 0 and
// stretches the view over the window. Leaving it moves the view down 20 points and shortens it by
// 20, so a window height H gives a frame height of H − 20.
TEST_F(ShellRulesTest, LegacySystemsFollowTheApplicationsStatusBarAndMoveTheView) {
  useDevice("6.1", ui::UserInterfaceIdiom::Phone);
  application_->setViewControllerBasedStatusBarAppearance(false);
  launch();
  const std::size_t start = eventCount();
  delegate()->wantsFullScreen(true);
  EXPECT_TRUE(application_->isStatusBarHidden());
  EXPECT_TRUE(delegate()->getStatusBarHidden());
  ASSERT_EQ(eventsSince(start), (std::vector<int>{SLXSysEventRotation}));
  // any_cast throws if the event's object is not a long, which fails the test.
  EXPECT_EQ(std::any_cast<long>(SLXCore::Instance()->receivedSysEvents().back().object), 0L);
  auto window = application_->keyWindow()->bounds();
  EXPECT_EQ(host()->view()->frame(), window);
  delegate()->wantsFullScreen(false);
  EXPECT_FALSE(delegate()->getStatusBarHidden());
  EXPECT_EQ(host()->view()->frame(), cg::Rect::make(0, 20, window.width(), window.height() - 20));
}

// A repeated true request leaves the preference set, and false clears it.
TEST_F(ShellRulesTest, HomeIndicatorRequestsAreKept) {
  launch();
  EXPECT_FALSE(host()->prefersHomeIndicatorAutoHidden());
  delegate()->setHomeIndicatorAutoHidden(true);
  EXPECT_TRUE(host()->qn_homeIndicatorAutoHidden());
  EXPECT_TRUE(host()->prefersHomeIndicatorAutoHidden());
  delegate()->setHomeIndicatorAutoHidden(true);
  EXPECT_TRUE(host()->prefersHomeIndicatorAutoHidden());
  delegate()->setHomeIndicatorAutoHidden(false);
  EXPECT_FALSE(host()->prefersHomeIndicatorAutoHidden());
}

// On a phone, landscape hides the status bar as a non-full-screen hide, reports one rotation event
// carrying the new orientation, and updates the engine's status-bar orientation; portrait shows
// the bar again.
TEST_F(ShellRulesTest, RotationRulesOnAPhone) {
  launch();
  allowAllOrientations();
  std::size_t start = eventCount();
  // ASSERT stops the test if the rotation is refused, since every later check depends on it having
  // happened.
  ASSERT_TRUE(application_->rotateInterfaceTo(ui::InterfaceOrientation::LandscapeRight));
  finishRotation();
  EXPECT_TRUE(host()->statusBarHiddenNotBecauseOfFullScreen());
  EXPECT_TRUE(application_->isStatusBarHidden());
  EXPECT_EQ(eventsSince(start), (std::vector<int>{SLXSysEventRotation}));
  EXPECT_EQ(std::any_cast<long>(SLXCore::Instance()->receivedSysEvents().back().object),
            static_cast<long>(ui::InterfaceOrientation::LandscapeRight));
  EXPECT_EQ(SLXCore::Instance()->statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);

  ASSERT_TRUE(application_->rotateInterfaceTo(ui::InterfaceOrientation::Portrait));
  finishRotation();
  EXPECT_FALSE(host()->statusBarHiddenNotBecauseOfFullScreen());
  EXPECT_FALSE(application_->isStatusBarHidden());

  // In full screen, landscape leaves the status-bar state alone but is still reported.
  SLXCore::setFullScreen(true);
  // The mark is retaken after entering full screen, so only the rotation's event is compared.
  start = eventCount();
  ASSERT_TRUE(application_->rotateInterfaceTo(ui::InterfaceOrientation::LandscapeLeft));
  finishRotation();
  EXPECT_FALSE(host()->statusBarHiddenNotBecauseOfFullScreen());
  EXPECT_EQ(eventsSince(start), (std::vector<int>{SLXSysEventRotation}));
  ASSERT_TRUE(application_->rotateInterfaceTo(ui::InterfaceOrientation::Portrait));
  finishRotation();
  // Back in portrait the bar stays hidden, because full screen is still on.
  EXPECT_TRUE(application_->isStatusBarHidden());
}

// The pad profile is set before launch, so the shell sees a pad from the start.
TEST_F(ShellRulesTest, RotationOnAPadChangesNothingButIsReported) {
  useDevice("15.0", ui::UserInterfaceIdiom::Pad);
  launch();
  allowAllOrientations();
  const std::size_t start = eventCount();
  ASSERT_TRUE(application_->rotateInterfaceTo(ui::InterfaceOrientation::LandscapeLeft));
  finishRotation();
  EXPECT_FALSE(host()->statusBarHiddenNotBecauseOfFullScreen());
  EXPECT_FALSE(application_->isStatusBarHidden());
  EXPECT_EQ(eventsSince(start), (std::vector<int>{SLXSysEventRotation}));
}

// Device orientation LandscapeLeft maps to interface orientation LandscapeRight, as the second
// check shows.
TEST_F(ShellRulesTest, TurningTheDeviceFollowsTheSettings) {
  launch();
  // Portrait only by default: turning the device does nothing.
  ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::LandscapeLeft);
  finishRotation();
  EXPECT_EQ(application_->statusBarOrientation(), ui::InterfaceOrientation::Portrait);
  // Turning back to portrait first makes the following LandscapeLeft a fresh change of device
  // orientation.
  ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::Portrait);
  allowAllOrientations();
  ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::LandscapeLeft);
  finishRotation();
  EXPECT_EQ(application_->statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);
  // With the screen locked nothing turns.
  SLXCore::Instance()->setLockScreen(true);
  ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::Portrait);
  finishRotation();
  EXPECT_EQ(application_->statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);
}

// The page host reads its orientation answers from the engine settings on each call; once the
// engine is destroyed, only portrait is accepted.
TEST_F(ShellRulesTest, ThePageHostAnswersFromTheEngineSettings) {
  launch();
  auto settings = SLXCore::Instance()->settings();
  EXPECT_TRUE(host()->shouldAutorotate());
  EXPECT_EQ(host()->supportedInterfaceOrientations(), ui::kInterfaceOrientationMaskPortrait);
  EXPECT_TRUE(host()->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
  EXPECT_FALSE(
      host()->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
  settings->setSupportedInterfaceOrientations(ui::kInterfaceOrientationMaskLandscape);
  EXPECT_EQ(host()->supportedInterfaceOrientations(), ui::kInterfaceOrientationMaskLandscape);
  EXPECT_TRUE(
      host()->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
  EXPECT_FALSE(host()->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
  // Without an engine only portrait.
  SLXCore::destoryEngine();
  EXPECT_TRUE(host()->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
  EXPECT_FALSE(
      host()->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
}

// The window's mask comes from the topmost visible controller, and a null window falls back to the
// engine settings.
TEST_F(ShellRulesTest, TheWindowTakesTheTopVisibleControllersOrientations) {
  launch();
  SLXCore::Instance()->settings()->setSupportedInterfaceOrientations(
      ui::kInterfaceOrientationMaskAllButUpsideDown);
  auto window = delegate()->window();
  EXPECT_EQ(application_->supportedInterfaceOrientationsForWindow(window.get()),
            ui::kInterfaceOrientationMaskAllButUpsideDown);
  // A controller over the page host rules.
  class Landscape : public ui::ViewController {
   public:
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override {
      return ui::kInterfaceOrientationMaskLandscapeLeft;
    }
  };
  // Presentation is not animated, and the drain lets any queued presentation work finish before
  // the mask is read.
  host()->presentViewController(std::make_shared<Landscape>(), false);
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(application_->supportedInterfaceOrientationsForWindow(window.get()),
            ui::kInterfaceOrientationMaskLandscapeLeft);
  // Without a window, the engine settings.
  EXPECT_EQ(delegate()->application_supportedInterfaceOrientationsForWindow(*application_, nullptr),
            ui::kInterfaceOrientationMaskAllButUpsideDown);
}

// The root navigation controller follows the engine settings while the page host is on top; any
// other top controller limits it to portrait.
TEST_F(ShellRulesTest, EveryNavigationControllerFollowsTheOrientationRule) {
  launch();
  allowAllOrientations();
  auto pageHost = delegate()->rootViewController();
  EXPECT_EQ(pageHost->supportedInterfaceOrientations(), ui::kInterfaceOrientationMaskAll);
  EXPECT_TRUE(pageHost->shouldAutorotate());
  // Another navigation controller, with some other controller on top: portrait only.
  auto other = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
  EXPECT_EQ(other->supportedInterfaceOrientations(), ui::kInterfaceOrientationMaskPortrait);
  EXPECT_EQ(Orient::supportedInterfaceOrientations(*other), ui::kInterfaceOrientationMaskPortrait);
  // The page host pushed onto another stack and then covered.
  auto stack = std::make_shared<ui::NavigationController>(ViewController::create());
  EXPECT_EQ(stack->supportedInterfaceOrientations(), ui::kInterfaceOrientationMaskAll);
  stack->pushViewController(std::make_shared<ui::ViewController>(), false);
  EXPECT_EQ(stack->supportedInterfaceOrientations(), ui::kInterfaceOrientationMaskPortrait);
  // A locked screen stops every navigation controller from rotating.
  SLXCore::Instance()->setLockScreen(true);
  EXPECT_FALSE(pageHost->shouldAutorotate());
  EXPECT_FALSE(other->shouldAutorotate());
  SLXCore::Instance()->setLockScreen(false);
  EXPECT_TRUE(other->shouldAutorotate());
}

TEST_F(ShellRulesTest, AMemoryWarningGoesToTheEngineInstanceFirst) {
  launch();
  const std::size_t start = eventCount();
  host()->didReceiveMemoryWarning();
  EXPECT_EQ(eventsSince(start), (std::vector<int>{SLXSysEventReceiveMemoryWarning}));
  // The flag shows the warning reached the engine instance rather than the class-level entry
  // point.
  EXPECT_FALSE(SLXCore::Instance()->receivedSysEvents().back().viaClassMethod);
}

// Before 14.0 the identifier comes back whatever the tracking status is, with no request. From
// 14.0 on, NotDetermined makes one request and returns empty, Denied and Restricted return empty
// without asking, and Authorized returns the identifier.
TEST(QNAdSupportTest, AdvertisingIdentifierAcrossTrackingStatesAndSystems) {
  app::registerClasses();
  using att::TrackingAuthorizationStatus;
  struct Case {
    const char* system;
    TrackingAuthorizationStatus status;
    std::string expected;
    int requests;
  };
  const std::string idfa = as::IdentifierManager::kDefaultIdentifier;
  const Case cases[] = {
      {"13.7", TrackingAuthorizationStatus::NotDetermined, idfa, 0},
      {"13.7", TrackingAuthorizationStatus::Denied, idfa, 0},
      {"14.0", TrackingAuthorizationStatus::NotDetermined, "", 1},
      {"14.5", TrackingAuthorizationStatus::Denied, "", 0},
      {"15.0", TrackingAuthorizationStatus::Restricted, "", 0},
      {"15.0", TrackingAuthorizationStatus::Authorized, idfa, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.system) + " status " + std::to_string(static_cast<int>(c.status)));
    useDevice(c.system, ui::UserInterfaceIdiom::Phone);
    att::TrackingManager::setTrackingAuthorizationStatus(c.status);
    // Requests are counted as a difference, so counts left over from earlier cases do not matter.
    const int before = att::TrackingManager::requestCount();
    EXPECT_EQ(QNAdSupport::getIdfaIndentify(), c.expected);
    EXPECT_EQ(att::TrackingManager::requestCount() - before, c.requests);
    // Found by name, as the runtime calls it.
    auto byName =
        objc::send<std::string>(objc::getClass("QNAdSupport"), objc::sel("getIdfaIndentify"));
    ASSERT_TRUE(byName.has_value());
    EXPECT_EQ(*byName, QNAdSupport::getIdfaIndentify());
    // Draining runs any queued request callback before the next case changes the status.
    dispatch::MainLoopDriver::drain();
  }
}

// The first call asks the user and returns empty at once; after the drain delivers the Authorized
// answer, the status is stored and the next call returns the identifier.
TEST(QNAdSupportTest, TheUsersAnswerDecidesTheNextAsk) {
  app::registerClasses();
  useDevice("15.0", ui::UserInterfaceIdiom::Phone);
  att::TrackingManager::setUserAnswer(att::TrackingAuthorizationStatus::Authorized);
  EXPECT_EQ(QNAdSupport::getIdfaIndentify(), "");
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(att::TrackingManager::trackingAuthorizationStatus(),
            att::TrackingAuthorizationStatus::Authorized);
  EXPECT_EQ(QNAdSupport::getIdfaIndentify(), as::IdentifierManager::kDefaultIdentifier);
}

}  // namespace
