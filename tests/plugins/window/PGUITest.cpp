// The window plug-in in process: its dispatchers, native views of the "UI" feature, reload
// without a network and shows that wait for a window's first load.
#include "plugins/window/PGUI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "plugins/window/Registration.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreApp.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXNotifications.h"
#include "runtime/core/SLXWebEngine.h"
#include "testing/PluginHarness.h"

namespace {

class PGUITest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<omvi::testing::PluginHarness>();
    plugins::window::registerClasses();
  }
  void TearDown() override {
    SLXCore::netInfo().setNetType(SLXCore::NetInfo::kNetTypeWifi);
    harness_.reset();
  }

  // execMethod's YES or NO, as the dispatcher reports it.
  std::optional<std::string> exec(const Json& type, const Json& operation, const Json& payload) {
    return harness_->execSync("NWindow", "execMethod", Json::array({type, operation, payload}))
        .syncText;
  }
  std::optional<std::string> sync(const Json& type, const Json& operation, const Json& payload) {
    return harness_->execSync("NWindow", "syncExecMethod", Json::array({type, operation, payload}))
        .syncText;
  }
  std::shared_ptr<SLXCoreAppFrame> window(const std::string& id) {
    return harness_->app()->appWindow()->getFrameByID(id);
  }

  std::unique_ptr<omvi::testing::PluginHarness> harness_;
};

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
    return harness_->execSync("NWindow", "NViewsyncExecMethod",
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

TEST_F(PGUITest, ReloadWithoutANetworkFailsARemotePageAndReloadsAFilePage) {
  exec("NWindow", "NWindow", {"w1", {"https://example.com/a"}});
  harness_->drain();
  int failures = 0;
  auto token = ns::NotificationCenter::defaultCenter().addObserver(
      SLXCoreAppFrameLoadFailedNotificationKey, [&](const ns::Notification&) { ++failures; });
  SLXCore::netInfo().setNetType(SLXCore::NetInfo::kNetTypeNone);
  exec("NWindow", "reload", {"w1", {}});
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(window("w1")->webEngine()->isLoading());
  SLXCore::netInfo().setNetType(SLXCore::NetInfo::kNetTypeCellular);
  exec("NWindow", "reload", {"w1", {}});
  EXPECT_TRUE(window("w1")->webEngine()->isLoading());
  SLXCore::netInfo().setNetType(SLXCore::NetInfo::kNetTypeNone);
  const auto page = ns::homeDirectory() / "Documents" / "page.html";
  std::filesystem::create_directories(page.parent_path());
  std::ofstream(page) << "<body>here</body>";
  window("w1")->loadPage(page.string(), std::nullopt, Json());
  harness_->drain();
  ASSERT_TRUE(window("w1")->isLoaded());
  exec("NWindow", "reload", {"w1", {}});
  EXPECT_TRUE(window("w1")->webEngine()->isLoading()) << "a file page reloads regardless";
  EXPECT_EQ(failures, 1);
  ns::NotificationCenter::defaultCenter().removeObserver(token);
}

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
  exec("NWindow", "startAnimation",
       {nullptr,
        {{{"id", "w1"}, {"type", "slide-out-right"}, {"duration", 200}, {"uuid", "v1"}},
         {{"id", "w2"}, {"type", "slide-in-right"}, {"duration", 200}},
         nullptr,
         "anim"}});
  ASSERT_TRUE(harness_->waitForAnswer("anim", std::chrono::seconds(1), 2));
  std::vector<Json> messages;
  for (const auto& answer : harness_->answers("anim")) {
    EXPECT_TRUE(answer.keepCallback());
    messages.push_back(answer.message());
  }
  EXPECT_EQ(messages, (std::vector<Json>{{{"id", "w1"}, {"target", {{"uuid", "v1"}}}},
                                         {{"id", "w2"}, {"target", {{"uuid", "w2"}}}}}));
}

}  // namespace
