/*
 * Tests for the push plug-in. They check how remote and service payloads become page messages and
 * how delivery scripts encode them. They check how messages are cached until a listener registers,
 * and how client-information calls are answered once a device token and the service's client id
 * exist. They also cover how local notifications are scheduled and covered, and how push actions
 * are carried out. The fixture writes an app bundle and registers classes before it builds a fresh
 * harness for each test. Its helpers inject remote notifications and move a simulated clock. Page
 * deliveries are read back by parsing every script the harness evaluated.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/JsonBoxing.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/objc/Send.h"
#include "platform/sdk/PushServiceClient.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/LocalNotification.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Registration.h"
#include "plugins/push/PGPush.h"
#include "plugins/push/PGPushActualize.h"
#include "plugins/push/Registration.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/PluginDispatcher.h"
#include "runtime/core/Registration.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXSysEvent.h"
#include "runtime/kit/QNH5ScreenAdvertisingBrowser.h"
#include "testing/PluginHarness.h"
#include "tests/plugins/push/ScriptLiteral.h"
#include "tests/support/OwnProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using omvi::testing::PluginHarness;

// The app's bundle: a display name and one localised text.
void writePushBundle() {
  // The bundle sits under the process home directory. Its CFBundleDisplayName is the "Demo" title
  // the tests expect whenever a payload carries no title of its own.
  const fs::path bundle = base::ProcessState::homeDirectory() / "App.app";
  fs::create_directories(bundle / "en.lproj");
  std::ofstream(bundle / "Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleDisplayName</key><string>Demo</string></dict></plist>)";
  // GREETING mixes %@, the positional %2$@, %% and the plain %n and %s so the localisation cases
  // can show which are filled. With the args Ann and Bob the expected text is "Ann meets Bob at
  // 100% %n %s": both object slots are filled, %% becomes % and %n and %s stay as written. PLAIN
  // has no specifier at all.
  std::ofstream(bundle / "en.lproj" / "Localizable.strings")
      << "\"GREETING\" = \"%@ meets %2$@ at 100%% %n %s\";\n\"PLAIN\" = \"just text\";\n";
}

// What a listener of the page got: the messages of the delivery scripts, in order.
std::vector<Json> delivered(PluginHarness& harness, const std::string& callbackId) {
  // Every evaluated script is tried. Scripts that do not parse as delivery calls, or that name
  // another callback id, are skipped, and evaluation order is kept, so tests can check the order
  // of delivery.
  std::vector<Json> out;
  for (const auto& script : harness.evaluatedScripts()) {
    auto call = omvi::testing::parseDeliveryScript(script);
    if (call && call->callbackId == callbackId) out.push_back(call->message);
  }
  return out;
}

// Fixture shared by the page-level tests. A new harness per test keeps listeners, caches and
// answers from one test out of the next.
class PGPushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writePushBundle();
    // The servers are made when the engine starts: their classes come first.
    ui::registerClasses();
    runtime::registerClasses();
    plugins::push::registerClasses();
    // The harness is built last, after every registration, so the engine it starts finds the
    // registered classes.
    harness_ = std::make_unique<PluginHarness>();
  }
  // Dropping the harness ends its pages and plug-in instances before the next test's SetUp runs.
  void TearDown() override { harness_.reset(); }

  PluginHarness& harness() { return *harness_; }
  // The plug-in instance registered as "Push" for the harness's default page.
  std::shared_ptr<PGPushActualize> push() { return harness().plugin<PGPushActualize>("Push"); }
  std::string page() { return harness().page()->frameID(); }
  // Registers a page listener for the current page. The type defaults to "receive", and a failing
  // exec fails the test at once.
  void listen(const std::string& callbackId, const Json& type = "receive") {
    ASSERT_TRUE(harness().exec("Push", "addEventListener", {page(), callbackId, type}).ok());
  }
  // Feeds the payload to the runtime as a remote-notification system event, then drains queued
  // main-loop work so resulting delivery scripts exist before the test inspects them.
  void remote(const Json& payload) {
    SLXCore::handleSysEvent(SLXSysEventRemoteNotification, payload);
    harness().drain();
  }
  // Moves the main loop's simulated clock, which is what fires time-triggered notifications in
  // these tests.
  void advance(std::chrono::milliseconds by) { dispatch::MainLoopDriver::advanceClock(by); }

  std::unique_ptr<PluginHarness> harness_;
};

// Table-driven check of how a raw payload is turned into the page message with title, content,
// payload and type. For example, an "aps" alert "hi" with a sibling key k=1 gives title "Demo",
// content "hi" and payload {"k":1}. A payload given as JSON text is parsed, while text that is not
// JSON stays a string.
TEST(PGPushMessageTest, RemotePayloadsBecomePushMessages) {
  // This test has no fixture, so it writes the bundle itself; the "Demo" titles depend on it.
  writePushBundle();
  struct Case {
    const char* name;
    Json payload;
    Json title;
    Json content;
    Json body;
    bool silent;
  };
  const Case cases[] = {
      {"text alert", {{"aps", {{"alert", "hi"}}}, {"k", 1}}, "Demo", "hi", {{"k", 1}}, false},
      {"body alert, payload text",
       {{"aps", {{"alert", {{"body", "b"}}}}}, {"payload", "{\"x\":2}"}},
       "Demo",
       "b",
       {{"x", 2}},
       false},
      {"loc-key and args",
       {{"aps", {{"alert", {{"loc-key", "GREETING"}, {"loc-args", {"Ann", "Bob"}}}}}}},
       "Demo",
       "Ann meets Bob at 100% %n %s",
       nullptr,
       false},
      {"loc-key, too few args",
       {{"aps", {{"alert", {{"loc-key", "GREETING"}, {"loc-args", {"Ann"}}}}}}},
       "Demo",
       "Ann meets  at 100% %n %s",
       nullptr,
       false},
      {"loc-key without args",
       {{"aps", {{"alert", {{"loc-key", "PLAIN"}}}}}},
       "Demo",
       "just text",
       nullptr,
       false},
      {"loc-key without localisation",
       {{"aps", {{"alert", {{"loc-key", "NOPE"}}}}}},
       "Demo",
       "NOPE",
       nullptr,
       false},
      {"unlocalised loc-key with args stays as it stands",
       {{"aps", {{"alert", {{"loc-key", "%@ %n %s %@%@"}, {"loc-args", {"x"}}}}}}},
       "Demo",
       "%@ %n %s %@%@",
       nullptr,
       false},
      {"alert dictionary without text",
       {{"aps", {{"alert", {{"title", "t"}}}}}},
       "Demo",
       {{"title", "t"}},
       nullptr,
       false},
      {"silent, clicked",
       {{"aps", {{"content-available", 1}, {"alert", "x"}}}, {"d", 1}},
       "Demo",
       "",
       {{"d", 1}},
       true},
      {"service message",
       {{"title", "T"}, {"content", "C"}, {"payload", {1, 2}}},
       "T",
       "C",
       {1, 2},
       false},
      {"service message, payload as JSON text",
       {{"title", "T"}, {"content", "C"}, {"payload", "{\"k\":1}"}},
       "T",
       "C",
       {{"k", 1}},
       false},
      {"service message, payload plain text",
       {{"title", "T"}, {"content", "C"}, {"payload", "plain"}},
       "T",
       "C",
       "plain",
       false},
      {"other object", {{"a", 1}}, "Demo", "{\"a\":1}", {{"a", 1}}, false},
      {"plain text", "hello", "Demo", "hello", "hello", false},
      {"json text", "{\"title\":\"T\",\"content\":\"C\",\"payload\":null}", "T", "C", nullptr,
       false},
      {"a number", 5, "", "", nullptr, false},
  };
  // The expected values show the branches: a loc-key is looked up and filled, with missing args
  // left empty. An unknown key comes back unformatted, even with args. An alert dictionary without
  // body text becomes the content itself. An unrecognised object becomes its JSON text, with the
  // object as payload, and a bare number yields empty title and content.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset before each call so every case shows what the function itself sets.
    bool silent = false;
    Json message = PGPush::packageApsMessage2JSPushMessage(c.payload, "click", silent);
    EXPECT_EQ(message["title"], c.title);
    EXPECT_EQ(message["content"], c.content);
    EXPECT_EQ(message["payload"], c.body);
    EXPECT_EQ(silent, c.silent);
    // A content-available payload is reported silent, its content emptied and its type forced to
    // "receive", whatever type the caller passed; otherwise the passed "click" is kept.
    EXPECT_EQ(message["type"], c.silent ? "receive" : "click");
  }
}

// Ids with quotes, backslashes, line breaks, raw multi-byte sequences, an embedded NUL and
// script-breaking punctuation must all survive the trip into a delivery script and back out of the
// parser unchanged.
TEST(PGPushMessageTest, DeliveryScriptLiteralsDecodeBackWhateverTheIdHolds) {
  const std::string ids[] = {"plain",
                             "it's",
                             "a\"b",
                             "back\\slash",
                             "line\nbreak\r",
                             "sep\xE2\x80\xA8x\xE2\x80\xA9",
                             std::string("nul\0x", 5),
                             "');alert(1);//"};
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    // The message content holds the same multi-byte sequence and a closing script tag, so the
    // message's encoding is checked too, not just the id's.
    Json message{{"content", "\xE2\x80\xA8 and </script>"}};
    const std::string script = PGPush::deliveryScript(id, "receive", message);
    // The script must carry no raw newline and no raw copy of that sequence; both have to appear
    // escaped for the parse below to round-trip.
    EXPECT_EQ(script.find('\n'), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
    auto call = omvi::testing::parseDeliveryScript(script);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->callbackId, id);
    EXPECT_EQ(call->type, "receive");
    EXPECT_EQ(call->message, message);
  }
}

TEST_F(PGPushTest, MessagesBeforeAListenerAreHandedOverInOrder) {
  // While the app is active, remote notifications count as received; each one is cached because no
  // listener exists yet.
  ui::Application::sharedApplication()->becomeActive();
  remote({{"aps", {{"alert", "one"}}}});
  remote({{"aps", {{"alert", "two"}}}});
  // Clicked ones: only the later is kept.
  ui::Application::sharedApplication()->resignActive();
  remote({{"aps", {{"alert", "click one"}}}});
  remote({{"aps", {{"alert", "click two"}}}});
  ui::Application::sharedApplication()->becomeActive();
  // A local notification arriving while active goes to a separate local cache, which the
  // assertions below show is handed over after the remote one.
  SLXCore::handleSysEvent(SLXSysEventLocalNotification,
                          objc::Id(ui::LocalNotification::fromJson({{"alertBody", "local"}})));

  // This listener is expected to get the two remote messages in arrival order and then the local
  // one, three in all.
  listen("rx", "Click") /* not the click constant: a receive listener */;
  auto received = delivered(harness(), "rx");
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0]["content"], "one");
  EXPECT_EQ(received[1]["content"], "two");
  EXPECT_EQ(received[2]["content"], "local") << "the local cache is handed over after the remote";

  // The clicked cache holds a single entry, the later tap, and is handed only to a click listener.
  listen("cx", "click");
  auto clicked = delivered(harness(), "cx");
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0]["content"], "click two");
  EXPECT_EQ(clicked[0]["type"], "click");

  // A third listener gets nothing, so handing over a cache also empties it.
  listen("rx2");
  EXPECT_TRUE(delivered(harness(), "rx2").empty()) << "the caches were emptied";
}

// A listener on a page that has closed, and one on a page that never existed, must not swallow a
// message. The message stays cached, and the next listener on a live page receives exactly it.
TEST_F(PGPushTest, AClosedPagesMessagesAreCachedForTheNextListener) {
  auto other = harness().openPage("second");
  ASSERT_TRUE(harness().exec("Push", "addEventListener", {"second", "gone", "receive"}).ok());
  // A listener whose page is not there takes nothing.
  ASSERT_TRUE(harness().exec("Push", "addEventListener", {"nowhere", "lost", "receive"}).ok());
  other->close();
  remote({{"aps", {{"alert", "kept"}}}});
  listen("rx");
  auto received = delivered(harness(), "rx");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["content"], "kept");
}

// A service payload marked force_notification is shown as a system notification instead of going
// to pages. Only a tap delivers it, as a click, with title, content, path, the force flag and the
// inner payload copied into the message.
TEST_F(PGPushTest, AForceNotificationReachesPagesOnlyWhenTapped) {
  listen("rx");
  listen("cx", "click");
  Json payload{{"title", "T"},
               {"content", "C"},
               {"payload", {{"p", 1}}},
               {"omvipush_version", 2},
               {"force_notification", true},
               {"path", "/a"}};
  // The payload goes to the service client as JSON text; the pump below waits until the
  // notification centre shows it as delivered.
  ASSERT_TRUE(sdk::PushServiceClient::shared()->receivePayload(payload.dump(), false));
  ASSERT_TRUE(harness().pumpUntil([] {
    return !un::UserNotificationCenter::currentNotificationCenter()
                ->deliveredNotifications()
                .empty();
  }));
  // Neither listener has heard anything before the tap, not even the receive listener.
  EXPECT_TRUE(delivered(harness(), "rx").empty());
  EXPECT_TRUE(delivered(harness(), "cx").empty());
  ASSERT_TRUE(un::UserNotificationCenter::currentNotificationCenter()->tap());
  harness().drain();
  auto clicked = delivered(harness(), "cx");
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0]["title"], "T");
  EXPECT_EQ(clicked[0]["content"], "C");
  EXPECT_EQ(clicked[0]["path"], "/a");
  EXPECT_EQ(clicked[0]["force_notification"], true);
  EXPECT_EQ(clicked[0]["payload"], (Json{{"p", 1}}));
}

// Of three service payloads, the one passed with the flag set to true and the empty text produce
// nothing. The non-JSON text "online" arrives with that text as its content.
TEST_F(PGPushTest, OfflineAndEmptyServicePayloadsAreDropped) {
  listen("rx");
  auto client = sdk::PushServiceClient::shared();
  ASSERT_TRUE(client->receivePayload("{\"title\":\"a\",\"content\":\"b\",\"payload\":1}", true));
  ASSERT_TRUE(client->receivePayload("", false));
  ASSERT_TRUE(client->receivePayload("online", false));
  // The pump's result is not asserted; the size check below catches a payload that never arrived.
  harness().pumpUntil([&] { return !delivered(harness(), "rx").empty(); });
  auto received = delivered(harness(), "rx");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["content"], "online");
}

// With several pages open and the plug-in used from a third, one remote notification must reach
// the service client's handleRemoteNotification exactly once, not once per page or plug-in
// instance.
TEST_F(PGPushTest, EachRemoteNotificationReachesTheServiceOnce) {
  harness().openPage("second");
  ASSERT_TRUE(
      harness().exec("Push", "getClientInfo", Json::array(), harness().openPage("third")).ok());
  remote({{"aps", {{"alert", "x"}}}, {"n", 1}});
  int handed = 0;
  for (const auto& call : sdk::PushServiceClient::shared()->recordedCalls()) {
    if (call["call"] == "handleRemoteNotification") ++handed;
  }
  EXPECT_EQ(handed, 1);
}

// The synchronous query answers at once with the fixed id "omvipush" and empty fields. The
// asynchronous one waits until a token exists and the service client has registered, then answers
// with status 1, token and client id.
TEST_F(PGPushTest, ClientInformationIsAnsweredOnceTheServiceRegistered) {
  auto info = harness().execSyncJson("Push", "getClientInfo", Json::array());
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["id"], "omvipush");
  EXPECT_EQ((*info)["token"], "");
  EXPECT_EQ((*info)["appid"], "") << "no \"getui\" configuration";
  EXPECT_EQ((*info)["appkey"], "");
  EXPECT_EQ((*info)["clientid"], "");

  auto answer = harness().call("Push", "getClientInfoAsync", {"cb"}, "cb", 0ms);
  EXPECT_FALSE(answer) << "no token yet";
  // The token bytes {1,2,3} are written as two hex digits each, giving "010203" in the answer
  // below.
  SLXCore::handleSysEvent(SLXSysEventRevDeviceToken, ns::Data{1, 2, 3});
  harness().drain();
  // Having a token is not enough: the answer stays pending until the service reports its client
  // id, which the two-second wait then allows.
  EXPECT_TRUE(harness().answers("cb").empty()) << "the service's client has not registered yet";
  answer = harness().waitForAnswer("cb", 2s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status(), 1);
  EXPECT_EQ(answer->message()["token"], "010203");
  EXPECT_FALSE(answer->message()["clientid"].get<std::string>().empty());
  EXPECT_EQ(answer->message()["clientid"], sdk::PushServiceClient::shared()->clientId());
}

// A later call waiting for the client information must not take the place of an earlier one,
// from the same page or another: each is answered, once, in its own page.
TEST_F(PGPushTest, EveryPendingClientInformationCallIsAnsweredOnce) {
  // Two pending calls from the main page and one from a second page are all kept. None replaces
  // another, and each answer goes to the page that asked.
  auto other = harness().openPage("second");
  const std::vector<std::pair<std::string, std::shared_ptr<SLXCoreAppFrame>>> calls = {
      {"first", harness().page()}, {"again", harness().page()}, {"elsewhere", other}};
  for (const auto& call : calls) {
    EXPECT_FALSE(
        harness().call("Push", "getClientInfoAsync", {call.first}, call.first, 0ms, call.second))
        << call.first << ": no token yet";
  }
  SLXCore::handleSysEvent(SLXSysEventRevDeviceToken, ns::Data{1, 2, 3});
  for (const auto& call : calls) ASSERT_TRUE(harness().waitForAnswer(call.first, 2s)) << call.first;
  // Whatever more the service says, nobody hears twice.
  SLXCore::handleSysEvent(SLXSysEventRevDeviceToken, ns::Data{1, 2, 3});
  harness().drain();
  for (const auto& call : calls) {
    SCOPED_TRACE(call.first);
    const auto answers = harness().answers(call.first);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].page, call.second->frameID());
    EXPECT_EQ(answers[0].status(), 1);
    EXPECT_EQ(answers[0].message()["token"], "010203");
    EXPECT_EQ(answers[0].message()["clientid"], sdk::PushServiceClient::shared()->clientId());
  }
  // No callback was dropped unanswered along the way.
  EXPECT_TRUE(harness().droppedCallbacks().empty());
}

// createMessage takes content, payload and options. Each covering message removes the request made
// under the last identifier and reuses that identifier, so after a, b and c only c is pending. The
// uncovered d that follows gets the next identifier, leaving two requests.
TEST_F(PGPushTest, CoveringMessagesReplaceTheLastIdentifier) {
  auto centre = un::UserNotificationCenter::currentNotificationCenter();
  ASSERT_TRUE(harness().exec("Push", "createMessage", {"a", nullptr, {{"delay", 5}}}).ok());
  ASSERT_TRUE(harness()
                  .exec("Push", "createMessage", {"b", nullptr, {{"cover", true}, {"delay", 5}}})
                  .ok());
  ASSERT_TRUE(harness()
                  .exec("Push", "createMessage",
                        {"c", nullptr, {{"cover", true}, {"sound", "NONE"}, {"delay", 0}}})
                  .ok());
  harness().drain();
  auto pending = centre->pendingNotificationRequests();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].identifier, "QNPushID2321");
  EXPECT_EQ(pending[0].content.body, "c");
  // The sound option "NONE" schedules the request without a sound; d, with no sound option, gets
  // one.
  EXPECT_FALSE(pending[0].content.sound);
  EXPECT_EQ(pending[0].trigger.timeInterval, 1) << "a delay of 0 waits a second";
  ASSERT_TRUE(harness().exec("Push", "createMessage", {"d", "text", Json::object()}).ok());
  harness().drain();
  pending = centre->pendingNotificationRequests();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[1].identifier, "QNPushID2322");
  EXPECT_TRUE(pending[1].content.sound);
  // A text payload is stored in the request's userInfo under the key "payload".
  EXPECT_EQ(pending[1].content.userInfo, (Json{{"payload", "text"}}));
}

// An icon path relative to the app is resolved inside the app's area, copied and attached to each
// message that names it. Two messages with the same icon each get their own attachment holding the
// bytes "PNG", and the source file is not moved away.
TEST_F(PGPushTest, AFileIconIsCopiedAndAttachedEachTime) {
  auto source = PTPathUtil::absolutePath("_doc/icon.png", harness().app());
  ASSERT_TRUE(source);
  fs::create_directories(fs::path(*source).parent_path());
  std::ofstream(*source) << "PNG";
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(
        harness().exec("Push", "createMessage", {"m", nullptr, {{"icon", "_doc/icon.png"}}}).ok());
  }
  // Outside the sandbox nothing is read.
  ASSERT_TRUE(
      harness().exec("Push", "createMessage", {"n", nullptr, {{"icon", "/etc/hostname"}}}).ok());
  harness().drain();
  auto pending =
      un::UserNotificationCenter::currentNotificationCenter()->pendingNotificationRequests();
  ASSERT_EQ(pending.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(pending[i].content.attachments.size(), 1u) << i;
    std::ifstream in(pending[i].content.attachments[0].path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "PNG");
  }
  // The absolute path outside the app's area gives a message with no attachment at all.
  EXPECT_TRUE(pending[2].content.attachments.empty());
  EXPECT_TRUE(fs::exists(*source)) << "the page's file stays";
}

// With the app in the background, a message with no delay is delivered once the clock moves a
// second. clear then empties the delivered list and sets the icon badge to zero.
TEST_F(PGPushTest, ClearEmptiesTheDeliveredList) {
  auto app = ui::Application::sharedApplication();
  app->enterBackground();
  ASSERT_TRUE(harness().exec("Push", "createMessage", {"a", nullptr, Json::object()}).ok());
  advance(1s);
  ASSERT_EQ(
      un::UserNotificationCenter::currentNotificationCenter()->deliveredNotifications().size(), 1u);
  ASSERT_TRUE(harness().exec("Push", "clear", Json::array()).ok());
  EXPECT_TRUE(
      un::UserNotificationCenter::currentNotificationCenter()->deliveredNotifications().empty());
  EXPECT_EQ(app->applicationIconBadgeNumber(), 0);
}

// Records, as text lines, the push-action notifications posted through the default centre. "tid"
// lines come from the clicked notification, whose object is a string; "start" lines come from the
// start-app notification, whose object is JSON. The instance's address is the observer token,
// which the destructor removes.
struct Heard {
  std::vector<std::string> lines;
  explicit Heard(std::shared_ptr<ui::Application> app) : app_(std::move(app)) {
    auto& center = ns::NotificationCenter::defaultCenter();
    center.addObserver(
        "SLXCoreAppPushActionClicked",
        [this](const ns::Notification& n) {
          lines.push_back("tid " + *std::static_pointer_cast<std::string>(n.object));
        },
        this);
    center.addObserver(
        "SLXCoreAppPushActionStartAppKey",
        [this](const ns::Notification& n) {
          lines.push_back("start " + std::static_pointer_cast<Json>(n.object)->dump());
        },
        this);
  }
  ~Heard() { ns::NotificationCenter::defaultCenter().removeObserver(this); }
  std::vector<std::string> withURLs() {
    auto out = lines;
    for (const auto& url : app_->openedURLs()) out.push_back("open " + url);
    return out;
  }
  std::shared_ptr<ui::Application> app_;
};

TEST_F(PGPushTest, PushActionsReportTheirIdFirstThenActOnce) {
  auto app = ui::Application::sharedApplication();
  app->setCanOpenURLHandler([](const std::string& url) {
    return url.rfind("demo://", 0) == 0 || url.rfind("https://", 0) == 0;
  });
  struct Case {
    const char* name;
    Json payload;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"deep link wins",
       {{"tid", 7}, {"dplk", "demo://x"}, {"click_action", "browser"}, {"url", "https://a"}},
       {"tid 7", "open demo://x"}},
      {"deep link that cannot open",
       {{"dplk", "nope://x"}, {"click_action", "browser"}, {"url", "https://a"}},
       {"tid 0", "open https://a"}},
      {"stream app without an app",
       {{"tid", 1}, {"click_action", "StreamApp"}, {"url", "https://a"}},
       {"tid 1"}},
      {"other without an app",
       {{"tid", 2}, {"click_action", "other"}, {"url", "https://b"}},
       {"tid 2", "open https://b"}},
      {"start app",
       {{"tid", 3}, {"appid", "A1"}, {"parameters", {{"k", "v"}}}},
       {"tid 3", "start {\"k\":\"v\",\"appid\":\"A1\"}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Heard heard(app);
    // The app's list of opened URLs persists across cases, so only URLs past this count belong to
    // the current case.
    const auto before = app->openedURLs().size();
    push()->procressPushActions(c.payload);
    harness().drain();
    auto got = heard.lines;
    for (std::size_t i = before; i < app->openedURLs().size(); ++i)
      got.push_back("open " + app->openedURLs()[i]);
    EXPECT_EQ(got, c.expected);
  }
}

// click_action "url" shows the link in an in-app browser inside a navigation controller the
// plug-in keeps. Tapping its Close button dismisses it, after which the plug-in holds no
// navigation controller.
TEST_F(PGPushTest, TheInAppBrowserClosesByItsButton) {
  push()->procressPushActions({{"click_action", "url"}, {"url", "https://page"}});
  harness().drain();
  auto navigation = push()->navigationController();
  ASSERT_TRUE(navigation);
  auto browser =
      std::dynamic_pointer_cast<QNH5ScreenAdvertisingBrowser>(navigation->topViewController());
  ASSERT_TRUE(browser);
  EXPECT_EQ(browser->loadedURL(), "https://page");
  harness().pumpUntil([&] { return navigation->presentingViewController() != nullptr; }, 1s);
  ASSERT_TRUE(navigation->presentingViewController());
  ASSERT_TRUE(ui::Driver().tap("Close"));
  harness().pumpUntil([&] { return navigation->presentingViewController() == nullptr; }, 2s);
  EXPECT_FALSE(push()->navigationController());
  EXPECT_FALSE(navigation->presentingViewController());
}

// createLocalActionMessage reads delay in milliseconds, so 500 becomes a 0.5 second trigger, filed
// under the "adpushaction" category. Tapping it posts the whole action object to the runtime's
// ad-click notification instead of delivering a click message to pages.
TEST_F(PGPushTest, AClickedActionNotificationIsHandedToTheRuntime) {
  std::vector<Json> clicked;
  ns::NotificationCenter::defaultCenter().addObserver(
      SLXCoreAppDidClickADNotificationKey,
      [&](const ns::Notification& n) {
        clicked.push_back(*std::static_pointer_cast<Json>(n.object));
      },
      &clicked);
  listen("cx", "click");
  const Json action{{"content", "ad"}, {"delay", 500}, {"tid", 9}, {"appid", "X"}};
  push()->createLocalActionMessage(action);
  harness().drain();
  auto pending =
      un::UserNotificationCenter::currentNotificationCenter()->pendingNotificationRequests();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].trigger.timeInterval, 0.5);
  EXPECT_EQ(pending[0].content.categoryIdentifier, "adpushaction");
  // The app passes through active into the background before the clock moves past the half second,
  // so the notification is delivered and can then be tapped.
  ui::Application::sharedApplication()->becomeActive();
  ui::Application::sharedApplication()->enterBackground();
  advance(1s);
  ASSERT_TRUE(un::UserNotificationCenter::currentNotificationCenter()->tap());
  harness().drain();
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], action);
  EXPECT_TRUE(delivered(harness(), "cx").empty()) << "not a page message";
  // Observer registered with the vector's address as its token, so it is removed before the vector
  // goes out of scope.
  ns::NotificationCenter::defaultCenter().removeObserver(&clicked);
}

// The authorization queries fill in asynchronously, so the pump waits for a value. Alert support,
// however, is read only from the user default "omviad_pushAlert_enable", which is false until an
// earlier query has stored a string there.
TEST_F(PGPushTest, TheAlertSettingIsAnsweredFromThePreviousQuery) {
  ASSERT_TRUE(harness().pumpUntil([] { return PGPush::notificationAuthorized().has_value(); }));
  EXPECT_EQ(PGPush::notificationAuthorized(), std::optional<std::string>("authorized"));
  EXPECT_EQ(PGPush::notificationAlertAuthorized(), std::optional<std::string>("authorized"));
  EXPECT_FALSE(PGPush::isUserNotificationSettingSupportAlert()) << "nothing stored yet";
  ASSERT_TRUE(harness().pumpUntil([] {
    return ns::UserDefaults::standard().objectForKey("omviad_pushAlert_enable").is_string();
  }));
  EXPECT_TRUE(PGPush::isUserNotificationSettingSupportAlert());
}

// The shared instance is the plug-in created first. After that page closes and the test drops its
// reference, the test expects no shared instance at all rather than the second page's plug-in.
TEST_F(PGPushTest, TheSharedInstanceIsTheFirstPlugInWhileItLives) {
  auto first = push();
  auto second = harness().plugin<PGPushActualize>("Push", harness().openPage("second"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(PGPush::instance(), first);
  harness().page()->close();
  first.reset();
  EXPECT_EQ(PGPush::instance(), nullptr) << "never replaced by a later plug-in";
}

// The test needs an engine that started before push classes were registered, so it returns early
// unless it runs alone in its process. Without a server the async query fails with status 2, code
// -1 and "no push platform".
TEST(PGPushNoServerTest, WithoutAServerThereIsNoPushPlatform) {
  if (!omvi::testing::aloneInItsProcess()) return;
  writePushBundle();
  PluginHarness harness;
  plugins::push::registerClasses();  // after the engine started: no server was made
  auto answer = harness.call("Push", "getClientInfoAsync", {"cb"}, "cb");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status(), 2);
  EXPECT_EQ(answer->message()["code"], -1);
  EXPECT_EQ(answer->message()["message"], "no push platform");
}

// These operations exist for the runtime to call by name, but a page's exec of any of them must
// fail.
TEST_F(PGPushTest, ByNamePushOperationsAreNotPageOperations) {
  for (const char* action : {"createLocalActionMessage", "procressPushActions", "dispatchEvent"}) {
    SCOPED_TRACE(action);
    EXPECT_FALSE(harness().exec("Push", action, {Json::object()}).ok());
  }
}

// The runtime reaches createLocalActionMessage through the plugin dispatcher by name, scheduling
// the action as body, a 0.5 second trigger and userInfo payload. Both dispatchEvent selectors,
// sent as messages, deliver to a page listener, and the second call's alert arrives second.
TEST_F(PGPushTest, TheRuntimesOperationsAreFoundByName) {
  const Json action{{"content", "ad"}, {"delay", 500}, {"appid", "X"}};
  ASSERT_TRUE(omvi::core::PluginDispatcher::notify(*harness().page(), "Push",
                                                   "createLocalActionMessage", action));
  harness().drain();
  auto pending =
      un::UserNotificationCenter::currentNotificationCenter()->pendingNotificationRequests();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].content.body, "ad");
  EXPECT_EQ(pending[0].trigger.timeInterval, 0.5);
  EXPECT_EQ(pending[0].content.userInfo, (Json{{"payload", action}}));

  ui::Application::sharedApplication()->becomeActive();
  listen("rx");
  ASSERT_TRUE(objc::send(push(), objc::Selector("dispatchEvent:withPayload:"), 1L,
                         ns::boxJson(Json{{"aps", {{"alert", "by name"}}}})));
  ASSERT_TRUE(objc::send(push(), objc::Selector("dispatchEvent:standardPayload:"), 1L,
                         ns::boxJson(Json{{"aps", {{"alert", "standard"}}}})));
  harness().drain();
  auto received = delivered(harness(), "rx");
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1]["content"], "standard");
}

// Argument lists that are empty, mistyped, or have empty text and an empty title schedule nothing.
// A non-empty title alone is enough, even with empty content.
TEST_F(PGPushTest, AMessageWithoutTitleOrContentIsNeverScheduled) {
  auto centre = un::UserNotificationCenter::currentNotificationCenter();
  const std::vector<Json> garbage = {
      Json::array(),
      Json::array({123, Json::array({"arr"}), "opts"}),
      Json::array({"", nullptr, {{"title", ""}}}),
      Json::array({nullptr, "payload", {{"delay", 3}}}),
  };
  for (const Json& args : garbage) {
    SCOPED_TRACE(args.dump());
    harness().exec("Push", "createMessage", args);
    harness().drain();
    EXPECT_TRUE(centre->pendingNotificationRequests().empty());
  }
  ASSERT_TRUE(harness().exec("Push", "createMessage", {"", nullptr, {{"title", "T"}}}).ok());
  harness().drain();
  ASSERT_EQ(centre->pendingNotificationRequests().size(), 1u);
  EXPECT_EQ(centre->pendingNotificationRequests()[0].content.title, "T");
}

// Delays of 1e10 and 1e300 must stay pending after a simulated year rather than firing at once;
// nothing is delivered.
TEST_F(PGPushTest, HugeDelaysStayPendingInsteadOfFiringAtOnce) {
  auto centre = un::UserNotificationCenter::currentNotificationCenter();
  ASSERT_TRUE(harness().exec("Push", "createMessage", {"far", nullptr, {{"delay", 1e10}}}).ok());
  ASSERT_TRUE(
      harness().exec("Push", "createMessage", {"farther", nullptr, {{"delay", 1e300}}}).ok());
  harness().drain();
  advance(std::chrono::hours(24 * 365));
  harness().drain();
  EXPECT_EQ(centre->pendingNotificationRequests().size(), 2u);
  EXPECT_TRUE(centre->deliveredNotifications().empty());
  // No century-long timer outlives the test.
  centre->removeAllPendingNotificationRequests();
}

}  // namespace
