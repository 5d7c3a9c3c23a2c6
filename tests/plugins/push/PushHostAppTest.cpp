// Push messages and local notifications played through hostapp, as a page and the user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/plugins/push/ScriptLiteral.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::exec;
using omvi::testing::execSync;

// Page name passed as the first argument of every addEventListener call below.
constexpr const char* kPage = "omviapp";

using omvi::testing::line;
using omvi::testing::PageScript;

// The data folder's bundle: the push service's credentials, a display name and a localised text.
void writeHostBundle(const fs::path& data, bool delayRegistration = false) {
  // Each run gets its own App.app under its data folder, so bundles never leak between tests.
  const fs::path bundle = data / "App.app";
  fs::create_directories(bundle / "en.lproj");
  // The credentials sit under the getui key; SLXDelayRegisterPush is written only when
  // delayRegistration is set, and the rest of the plist stays the same either way.
  std::ofstream(bundle / "Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleDisplayName</key><string>Demo</string>"
         "<key>getui</key><dict><key>appid</key><string>APP1</string><key>appkey</key>"
         "<string>KEY1</string><key>appsecret</key><string>SECRET1</string></dict>"
      << (delayRegistration ? "<key>SLXDelayRegisterPush</key><true/>" : "") << "</dict></plist>";
  // The test at the received-messages case expects this to render as "Hello Ann, %n %s Ann": both
  // %@ and %1$@ take the first loc-arg, while %n and %s stay literal.
  std::ofstream(bundle / "en.lproj" / "Localizable.strings")
      << "\"GREETING\" = \"Hello %@, %n %s %1$@\";\n";
}

// Messages each listener got, in order.
std::map<std::string, std::vector<Json>> deliveries(const omvi::testing::HostRun& run) {
  std::map<std::string, std::vector<Json>> out;
  // Only eval entries that parse as push delivery scripts are counted; any other evaluated script
  // is skipped rather than failing the run.
  for (const auto& eval : run.with("eval")) {
    if (auto call = omvi::testing::parseDeliveryScript(eval["eval"].get<std::string>())) {
      // Grouped by callback id, and within one id kept in the order the host evaluated them.
      out[call->callbackId].push_back(call->message);
    }
  }
  return out;
}

// Builds a fresh sandbox folder named after the run, so test cases and loop iterations keep
// separate data; profile becomes the device description and extra is passed as command-line
// arguments.
omvi::testing::HostRun play(const std::string& name, const PageScript& script,
                            const Json& profile = Json::object(), const std::string& extra = "",
                            bool delayRegistration = false) {
  const auto work = omvi::testing::sandbox() / name;
  fs::create_directories(work / "data");
  writeHostBundle(work / "data", delayRegistration);
  return script.play({.data = work / "data", .work = work, .device = profile, .arguments = extra});
}

TEST(PushHostAppTest, ClientInformationAndReceivedMessages) {
  const std::string trickyId = "it's \"a\"\nline\xE2\x80\xA8";
  PageScript script =
      execSync("Push", "getClientInfo", Json::array()) +
      exec("Push", "getClientInfoAsync", {"info"}) +
      line({{"event", "deviceToken"}, {"token", "0a0b0c0d"}}) +
      line({{"wait", "callback"}, {"callback", "info"}}) +
      // Two received and two clicked before anyone listens.
      line({{"event", "remoteNotification"}, {"payload", {{"aps", {{"alert", "one"}}}}}}) +
      line({{"event", "remoteNotification"},
            {"payload", {{"aps", {{"alert", {{"body", "two"}}}}}}}}) +
      line({{"event", "resignActive"}}) +
      line({{"event", "remoteNotification"}, {"payload", {{"aps", {{"alert", "c1"}}}}}}) +
      line({{"event", "remoteNotification"}, {"payload", {{"aps", {{"alert", "c2"}}}}}}) +
      line({{"event", "becomeActive"}}) +
      exec("Push", "addEventListener", {kPage, trickyId, "receive"}) +
      exec("Push", "addEventListener", {kPage, "clicks", "click"}) +
      // Silent, localised, service text, version 2 and offline.
      line({{"event", "remoteNotification"},
            {"payload", {{"aps", {{"content-available", 1}}}, {"d", 1}}}}) +
      line(
          {{"event", "remoteNotification"},
           {"payload", {{"aps", {{"alert", {{"loc-key", "GREETING"}, {"loc-args", {"Ann"}}}}}}}}}) +
      line({{"event", "pushPayload"}, {"payload", "plain text"}}) +
      line({{"event", "pushPayload"},
            {"payload",
             {{"title", "T2"},
              {"content", "C2"},
              {"payload", {{"k", 2}}},
              {"omvipush_version", "2"},
              {"path", "/p"}}}}) +
      line({{"event", "pushPayload"}, {"payload", "never"}, {"offline", true}}) +
      line({{"wait", "idle"}}) + execSync("Navigator", "checkPermission", {"NOTIFITION"});
  // Runs the whole script in one host session under the sandbox folder "received".
  auto run = play("received", script);
  ASSERT_EQ(run.status, 0) << run.errors;

  // Synchronous answers come back in script order: getClientInfo first, then the final
  // checkPermission.
  auto sync = run.syncAnswers();
  ASSERT_EQ(sync.size(), 2u);
  Json info = Json::parse(sync[0]);
  EXPECT_EQ(info["id"], "omvipush");
  EXPECT_EQ(info["appid"], "APP1");
  EXPECT_EQ(info["appkey"], "KEY1");
  // With an empty profile, permission reads as authorised.
  EXPECT_EQ(sync[1], "\"authorized\"");
  Json async = run.answer("info");
  ASSERT_TRUE(async.is_object());
  EXPECT_EQ(async["message"]["token"], "0a0b0c0d");
  // The asynchronous info waits for the deviceToken event, and by then a client id has also been
  // filled in.
  EXPECT_FALSE(async["message"]["clientid"].get<std::string>().empty());
  // The app secret from Info.plist must not appear anywhere in the run's error output.
  EXPECT_EQ(run.errors.find("SECRET1"), std::string::npos) << "credentials are never logged";

  auto got = deliveries(run);
  // Six messages reach the receive listener: "one" and "two", held until it registers, then the
  // silent, localised, plain-text and version-2 ones; the offline payload never arrives.
  const auto& received = got[trickyId];
  ASSERT_EQ(received.size(), 6u) << run.errors;
  EXPECT_EQ(received[0]["content"], "one");
  EXPECT_EQ(received[1]["content"], "two");
  // A content-available message carries no text, and its payload is the notification minus its aps
  // entry, here {"d": 1}.
  EXPECT_EQ(received[2]["content"], "") << "silent";
  EXPECT_EQ(received[2]["payload"], (Json{{"d", 1}}));
  EXPECT_EQ(received[3]["content"], "Hello Ann, %n %s Ann");
  EXPECT_EQ(received[4]["content"], "plain text");
  EXPECT_EQ(received[5]["title"], "T2");
  EXPECT_EQ(received[5]["path"], "/p");
  EXPECT_EQ(received[5]["omvipush_version"], "2");
  // Every message on the receive listener is tagged "receive", including those queued before it
  // registered.
  for (const auto& message : received) EXPECT_EQ(message["type"], "receive");
  const auto& clicked = got["clicks"];
  ASSERT_EQ(clicked.size(), 1u);
  // Of c1 and c2, which arrived between resignActive and becomeActive, only the later one reaches
  // the click listener, and c1 shows up in neither list.
  EXPECT_EQ(clicked[0]["content"], "c2");
}

// A message handed to a listener as a script is that listener's answer: a wait for its callback
// ends with it, and the end lists the listener as kept open, not as never answered; a listener
// that heard nothing is.
TEST(PushHostAppTest, ListenersThatHeardAMessageAreAnsweredOnes) {
  // "received" hears two payloads and "clicked" hears none, so the closing report must describe
  // them differently.
  const PageScript script = exec("Push", "addEventListener", {kPage, "received", "receive"}) +
                            exec("Push", "addEventListener", {kPage, "clicked", "click"}) +
                            line({{"event", "pushPayload"}, {"payload", "one"}}) +
                            line({{"wait", "callback"}, {"callback", "received"}}) +
                            line({{"event", "pushPayload"}, {"payload", "two"}}) +
                            line({{"wait", "idle"}});
  auto run = play("listeners", script);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(deliveries(run)["received"].size(), 2u);
  // Two deliveries count as two answers, and the listener stays listed as open afterwards.
  EXPECT_NE(run.errors.find("\"received\" (Push.addEventListener, line 1, kept open after 2 "
                            "answers)"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("\"clicked\" (Push.addEventListener, line 2, never answered)"),
            std::string::npos)
      << run.errors;
}

// Local notifications with icons fetched from a loopback server, including one whose filename
// tries to climb out of the folder.
TEST(PushHostAppTest, LocalNotificationsAndIcons) {
  omvi::testing::LoopbackServer server;
  server.server().Get("/icon", [](const httplib::Request&, httplib::Response& res) {
    // A suggested filename that uses parent-directory steps; the checks near the end make sure no
    // escape.png lands outside the notification folder.
    res.set_header("Content-Disposition", "attachment; filename=\"../../../escape.png\"");
    res.set_content("PNGDATA", "image/png");
  });
  server.server().Get("/hidden", [](const httplib::Request&, httplib::Response& res) {
    // A filename that is nothing but a parent reference still has to end up as an attachment
    // inside the folder.
    res.set_header("Content-Disposition", "attachment; filename=\"..\"");
    res.set_content("PNG2", "image/png");
  });
  server.start();
  PageScript script =
      exec("Push", "addEventListener", {kPage, "rx", "receive"}) +
      exec("Push", "addEventListener", {kPage, "cx", "click"}) +
      exec(
          "Push", "createMessage",
          {"web icon", {{"a", 1}}, {{"title", "T"}, {"icon", server.url("/icon")}, {"delay", 0}}}) +
      exec("Push", "createMessage",
           {"hidden name", "p", {{"cover", true}, {"icon", server.url("/hidden")}, {"delay", 3}}}) +
      line({{"wait", "idle"}}) + line({{"notifications", true}}) + line({{"event", "background"}}) +
      line({{"advance", 3}}) + line({{"notifications", true}}) +
      line({{"event", "notificationTap"}}) + line({{"wait", "idle"}}) +
      line({{"notifications", true}});
  auto run = play("local", script);
  ASSERT_EQ(run.status, 0) << run.errors;
  auto listings = run.with("notifications");
  ASSERT_EQ(listings.size(), 3u);
  // First listing, taken while still in the foreground: only the covering message is pending.
  auto pending = listings[0]["notifications"]["pending"];
  ASSERT_EQ(pending.size(), 1u) << "the covering message replaced the first";
  EXPECT_EQ(pending[0]["identifier"], "QNPushID2321");
  EXPECT_EQ(pending[0]["body"], "hidden name");
  // After going to the background and advancing 3, the message has been delivered.
  EXPECT_EQ(listings[1]["notifications"]["delivered"].size(), 1u);
  // After the notificationTap, the delivered list is empty again.
  EXPECT_TRUE(listings[2]["notifications"]["delivered"].empty());

  auto got = deliveries(run);
  // Local notifications never reach the receive listener here; the click listener gets the tapped
  // one, with its content and payload.
  EXPECT_TRUE(got["rx"].empty());
  ASSERT_EQ(got["cx"].size(), 1u);
  EXPECT_EQ(got["cx"][0]["content"], "hidden name");
  EXPECT_EQ(got["cx"][0]["payload"], "p");

  const auto data = omvi::testing::sandbox() / "local" / "data";
  EXPECT_FALSE(fs::exists(omvi::testing::sandbox() / "escape.png"));
  EXPECT_FALSE(fs::exists(data / "escape.png"));
  EXPECT_FALSE(fs::exists(data / "Library" / "escape.png"));
  // Both downloads ended as attachments in the centre's folder.
  int attachments = 0;
  // Counts files under Library/UserNotifications; both downloads remain, including the icon of the
  // replaced message.
  for (const auto& entry :
       fs::recursive_directory_iterator(data / "Library" / "UserNotifications")) {
    if (entry.is_regular_file()) ++attachments;
  }
  EXPECT_EQ(attachments, 2);
}

TEST(PushHostAppTest, NavigatorReadsEachAuthorisationState) {
  struct Case {
    const char* name;
    Json profile;
    bool delay;
    const char* expected;
  };
  // "permissions" sets a state up front, while "permissionAnswers" sets how the user answers when
  // asked; with a delayed registration and no request yet, the state reads as "unknown".
  const Case cases[] = {
      {"authorised", {{"permissions", {{"notifications", "authorized"}}}}, false, "\"authorized\""},
      {"denied", {{"permissions", {{"notifications", "denied"}}}}, false, "\"denied\""},
      {"user denies", {{"permissionAnswers", {{"notifications", "denied"}}}}, false, "\"denied\""},
      {"user dismisses",
       {{"permissionAnswers", {{"notifications", "notDetermined"}}}},
       false,
       "\"undetermined\""},
      {"not asked yet", Json::object(), true, "\"unknown\""},
  };
  // Each case plays in its own "auth-<name>" sandbox and expects exactly one synchronous answer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run =
        play(std::string("auth-") + c.name,
             line({{"wait", "idle"}}) + execSync("Navigator", "checkPermission", {"NOTIFITION"}),
             c.profile, "", c.delay);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.syncAnswers(), std::vector<std::string>{c.expected});
  }
}

// With delayed registration, permission is not requested until the first getClientInfoAsync
// arrives.
TEST(PushHostAppTest, DelayedRegistrationWaitsForTheFirstRequest) {
  auto run =
      play("delayed",
           line({{"wait", "idle"}}) + execSync("Navigator", "checkPermission", {"NOTIFITION"}) +
               exec("Push", "getClientInfoAsync", {"a"}) +
               line({{"wait", "callback"}, {"callback", "a"}}) +
               exec("Push", "getClientInfoAsync", {"b"}) +
               line({{"wait", "callback"}, {"callback", "b"}}) +
               execSync("Navigator", "checkPermission", {"NOTIFITION"}),
           Json::object(), "", true);
  ASSERT_EQ(run.status, 0) << run.errors;
  // The check before any request gives "unknown"; after the two requests it gives "authorized".
  EXPECT_EQ(run.syncAnswers(), (std::vector<std::string>{"\"unknown\"", "\"authorized\""}));
  // Both the request that triggered registration and the later one answer with status 1.
  EXPECT_EQ(run.answer("a")["status"], 1);
  EXPECT_EQ(run.answer("b")["status"], 1);
}

TEST(PushHostAppTest, LaunchedByATappedNotification) {
  struct Case {
    const char* name;
    Json options;
    const char* content;
  };
  // A remote launch key holding an aps payload, and a local launch key holding alertBody and
  // userInfo.
  const Case cases[] = {
      {"remote",
       {{"UIApplicationLaunchOptionsRemoteNotificationKey", {{"aps", {{"alert", "from push"}}}}}},
       "from push"},
      {"local",
       {{"UIApplicationLaunchOptionsLocalNotificationKey",
         {{"alertBody", "from local"}, {"userInfo", {{"payload", "x"}}}}}},
       "from local"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto work = omvi::testing::sandbox() / (std::string("launch-") + c.name);
    // launch.json is written into the same folder that play later uses as its work folder;
    // create_directories there does not remove it.
    fs::create_directories(work);
    std::ofstream(work / "launch.json") << c.options.dump();
    auto run = play(std::string("launch-") + c.name,
                    exec("Push", "addEventListener", {kPage, "rx", "receive"}) +
                        exec("Push", "addEventListener", {kPage, "cx", "click"}),
                    Json::object(), "--launch-options '" + (work / "launch.json").string() + "'");
    ASSERT_EQ(run.status, 0) << run.errors;
    auto got = deliveries(run);
    // A launch from a tapped notification goes only to the click listener, as a single message.
    EXPECT_TRUE(got["rx"].empty());
    ASSERT_EQ(got["cx"].size(), 1u);
    EXPECT_EQ(got["cx"][0]["content"], c.content);
  }
}

// Delays no clock can reach stay pending: they are clamped, never wrapped to the past.
TEST(PushHostAppTest, HugeDelaysStayPendingWhileAShortOneIsDelivered) {
  PageScript script;
  // The two huge delays lie far beyond any advance; 2.0 lies within the advance of 100.
  for (double delay : {1e10, 1e300, 2.0}) {
    script.exec("Push", "createMessage",
                {"after " + std::to_string(delay), "p", {{"title", "T"}, {"delay", delay}}});
  }
  script.waitIdle().event("background").advance(100).line({{"notifications", true}});
  auto run = play("huge-delays", script);
  ASSERT_EQ(run.status, 0) << run.errors;
  auto listings = run.with("notifications");
  ASSERT_EQ(listings.size(), 1u);
  const Json& notifications = listings[0]["notifications"];
  ASSERT_EQ(notifications["delivered"].size(), 1u) << notifications.dump();
  // std::to_string(2.0) renders with six decimals, so the body is compared using the same call
  // that built it.
  EXPECT_EQ(notifications["delivered"][0]["body"], "after " + std::to_string(2.0));
  // Both huge delays remain pending instead of being delivered.
  EXPECT_EQ(notifications["pending"].size(), 2u) << notifications.dump();
}

}  // namespace
