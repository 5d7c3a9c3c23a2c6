/*
 * Tests drive the "Invocation" plug-in in-process through a PluginHarness. Each test registers the
 * bridge classes, sends page actions such as invoke, __exec and __newObject with typed arguments,
 * and checks both the JSON answered and the native objects behind it. Objects cross as
 * {"className", "value"}, where the value is a key that later __exec calls pass back, and scalars
 * come back typed "basic". Alerts that page calls show are found as the host controller's
 * presented AlertController, and choosing one of its actions sends answers that the harness
 * collects by callback id.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/AlertController.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "plugins/invocation/PGInvocation.h"
#include "plugins/invocation/Registration.h"
#include "testing/PluginHarness.h"

namespace {

using omvi::testing::PluginHarness;

// Builds the bridge's typed argument {"type", "value"}; the three helpers below fix the type to
// string, number or basic, the last being the form scalar answers take.
Json bridgeTyped(const std::string& type, const Json& value) {
  return Json{{"type", type}, {"value", value}};
}
Json bridgeText(const std::string& value) { return bridgeTyped("string", value); }
Json bridgeNumber(const Json& value) { return bridgeTyped("number", value); }
Json bridgeBasic(const Json& value) { return bridgeTyped("basic", value); }

// Pages reaching UIKit through the bridge.
class BridgeClassesTest : public ::testing::Test {
 protected:
  // Classes are registered before each harness is made, so every test starts with them in place
  // and with a fresh harness.
  void SetUp() override {
    plugins::invocation::registerClasses();
    harness_ = std::make_unique<PluginHarness>();
  }

  // A failed call is reported without stopping the test, and an answer with no text becomes the
  // string "<nothing>", so a comparison against it fails visibly.
  Json answer(const std::string& action, const Json& args) {
    auto result = harness_->execSync("Invocation", action, args);
    EXPECT_TRUE(result.ok()) << result.errorMessage;
    return result.syncText ? Json::parse(*result.syncText) : Json("<nothing>");
  }
  // invoke calls a class method by class name; exec calls a method on an object through the key an
  // earlier answer gave. Missing arguments are sent as an empty array.
  Json invoke(const std::string& cls, const std::string& selector, std::vector<Json> args = {}) {
    return answer("invoke", {cls, selector, Json(std::move(args))});
  }
  Json exec(const Json& key, const std::string& selector, std::vector<Json> args = {}) {
    return answer("__exec", {key, selector, Json(std::move(args))});
  }

  // Pumps the harness until the host controller presents an AlertController, then returns it; the
  // result is null if pumping ends with none presented.
  std::shared_ptr<ui::AlertController> presentedAlert() {
    harness_->pumpUntil([&] {
      return std::dynamic_pointer_cast<ui::AlertController>(
                 harness_->hostController()->presentedViewController()) != nullptr;
    });
    return std::dynamic_pointer_cast<ui::AlertController>(
        harness_->hostController()->presentedViewController());
  }

  std::unique_ptr<PluginHarness> harness_;
};

// The page object "delegate" implements two UIAlertViewDelegate methods, and both are answered on
// the single callback id cbAlert.
TEST_F(BridgeClassesTest, AlertViewTellsAPageDelegateWhichButtonWasChosen) {
  answer("implements", {"delegate",
                        "UIAlertViewDelegate",
                        {"alertView:clickedButtonAtIndex:", "alertView:didDismissWithButtonIndex:"},
                        "cbAlert"});
  Json alert = answer("__newObject", {"UIAlertView"});
  EXPECT_EQ(alert["className"], "UIAlertView");
  exec(alert["value"], "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:",
       {bridgeText("Title"), bridgeText("Body"), bridgeTyped("object", "delegate"),
        bridgeText("Cancel"), bridgeText("OK")});
  // Cancel takes index 0 and OK index 1; an out-of-range index such as 9 answers an empty object
  // rather than a basic value.
  EXPECT_EQ(exec(alert["value"], "numberOfButtons"), bridgeBasic(2));
  EXPECT_EQ(exec(alert["value"], "cancelButtonIndex"), bridgeBasic(0));
  EXPECT_EQ(exec(alert["value"], "buttonTitleAtIndex:", {bridgeNumber(1)}), bridgeBasic("OK"));
  EXPECT_EQ(exec(alert["value"], "buttonTitleAtIndex:", {bridgeNumber(9)}), Json::object());
  // The inherit list runs from the class itself up to NSObject.
  EXPECT_EQ(answer("__inheritList", {"UIAlertView"}),
            (Json{"UIAlertView", "UIView", "UIResponder", "NSObject"}));

  // show presents the alert as an AlertController carrying the same title and message.
  exec(alert["value"], "show");
  auto controller = presentedAlert();
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->title(), "Title");
  EXPECT_EQ(controller->message(), "Body");
  EXPECT_EQ(exec(alert["value"], "isVisible"), bridgeBasic(true));
  // Choosing OK (index 1) fires both delegate methods in order, clicked and then dismissed, so two
  // answers are awaited on cbAlert.
  controller->chooseAction(controller->actionWithTitle("OK"));

  auto done = harness_->waitForAnswer("cbAlert", PluginHarness::kDefaultAdvance, 2);
  ASSERT_TRUE(done);
  auto events = harness_->answers("cbAlert");
  ASSERT_EQ(events.size(), 2u);
  Json clicked = events[0].message();
  EXPECT_EQ(clicked["method"], "alertView:clickedButtonAtIndex:");
  EXPECT_EQ(clicked["arguments"][0]["className"], "UIAlertView");
  // The sender arrives as a stored object and the button index as basic 1.
  EXPECT_EQ(clicked["arguments"][1], bridgeBasic(1));
  EXPECT_EQ(events[1].message()["method"], "alertView:didDismissWithButtonIndex:");
  EXPECT_EQ(exec(alert["value"], "isVisible"), bridgeBasic(false));
}

// Type "@block(@)" turns cbYes into a handler block taking one object; plain "block" turns cbShown
// into the completion block.
TEST_F(BridgeClassesTest, AlertActionHandlersCanBePageBlocks) {
  // The message is passed as typed null, and preferredStyle is the number 1.
  Json controller = invoke("UIAlertController", "alertControllerWithTitle:message:preferredStyle:",
                           {bridgeText("Pick"), bridgeTyped("null", nullptr), bridgeNumber(1)});
  EXPECT_EQ(controller["className"], "UIAlertController");
  Json action = invoke("UIAlertAction", "actionWithTitle:style:handler:",
                       {bridgeText("Yes"), bridgeNumber(0), bridgeTyped("@block(@)", "cbYes")});
  EXPECT_EQ(action["className"], "UIAlertAction");
  exec(controller["value"], "addAction:", {bridgeTyped("object", action["value"])});

  // The presenting controller is reached through the page alone: app, then keyWindow, then
  // rootViewController.
  Json app = invoke("UIApplication", "sharedApplication");
  Json window = exec(app["value"], "keyWindow");
  Json root = exec(window["value"], "rootViewController");
  exec(root["value"], "presentViewController:animated:completion:",
       {bridgeTyped("object", controller["value"]), bridgeTyped("boolean", false),
        bridgeTyped("block", "cbShown")});
  // The completion is awaited before the alert is looked up, so presentation has finished.
  ASSERT_TRUE(harness_->waitForAnswer("cbShown"));
  auto alert = presentedAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Pick");
  alert->chooseAction(alert->actionWithTitle("Yes"));
  auto chosen = harness_->waitForAnswer("cbYes");
  ASSERT_TRUE(chosen);
  // The block's message is its argument list: the chosen action as a stored object, whose title
  // can still be read through exec.
  Json values = chosen->message();
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0]["className"], "UIAlertAction");
  EXPECT_EQ(exec(values[0]["value"], "title"), bridgeBasic("Yes"));
}

// The bridge answers the public class name, while the native object behind the key reports its
// concrete class.
TEST_F(BridgeClassesTest, PasteboardKeepsCopiedTextUnderItsPublicName) {
  Json board = invoke("UIPasteboard", "generalPasteboard");
  EXPECT_EQ(board["className"], "UIPasteboard");
  EXPECT_EQ(harness_->plugin<PGInvocation>("Invocation")->objectForKey(board["value"])->className(),
            "_UIConcretePasteboard");
  // The board starts empty, so one setString: brings changeCount to 1. The text is visible through
  // the native general pasteboard, and setting null clears it, so string answers an empty object.
  EXPECT_EQ(exec(board["value"], "hasStrings"), bridgeBasic(false));
  exec(board["value"], "setString:", {bridgeText("copied")});
  EXPECT_EQ(exec(board["value"], "string"), bridgeBasic("copied"));
  EXPECT_EQ(ui::Pasteboard::generalPasteboard()->string(), "copied");
  EXPECT_EQ(exec(board["value"], "changeCount"), bridgeBasic(1));
  exec(board["value"], "setString:", {bridgeTyped("null", nullptr)});
  EXPECT_EQ(exec(board["value"], "string"), Json::object());
}

TEST_F(BridgeClassesTest, ScreenAndViewGeometryCrossAsStructures) {
  Json screen = invoke("UIScreen", "mainScreen");
  // bounds answers a "struct" whose value is handed back unchanged as a struct argument to
  // setFrame:.
  Json bounds = exec(screen["value"], "bounds");
  EXPECT_EQ(bounds["type"], "struct");
  Json view = answer("__newObject", {"UIView"});
  exec(view["value"], "setFrame:", {bridgeTyped("struct", bounds["value"])});
  exec(view["value"], "setAlpha:", {bridgeNumber(0.5)});
  EXPECT_EQ(exec(view["value"], "alpha"), bridgeBasic(0.5));
  auto native = harness_->plugin<PGInvocation>("Invocation")->objectForKey(view["value"]);
  auto* uiView = dynamic_cast<ui::View*>(native.get());
  ASSERT_TRUE(uiView);
  // A width above zero only shows that the screen's bounds reached the view; the exact size is the
  // harness screen's.
  EXPECT_GT(uiView->frame().size.width, 0);
  // A CGRect argument is an object with x, y, w and h, giving the rectangle (10, 20, 30, 40).
  exec(view["value"],
       "setFrame:", {bridgeTyped("CGRect", {{"x", 10}, {"y", 20}, {"w", 30}, {"h", 40}})});
  EXPECT_EQ(uiView->frame(), cg::Rect::make(10, 20, 30, 40));
}

TEST_F(BridgeClassesTest, DeviceAndApplicationAnswerPages) {
  Json device = invoke("UIDevice", "currentDevice");
  EXPECT_EQ(device["className"], "UIDevice");
  // Attributes are read with __omviGetAttribute and set with __omviSetAttribute, whose values come
  // in a list; "15.0" is the harness device's version.
  EXPECT_EQ(answer("__omviGetAttribute", {device["value"], "systemVersion"}), bridgeBasic("15.0"));
  Json app = invoke("UIApplication", "sharedApplication");
  answer("__omviSetAttribute", {app["value"], "applicationIconBadgeNumber", {bridgeNumber(7)}});
  EXPECT_EQ(answer("__omviGetAttribute", {app["value"], "applicationIconBadgeNumber"}),
            bridgeBasic(7));
  EXPECT_EQ(exec(app["value"], "canOpenURL:", {bridgeText("https://example.com")}),
            bridgeBasic(true));
}

}  // namespace
