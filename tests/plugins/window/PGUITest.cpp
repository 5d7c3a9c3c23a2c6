// The window plug-in in process: its dispatchers, native views of the "UI" feature, reload
// without a network and shows that wait for a window's first load.
#include "plugins/window/PGUI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/objc/Class.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Selector.h"
#include "platform/uikit/View.h"
#include "plugins/window/Registration.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/CoreFeatureList.h"
#include "runtime/core/H5CoreWebviewGroup.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/PGNativeView.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/Strings.h"
#include "runtime/core/WebEngine.h"
#include "testing/PluginHarness.h"

namespace {

class PGUITest : public ::testing::Test {
 protected:
  // Each test gets a new harness and app, and the window plug-in classes are registered against it
  // before any exec call.
  void SetUp() override {
    harness_ = std::make_unique<omvi::testing::PluginHarness>();
    plugins::window::registerClasses();
  }
  void TearDown() override {
    // The network type lives on SLXCore::netInfo() rather than on the harness, so a test that
    // switches it to none would otherwise carry that into the next test. It is reset to wifi here.
    SLXCore::netInfo().setNetType(SLXCore::NetInfo::kNetTypeWifi);
    harness_.reset();
  }

  // execMethod's YES or NO, as the dispatcher reports it.
  std::optional<std::string> exec(const Json& type, const Json& operation, const Json& payload) {
    // Sends [type, operation, payload] to the asynchronous dispatcher. Tests compare the returned
    // text only with another call's text, such as "yes" against "no", never with a literal. It is
    // empty when the dispatcher gives no answer.
    return harness_->execSync("NWindow", "execMethod", Json::array({type, operation, payload}))
        .syncText;
  }
  // Same triple through the synchronous dispatcher; an empty optional means that form has no
  // synchronous handler.
  std::optional<std::string> sync(const Json& type, const Json& operation, const Json& payload) {
    return harness_->execSync("NWindow", "syncExecMethod", Json::array({type, operation, payload}))
        .syncText;
  }
  std::shared_ptr<SLXCoreAppFrame> window(const std::string& id) {
    // Null when no window with that id exists.
    return harness_->app()->appWindow()->getFrameByID(id);
  }

  std::unique_ptr<omvi::testing::PluginHarness> harness_;
};

// The "NWindow" creation call is a known operation and gives the "yes" answer, while an unknown
// operation gives "no". isVisible has only a synchronous handler and show only an asynchronous
// one. Type "UI" answers isVisible and an unknown type answers nothing.
TEST_F(PGUITest, DispatchersServeOnlyTheirOwnTables) {
  const auto yes = exec("NWindow", "NWindow", {"w1", {nullptr, {{"id", "one"}}}});
  ASSERT_TRUE(window("w1"));
  const auto no = exec("NWindow", "noSuchThing", {"w1", {}});
  EXPECT_NE(yes, no);
  // Each form exists only in its own dispatcher.
  EXPECT_EQ(exec("NWindow", "isVisible", {"w1"}), no);
  EXPECT_FALSE(sync("NWindow", "show", {"w1", {}}));
  EXPECT_EQ(sync("UI", "isVisible", {"w1"}), "false");
  EXPECT_FALSE(sync("Other", "isVisible", {"w1"}));
  // Whole selectors: page operations only.
  auto nview = [&](const Json& selector, const Json& argument) {
    return harness_
        ->execSync("NWindow", "NViewsyncExecMethod",
                   Json::array({"NWindow", "x", selector, argument}))
        .syncText;
  };
  EXPECT_EQ(nview("JSWindow_Sync_isVisible:", Json::array({"w1"})), "false");
  EXPECT_FALSE(nview("JSWindow_setVisible:", Json::array({"w1", {true}})));
  EXPECT_FALSE(nview("onAppFrameWillClose:", nullptr));
  EXPECT_FALSE(nview("JSWindow_Sync_isVisible", Json::array({"w1"})));
  EXPECT_FALSE(nview(42, nullptr));
  // Wrong forms do nothing and never throw.
  for (const Json& payload : {Json(), Json(7), Json::array(), Json::array({nullptr, "x"}),
                              Json::array({"w1", {1, 2, 3, 4, 5, 6}})}) {
    for (const char* op : {"show", "hide", "close", "load", "loadData", "setVisible", "clear",
                           "evalJS", "overrideUrlLoading", "setPullToRefresh", "createView",
                           "checkRenderedContent", "postMessageToOmviNView"}) {
      EXPECT_EQ(exec("NWindow", op, payload), yes) << op << " " << payload;
    }
    EXPECT_TRUE(sync("NWindow", "__callNativeModuleSync", payload));
  }
}

// A view made through "UI" createView is addressed by its uuid as the type. "box" views answer
// their own operations, hide and setStyle, but not execMethod. A view of the type "unmapped"
// answers nothing, and neither does a uuid that was never created.
TEST_F(PGUITest, NativeViewsAnswerTheirOwnOperationsByUuid) {
  const auto yes = exec("NWindow", "NWindow", {"w1", {}});
  const auto no = exec("NWindow", "noSuchThing", {"w1", {}});
  EXPECT_EQ(exec("box-1", "hide", {"box-1", {}}), no) << "never created";
  exec("UI", "createView", {nullptr, {"box", "box-1", {{"id", "b"}, {"background", "red"}}, "cb"}});
  exec("UI", "createView", {nullptr, {"unmapped", "box-2", {}, "cb"}});
  EXPECT_EQ(exec("box-1", "hide", {"box-1", {}}), yes);
  EXPECT_EQ(exec("box-1", "setStyle", {"box-1", {{{"width", 10}}}}), yes);
  EXPECT_EQ(exec("box-1", "execMethod", {"box-1", {}}), no);
  EXPECT_EQ(exec("box-2", "hide", {"box-2", {}}), no);
}

// The new styles replace the window's whole: the colour and the opacity they leave out go back
// to their defaults, as the placement does.
TEST_F(PGUITest, SetOptionReplacesEveryStyleColourAndOpacityIncluded) {
  // Placement, colour and opacity come from the creation options. The later setOption calls test
  // that the options are replaced as a whole, not merged.
  exec("NWindow", "NWindow",
       {"w1",
        {nullptr,
         {{"top", "100px"}, {"height", "200px"}, {"background", "#ff0000"}, {"opacity", 0.5}}}});
  const auto view = window("w1")->view();
  ASSERT_TRUE(view->backgroundColor());
  EXPECT_EQ(view->alpha(), 0.5);
  exec("NWindow", "setOption", {"w1", {{{"left", "50px"}}}});
  EXPECT_EQ(window("w1")->options(), (Json{{"left", "50px"}}));
  EXPECT_FALSE(view->backgroundColor()) << "the colour left out is gone";
  EXPECT_EQ(view->alpha(), 1.0);
  exec("NWindow", "setOption", {"w1", {{{"background", "#00ff00"}}}});
  ASSERT_TRUE(view->backgroundColor());
  EXPECT_EQ(*view->backgroundColor(), ui::Color::greenColor());
}

TEST_F(PGUITest, ReloadWithoutANetworkFailsARemotePageAndReloadsAFilePage) {
  // A remote page, so a reload with no network goes to the failure path instead of loading.
  exec("NWindow", "NWindow", {"w1", {"https://example.com/a"}});
  harness_->drain();
  int failures = 0;
  // Counts load-failure notifications on the shared default center. The observer is removed at the
  // end so it cannot outlive the captured counter.
  auto token = ns::NotificationCenter::defaultCenter().addObserver(
      SLXCoreAppFrameLoadFailedNotificationKey, [&](const ns::Notification&) { ++failures; });
  SLXCore::netInfo().setNetType(SLXCore::NetInfo::kNetTypeNone);
  exec("NWindow", "reload", {"w1", {}});
  // One failure notification, and no load started.
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(window("w1")->webEngine()->isLoading());
  SLXCore::netInfo().setNetType(SLXCore::NetInfo::kNetTypeCellular);
  // With any network, the remote page reloads.
  exec("NWindow", "reload", {"w1", {}});
  EXPECT_TRUE(window("w1")->webEngine()->isLoading());
  SLXCore::netInfo().setNetType(SLXCore::NetInfo::kNetTypeNone);
  const auto page = ns::homeDirectory() / "Documents" / "page.html";
  std::filesystem::create_directories(page.parent_path());
  std::ofstream(page) << "<body>here</body>";
  // A file page under Documents: with no network the reload still starts and no new failure is
  // counted.
  window("w1")->loadPage(page.string(), std::nullopt, Json());
  harness_->drain();
  ASSERT_TRUE(window("w1")->isLoaded());
  exec("NWindow", "reload", {"w1", {}});
  EXPECT_TRUE(window("w1")->webEngine()->isLoading()) << "a file page reloads regardless";
  EXPECT_EQ(failures, 1);
  ns::NotificationCenter::defaultCenter().removeObserver(token);
}

// The first show is answered at once, because no first load is running. The show sent while the
// file page loads gets no answer until the load ends, and then exactly one answer.
TEST_F(PGUITest, AShowWhileTheFirstLoadRunsIsAnsweredWhenTheWindowHasLoaded) {
  exec("NWindow", "NWindow", {"w1", {}});
  exec("NWindow", "show", {"w1", {"none", 0, nullptr, "first"}});
  ASSERT_TRUE(harness_->waitForAnswer("first"));
  const auto page = ns::homeDirectory() / "Documents" / "first.html";
  std::filesystem::create_directories(page.parent_path());
  std::ofstream(page) << "<body>first</body>";
  window("w1")->loadPage(page.string(), std::nullopt, Json());
  exec("NWindow", "show", {"w1", {"none", 0, nullptr, "during"}});
  EXPECT_TRUE(harness_->answers("during").empty()) << "still loading";
  ASSERT_TRUE(harness_->waitForAnswer("during"));
  EXPECT_TRUE(window("w1")->isLoaded());
  EXPECT_EQ(harness_->answers("during").size(), 1u);
}

TEST_F(PGUITest, TwoWindowAnimationsReportEachWindowAndKeepTheCallback) {
  exec("NWindow", "NWindow", {"w1", {}});
  exec("NWindow", "NWindow", {"w2", {}});
  // One call animates both windows. The payload is [first window's style, second window's style,
  // null, callback id].
  exec("NWindow", "startAnimation",
       {nullptr,
        {{{"id", "w1"}, {"type", "slide-out-right"}, {"duration", 200}, {"uuid", "v1"}},
         {{"id", "w2"}, {"type", "slide-in-right"}, {"duration", 200}},
         nullptr,
         "anim"}});
  // Waits up to one second for two answers to "anim", one for each window.
  ASSERT_TRUE(harness_->waitForAnswer("anim", std::chrono::seconds(1), 2));
  std::vector<Json> messages;
  for (const auto& answer : harness_->answers("anim")) {
    EXPECT_TRUE(answer.keepCallback());
    messages.push_back(answer.message());
  }
  // Each answer keeps the callback open. Its target uuid is the "uuid" given in that window's
  // style, or the window id when none was given (w2).
  EXPECT_EQ(messages, (std::vector<Json>{{{"id", "w1"}, {"target", {{"uuid", "v1"}}}},
                                         {{"id", "w2"}, {"target", {{"uuid", "w2"}}}}}));
}

TEST(PGUISafeAreaTest, DeviceAndWebViewInsetsByOrientationAndScreen) {
  using O = ui::InterfaceOrientation;
  const cg::Rect phone{{0, 0}, {375, 812}};
  const cg::Rect phoneWide{{0, 0}, {812, 375}};
  const cg::Rect pad{{0, 0}, {768, 1024}};
  const cg::Rect padWide{{0, 0}, {1024, 768}};
  const ui::EdgeInsets notch{44, 0, 34, 0};
  const ui::EdgeInsets notchWide{0, 44, 21, 44};
  // The state fields go in this order: orientation, screen insets, three flags, screen rect,
  // web-view rect. The fourth value is true only in the pad cases and the fifth is the appended
  // bar, as the case names show. web holds the insets the page sees and device holds the screen's
  // insets.
  struct Case {
    const char* name;
    PGUI::SafeAreaState state;
    ui::EdgeInsets web;
    ui::EdgeInsets device;
  };
  // When the third flag is false, the result is a 20 top inset only, whatever the screen insets
  // are. In landscape the top inset is dropped (30 becomes 0). An unknown orientation gives all
  // zeros.
  const Case cases[] = {
      {"notched portrait, web view filling the screen",
       {O::Portrait, notch, true, false, false, phone, phone},
       {44, 0, 34, 0},
       notch},
      {"notched upside down",
       {O::PortraitUpsideDown, notch, true, false, false, phone, phone},
       {44, 0, 34, 0},
       notch},
      {"no notch portrait",
       {O::Portrait, {20, 0, 0, 0}, true, false, false, phone, phone},
       {20, 0, 0, 0},
       {20, 0, 0, 0}},
      {"a bottom inset before iOS 11 is no notch",
       {O::Portrait, notch, false, false, false, phone, phone},
       {20, 0, 0, 0},
       {20, 0, 0, 0}},
      {"notched landscape keeps no top inset",
       {O::LandscapeLeft, {30, 44, 21, 44}, true, false, false, phoneWide, phoneWide},
       {0, 44, 21, 44},
       {0, 44, 21, 44}},
      {"notched landscape right",
       {O::LandscapeRight, notchWide, true, false, false, phoneWide, phoneWide},
       notchWide,
       notchWide},
      {"notched pad landscape with an appended bar",
       {O::LandscapeLeft, {24, 0, 20, 0}, true, true, true, padWide, padWide},
       {24, 0, 20, 0},
       {24, 0, 20, 0}},
      {"pad landscape without notch, appended bar",
       {O::LandscapeRight, {}, true, true, true, padWide, padWide},
       {20, 0, 0, 0},
       {20, 0, 0, 0}},
      {"pad landscape without notch or bar",
       {O::LandscapeRight, {}, true, true, false, padWide, padWide},
       {},
       {}},
      {"phone landscape: the bar appends only on a pad",
       {O::LandscapeLeft, {}, true, false, true, phoneWide, phoneWide},
       {},
       {}},
      {"pad portrait",
       {O::Portrait, {}, true, true, false, pad, pad},
       {20, 0, 0, 0},
       {20, 0, 0, 0}},
      {"web view inside the safe area",
       {O::Portrait, notch, true, false, false, phone, {{0, 44}, {375, 734}}},
       {},
       notch},
      {"past the left and right edges",
       {O::LandscapeLeft, notchWide, true, false, false, phoneWide, {{10, 0}, {800, 300}}},
       {0, 34, 0, 42},
       {0, 44, 21, 44}},
      {"past the top only",
       {O::Portrait, notch, true, false, false, phone, {{0, 4}, {375, 500}}},
       {40, 0, 0, 0},
       notch},
      {"unknown orientation", {O::Unknown, notch, true, false, false, phone, phone}, {}, {}},
  };
  for (const auto& c : cases) {
    const Json answer = PGUI::safeAreaInsets(c.state);
    EXPECT_EQ(answer, (Json{{"top", c.web.top},
                            {"left", c.web.left},
                            {"bottom", c.web.bottom},
                            {"right", c.web.right},
                            {"deviceTop", c.device.top},
                            {"deviceLeft", c.device.left},
                            {"deviceBottom", c.device.bottom},
                            {"deviceRight", c.device.right}}))
        << c.name;
  }
}

// Share and favourite options are stored and read only in a stream app. Before setStreamApp(true),
// the getter gives no answer and the setters leave the window's options null.
TEST_F(PGUITest, FavouriteAndShareOptionsOnlyInAStreamedApp) {
  exec("NWindow", "NWindow", {"w1", {}});
  auto nview = [&](const Json& selector, const Json& argument) {
    return harness_
        ->execSync("NWindow", "NViewsyncExecMethod",
                   Json::array({"NWindow", "x", selector, argument}))
        .syncText;
  };
  const Json share{{"title", "t"}};
  exec("NWindow", "setShareOptions", {"w1", {share}});
  exec("NWindow", "setFavoriteOptions", {"w1", {share}});
  EXPECT_FALSE(nview("JSWindow_getShareOptions:", Json::array({"w1"})));
  EXPECT_TRUE(window("w1")->mShareOptions().is_null());
  harness_->app()->setStreamApp(true);
  EXPECT_EQ(nview("JSWindow_getShareOptions:", Json::array({"w1"})), "null");
  exec("NWindow", "setShareOptions", {"w1", {share}});
  exec("NWindow", "setFavoriteOptions", {"w1", {{{"icon", "i"}}}});
  EXPECT_EQ(Json::parse(*nview("JSWindow_getShareOptions:", Json::array({"w1"}))), share);
  EXPECT_EQ(Json::parse(*nview("JSWindow_getFavoriteOptions:", Json::array({"w1"}))),
            (Json{{"icon", "i"}}));
  // Through the asynchronous dispatcher the answer is dropped.
  EXPECT_EQ(exec("NWindow", "getShareOptions", {"w1"}), exec("NWindow", "show", {"none"}));
  // Set without options clears.
  exec("NWindow", "setShareOptions", {"w1", {}});
  EXPECT_EQ(nview("JSWindow_getShareOptions:", Json::array({"w1"})), "null");
  // Unknown window: the answer is "null", not an empty answer.
  EXPECT_EQ(nview("JSWindow_getFavoriteOptions:", Json::array({"nope"})), "null");
}

// The opener's descriptor carries its uuid. After setBelongTo(4) the same window reports a null
// opener.
TEST_F(PGUITest, OpenerOfANativeBelongingWindowIsNull) {
  exec("NWindow", "NWindow", {"w1", {nullptr, {{"id", "one"}}}});
  window("w1")->setOpener("w1");
  EXPECT_EQ(Json::parse(*sync("NWindow", "opener", {"w1"}))["uuid"], "w1");
  window("w1")->setBelongTo(4);
  EXPECT_EQ(sync("NWindow", "opener", {"w1"}), "null");
}

}  // namespace

namespace {

class PGUIGroupTest : public PGUITest {};

// The createGroup payload is [group id, [members as [id, options] pairs, group styles, callback
// id]]. The group selects member 0, shows only the selected member and holds the member views
// inside its own view. It records the callback under the group id on the main frame.
TEST_F(PGUIGroupTest, AGroupShowsOneMemberAndAppendsToAWindow) {
  exec("NWindow", "NWindow", {"w1", {}});
  exec("WebviewGroup", "createGroup",
       // Pairs of a text and a value would read as an object.
       {"g1",
        {Json::array({Json::array({"m1", {nullptr, {{"id", "one"}}}}),
                      Json::array({"m2", {nullptr, {{"id", "two"}}}})}),
         {{"top", "50%"}},
         "gcb"}});
  auto group = harness_->app()->appWindow()->getWebviewGroupByID("g1");
  ASSERT_TRUE(group);
  ASSERT_EQ(group->subWebviews().size(), 2u);
  EXPECT_EQ(group->selectIndex(), 0);
  EXPECT_FALSE(window("m1")->view()->isHidden());
  EXPECT_TRUE(window("m2")->view()->isHidden());
  EXPECT_EQ(window("m1")->view()->rawSuperview(), group->view().get());
  EXPECT_EQ(harness_->app()->mainFrame()->callBackHash().at("g1"), "gcb");
  // Appending moves the group's view into w1; the members stay inside the group view.
  exec("NWindow", "append", {"w1", {"WebviewGroup", "g1"}});
  EXPECT_EQ(group->view()->rawSuperview(), window("w1")->view().get());
  EXPECT_EQ(window("m1")->view()->rawSuperview(), group->view().get());
  // A non-number, null, a negative index and one past the two members are all ignored.
  for (const Json& index : {Json("x"), Json(), Json(-1), Json(5)}) {
    exec("WebviewGroup", "setSelectIndex", {"g1", {index}});
    EXPECT_EQ(group->selectIndex(), 0) << index;
  }
  // A valid index swaps which member is hidden.
  exec("WebviewGroup", "setSelectIndex", {"g1", {1}});
  EXPECT_EQ(group->selectIndex(), 1);
  EXPECT_TRUE(window("m1")->view()->isHidden());
  EXPECT_FALSE(window("m2")->view()->isHidden());
}

}  // namespace

namespace {

// The event table must list these names in this order. Every handler selector is
// "handleWebviewEvent_" plus the name and a colon, and PGUI must respond to it. popGesture listens
// to three notifications and every other event to one.
TEST(PGUIEventTableTest, EveryEventNameIsItsHandlersName) {
  omvi::testing::PluginHarness harness;
  plugins::window::registerClasses();
  const std::vector<std::string> expected = {"close",
                                             "loaded",
                                             "titleUpdate",
                                             "loading",
                                             "failed",
                                             "show",
                                             "hide",
                                             "popGesture",
                                             "maskClick",
                                             "recovery",
                                             "slideBounce",
                                             "selectchanged",
                                             "rendered",
                                             "resize",
                                             "rendering",
                                             "progressChanged",
                                             "pullToRefresh",
                                             "titleNViewSearchInputChanged",
                                             "titleNViewSearchInputConfirmed",
                                             "titleNViewSearchInputClicked",
                                             "titleNViewSearchInputFocusChanged"};
  std::vector<std::string> names;
  objc::Class* cls = objc::getClass("PGUI");
  ASSERT_TRUE(cls);
  for (const auto& event : PGUI::eventTable()) {
    names.push_back(event.name);
    const std::string selector = PGUI::handlerSelector(event.name);
    EXPECT_EQ(selector, "handleWebviewEvent_" + event.name + ":");
    EXPECT_TRUE(cls->instancesRespondToSelector(objc::Selector(selector))) << selector;
    EXPECT_EQ(event.notifications.size(), event.name == "popGesture" ? 3u : 1u) << event.name;
  }
  EXPECT_EQ(names, expected);
  EXPECT_STREQ(g_slx_string_recovery, SLXCoreAppFrameRecoveryEventName);
}

class PGUIEventTest : public PGUITest {
 protected:
  // Every event test starts with w1, whose callback id "events" collects the deliveries.
  void SetUp() override {
    PGUITest::SetUp();
    exec("NWindow", "NWindow", {"w1", {nullptr, {{"id", "one"}}}});
    exec("NWindow", "setcallbackid", {"w1", {"events"}});
  }
  void listen(const std::string& event, const std::string& id = "w1") {
    exec("NWindow", "addEventListener", {id, {event}});
  }
  void post(const char* name, std::shared_ptr<void> object, Json userInfo = Json::object()) {
    // Draining right after posting lets the answers reach the harness before events() reads them.
    ns::NotificationCenter::defaultCenter().post(name, std::move(object), std::move(userInfo));
    harness_->drain();
  }
  std::vector<Json> events() {
    std::vector<Json> out;
    for (const auto& answer : harness_->answers("events")) {
      // Every event answer must keep the callback open so that later events can reuse it.
      EXPECT_TRUE(answer.keepCallback());
      out.push_back(answer.message());
    }
    return out;
  }
  std::shared_ptr<PGUI> plugin() {
    // The window plug-in instance already loaded in the main frame; null if none exists or it is
    // not a PGUI.
    return std::dynamic_pointer_cast<PGUI>(
        harness_->app()->mainFrame()->existingPluginInstance("PGUI"));
  }
};

// Each listen adds one delivery, so two listens give two answers for one show. An unknown event
// name adds nothing. The removal (named "removeEventLisenter") ends both.
TEST_F(PGUIEventTest, ListensDeliverOncePerListenUntilRemoved) {
  listen("show");
  listen("show");
  listen("nonsense");
  post(SLXCoreAppFrameShowNotificationKey, window("w1"));
  EXPECT_EQ(events(), (std::vector<Json>{{{"evt", "show"}}, {{"evt", "show"}}}));
  exec("NWindow", "removeEventLisenter", {"w1", {"show"}});
  post(SLXCoreAppFrameShowNotificationKey, window("w1"));
  EXPECT_EQ(events().size(), 2u) << "one removal stops both";
}

TEST_F(PGUIEventTest, ArgumentsOfProgressFocusAndGestures) {
  for (const char* event : {"progressChanged", "titleNViewSearchInputFocusChanged",
                            "titleNViewSearchInputChanged", "popGesture", "slideBounce"}) {
    listen(event);
  }
  // Progress arrives as a fraction and is delivered in percent: 0.42 becomes 42.
  post(SLXCoreAppFrameProgressChangeNotificationKey, window("w1"), {{"progress", 0.42}});
  // Only the string "true" reads as focused. "yes", the boolean true and a missing key all give
  // false.
  for (const Json& focus : {Json("true"), Json("yes"), Json(true), Json()}) {
    Json object = {{"NwindowId", "w1"}};
    if (!focus.is_null()) object["focus"] = focus;
    post(SLXCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey,
         std::make_shared<Json>(object));
  }
  post(SLXCoreAppFrameTitleNViewSearchInputChangedNotificationKey,
       std::make_shared<Json>(Json{{"NwindowId", "w1"}, {"text", "abc"}}));
  post(SLXCoreAppFramePopGestureMoveNotificationKey, window("w1"), {{"progress", 0.5}});
  post(SLXCoreAppFrameSlideBounceNotificationKey, window("w1"), {{"offset", 3}});
  // Eight answers: one for progress, four for focus, one for the text, one for popGesture and one
  // for slideBounce.
  const auto got = events();
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0], (Json{{"evt", "progressChanged"}, {"args", {{"progress", 42}}}}));
  EXPECT_EQ(got[1]["args"]["focus"], true);
  EXPECT_EQ(got[2]["args"]["focus"], false);
  EXPECT_EQ(got[3]["args"]["focus"], false);
  EXPECT_EQ(got[4]["args"]["focus"], false);
  EXPECT_EQ(got[5], (Json{{"evt", "titleNViewSearchInputChanged"}, {"args", {{"text", "abc"}}}}));
  EXPECT_EQ(got[6]["args"]["progress"], 0.5);
  // The gesture's answer also carries the window's descriptor under private_args.
  EXPECT_EQ(got[6]["args"]["private_args"], window("w1")->descriptor());
  EXPECT_EQ(got[7], (Json{{"evt", "slideBounce"}, {"args", {{"offset", 3}}}}));
}

TEST_F(PGUIEventTest, AnotherAppsWindowDeliversNothing) {
  listen("show");
  auto info = std::make_shared<omvi::core::CoreAppInfo>("other", "Other", "/nowhere", "/nowhere",
                                                        "index.html");
  // A window from a different app with the same id "w1". Matching must take the app into account,
  // not the id alone.
  auto otherApp = std::make_shared<omvi::core::CoreApp>(info);
  // Same id as the listened window, other app.
  auto stranger = SLXCoreAppFrame::create("w1", otherApp);
  post(SLXCoreAppFrameShowNotificationKey, stranger);
  EXPECT_TRUE(events().empty());
  post(SLXCoreAppFrameShowNotificationKey, window("w1"));
  EXPECT_EQ(events().size(), 1u);
}

// Key events count only after the page has loaded. offerKeyEvent(0) is accepted only while a back
// listen exists, while code 1 is never taken.
TEST_F(PGUIEventTest, TheBackKeyCountsListensOnceThePageHasLoaded) {
  auto page = harness_->app()->mainFrame();
  const auto file = ns::homeDirectory() / "Documents" / "keys.html";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "<body>keys</body>";
  page->loadPage(file.string(), std::nullopt, Json());
  ASSERT_TRUE(harness_->pumpUntil([&] { return page->isLoaded(); }));
  exec("NWindow", "setcallbackid", {page->frameID(), {"keys"}});
  EXPECT_FALSE(page->offerKeyEvent(0, Json::object())) << "nobody listens";
  listen("back");
  listen("back");
  EXPECT_EQ(plugin()->keyEventCount("back"), 2);
  exec("NWindow", "removeEventLisenter", {"w1", {"back"}});
  // A removal while two listens are counted leaves the count at 2, so the key stays taken.
  EXPECT_EQ(plugin()->keyEventCount("back"), 2) << "a larger count is left alone";
  EXPECT_FALSE(page->offerKeyEvent(1, Json::object())) << "only the back key";
  EXPECT_TRUE(page->offerKeyEvent(0, Json::object()));
  harness_->drain();
  const auto answers = harness_->answers("keys");
  ASSERT_EQ(answers.size(), 1u);
  // One delivery to the page's "keys" callback, with keyType backbutton and an empty keyCode.
  EXPECT_EQ(answers[0].message(),
            (Json{{"evt", "back"}, {"args", {{"keyType", "backbutton"}, {"keyCode", ""}}}}));
  // A reload starts over; a listen before the load counts once it has loaded.
  page->reload();
  ASSERT_FALSE(page->isLoaded());
  listen("back");
  // A listen made before the load is marked to be counted once the load ends; the mark clears
  // after it is counted.
  EXPECT_TRUE(plugin()->addJsBackKeyHandleAfterLoad());
  ASSERT_TRUE(harness_->pumpUntil([&] { return page->isLoaded(); }));
  EXPECT_EQ(plugin()->keyEventCount("back"), 1);
  EXPECT_FALSE(plugin()->addJsBackKeyHandleAfterLoad());
  exec("NWindow", "removeEventLisenter", {"w1", {"back"}});
  // A removal at a count of 1 drops the entry, so the back key is no longer taken.
  EXPECT_EQ(plugin()->keyEventCount("back"), std::nullopt);
  EXPECT_FALSE(page->offerKeyEvent(0, Json::object()));
}

TEST_F(PGUIEventTest, SelectionReachesThePageThatMadeTheGroup) {
  // The group's callback id is "events", so selection changes reach the same callback as the
  // window events.
  exec("WebviewGroup", "createGroup",
       {"g1",
        {Json::array({Json::array({"m1", {nullptr}}), Json::array({"m2", {nullptr}})}),
         Json::object(), "events"}});
  listen("selectchanged", "g1");
  exec("WebviewGroup", "setSelectIndex", {"g1", {1}});
  // Index 9 is out of range for two members, so it sends no event; only the change to 1 is
  // delivered.
  exec("WebviewGroup", "setSelectIndex", {"g1", {9}});
  harness_->drain();
  EXPECT_EQ(events(),
            (std::vector<Json>{{{"evt", "selectchanged"}, {"args", {{"selectIndex", 1}}}}}));
}

}  // namespace

namespace {

TEST_F(PGUITest, FindsViewsAndRestylesChildren) {
  auto nview = [&](const Json& selector, const Json& argument) {
    return harness_
        ->execSync("NWindow", "NViewsyncExecMethod",
                   Json::array({"NWindow", "x", selector, argument}))
        .syncText;
  };
  exec("NWindow", "NWindow", {"w1", {nullptr, {{"id", "one"}}}});
  exec("NWindow", "NWindow", {"c1", {nullptr, {{"id", "child"}}}});
  exec("UI", "createView", {nullptr, {"box", "box-1", {{"id", "b"}, {"width", 10}}, "cb"}});
  // findViewById searches both the native views and the windows by id. It returns identity, uuid
  // and creation options, and gives no answer for an unknown id or a missing argument.
  const auto box = nview("JSWindow_findViewById:", Json::array({"any", {"box-1"}}));
  ASSERT_TRUE(box);
  EXPECT_EQ(
      Json::parse(*box),
      (Json{{"identity", "box"}, {"uuid", "box-1"}, {"option", {{"id", "b"}, {"width", 10}}}}));
  const auto found = nview("JSWindow_findViewById:", Json::array({"any", {"c1"}}));
  ASSERT_TRUE(found);
  EXPECT_EQ(Json::parse(*found)["uuid"], "c1");
  EXPECT_FALSE(nview("JSWindow_findViewById:", Json::array({"any", {"nothing"}})));
  EXPECT_FALSE(nview("JSWindow_findViewById:", Json::array({"any"})));

  // Appending a window records its parent as the window it was appended to.
  exec("NWindow", "append", {"w1", {"NWindow", "c1"}});
  ASSERT_EQ(window("c1")->parent(), "w1");
  // Never inside itself or its own child.
  exec("NWindow", "append", {"c1", {"NWindow", "w1"}});
  exec("NWindow", "append", {"w1", {"NWindow", "w1"}});
  EXPECT_FALSE(window("w1")->parent());
  EXPECT_FALSE(window("w1")->view()->isDescendantOfView(window("c1")->view().get()));
  // Child styles are matched by id: a 10px height becomes a frame height of 10.
  exec("NWindow", "updateSubNViews",
       {"w1", {Json::array({{{"id", "c1"}, {"styles", {{"height", "10px"}}}}})}});
  EXPECT_EQ(window("c1")->view()->frame().size.height, 10);
  exec("NWindow", "setSoftinputTemporary", {"w1", {{{"mode", "adjustResize"}}}});
  EXPECT_EQ(window("w1")->softinputTemporary(), (Json{{"mode", "adjustResize"}}));
}

}  // namespace

namespace {

// A feature's plug-in that knows native views the window manager does not.
class TestNativeObj : public PGPlugin {
 public:
  // A static that outlives each test, so the test that sets it must reset it at its end.
  static std::shared_ptr<PGNativeView>& known() {
    static std::shared_ptr<PGNativeView> view;
    return view;
  }
  std::shared_ptr<PGNativeView> find(const std::string& id) {
    // Returns the stored view only when its native id matches; otherwise null.
    return known() && known()->nativeId() == id ? known() : nullptr;
  }
};

TEST_F(PGUITest, AppendsNativeViewsTheWindowManagerOrAFeatureKnows) {
  // Registers the class under its own name as a PGPlugin subclass answering __getNativeViewById:.
  // Mapping the "NativeObj" feature to it, below, lets appendNativeView ask it for views.
  objc::ClassBuilder<TestNativeObj>("TestNativeObj")
      .superclass("PGPlugin")
      .method("__getNativeViewById:", &TestNativeObj::find)
      .registerClass();
  harness_->app()->featureList()->setPuginInfo("NativeObj", "TestNativeObj");
  exec("NWindow", "NWindow", {"w1", {}});
  auto kept = std::make_shared<PGNativeView>();
  kept->setNativeId("N__nativeView-kept");
  harness_->app()->appWindow()->addNativeView(kept);
  TestNativeObj::known() = std::make_shared<PGNativeView>();
  TestNativeObj::known()->setNativeId("N__nativeView-feature");
  // "kept" is registered on the app window and the other view is known only to the plug-in; both
  // are found. A feature name with no plug-in leaves the unknown view out.
  exec("NWindow", "appendNativeView", {"w1", {"NativeObj", "N__nativeView-kept"}});
  exec("NWindow", "appendNativeView", {"w1", {"NativeObj", "N__nativeView-feature"}});
  exec("NWindow", "appendNativeView", {"w1", {"Nothing", "N__nativeView-unknown"}});
  EXPECT_EQ(kept->view()->rawSuperview(), window("w1")->view().get());
  EXPECT_EQ(TestNativeObj::known()->view()->rawSuperview(), window("w1")->view().get());
  // Lists the appended native views in the order they were appended.
  const auto views = sync("NWindow", "getSubNViews", {"w1"});
  ASSERT_TRUE(views);
  const Json list = Json::parse(*views);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["uuid"], "N__nativeView-kept");
  EXPECT_EQ(list[1]["uuid"], "N__nativeView-feature");
  // Removing detaches the view from w1's view.
  exec("NWindow", "removeNativeView", {"w1", {"any", "N__nativeView-kept"}});
  EXPECT_EQ(kept->view()->rawSuperview(), nullptr);
  TestNativeObj::known().reset();
}

}  // namespace
