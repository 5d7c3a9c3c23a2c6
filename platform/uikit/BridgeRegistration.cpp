/*
 * Registers the UIKit classes that pages call, each built by ClassBuilder from a name, an optional
 * superclass and selectors bound to lambdas over the C++ object. Text crosses as objc::String
 * through two helpers, so nil and nullopt stand for each other; styles and states cross as long
 * numbers. The alert view's delegate protocol is declared next to its class, and the pasteboard
 * gets a second concrete class name. registerBridgeClasses registers the whole set in one call.
 */
#include "platform/uikit/Registration.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Rect.h"
#include "platform/objc/Array.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Protocol.h"
#include "platform/objc/Registry.h"
#include "platform/objc/String.h"
#include "platform/uikit/AlertAction.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

// What pages reach through the invocation bridge.

template <>
struct objc::TypeEncoding<cg::Rect> {
  // Objective-C encoding of the rect as a struct of two structs of two doubles each, letting
  // frame, setFrame: and bounds pass cg::Rect through the bridge.
  static constexpr std::string_view value = "{CGRect={CGPoint=dd}{CGSize=dd}}";
};

namespace ui {
namespace {

using objc::ClassBuilder;
using objc::Id;

// Text that may be nil on the device.
std::optional<std::string> optionalText(const Id& object) {
  // Nil and any object that is not a string both give nullopt; a string gives its value.
  if (auto text = std::dynamic_pointer_cast<objc::String>(object)) return text->value();
  return std::nullopt;
}

Id textObject(const std::optional<std::string>& text) {
  // The reverse direction: nullopt becomes nil, so a missing title reads as nil on the page.
  if (!text) return nullptr;
  return std::make_shared<objc::String>(*text);
}

void registerAlertView() {
  // The delegate's methods are declared only as descriptions; each encoding reads v for a void
  // return or B for a bool, @ for an object, : for the selector and q for the button index.
  objc::Protocol delegate("UIAlertViewDelegate");
  delegate.addMethodDescription("alertView:clickedButtonAtIndex:", "v@:@q", false, true)
      .addMethodDescription("alertViewCancel:", "v@:@", false, true)
      .addMethodDescription("willPresentAlertView:", "v@:@", false, true)
      .addMethodDescription("didPresentAlertView:", "v@:@", false, true)
      .addMethodDescription("alertView:willDismissWithButtonIndex:", "v@:@q", false, true)
      .addMethodDescription("alertView:didDismissWithButtonIndex:", "v@:@q", false, true)
      .addMethodDescription("alertViewShouldEnableFirstOtherButton:", "B@:@", false, true);
  // The protocol goes into the shared registry by itself; the UIAlertView class built below does
  // not refer to it.
  objc::Registry::shared().registerProtocol(delegate);

  using Alert = AlertView;
  // Text properties cross through optionalText and textObject, so nil and nullopt map onto each
  // other; button indexes cross as long, and addButtonWithTitle: takes its title as a plain
  // string.
  ClassBuilder<Alert>("UIAlertView")
      .superclass("UIView")
      .method("initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:",
              [](Alert& self, Id title, Id message, Id delegate, Id cancel, Id others) {
                // The five arguments reach the initializer as unconverted objects, nil included.
                return self.initWithTitle(title, message, delegate, cancel, others);
              })
      .method("title", [](Alert& self) { return textObject(self.title()); })
      .method("setTitle:", [](Alert& self, Id title) { self.setTitle(optionalText(title)); })
      .method("message", [](Alert& self) { return textObject(self.message()); })
      .method("setMessage:",
              [](Alert& self, Id message) { self.setMessage(optionalText(message)); })
      .method("delegate", [](Alert& self) { return self.delegate(); })
      .method("setDelegate:", [](Alert& self, Id delegate) { self.setDelegate(delegate); })
      .method("addButtonWithTitle:",
              [](Alert& self, std::string title) { return self.addButtonWithTitle(title); })
      .method("numberOfButtons", [](Alert& self) { return self.numberOfButtons(); })
      .method("cancelButtonIndex", [](Alert& self) { return self.cancelButtonIndex(); })
      .method("buttonTitleAtIndex:",
              [](Alert& self, long index) { return textObject(self.buttonTitleAtIndex(index)); })
      .method("isVisible", [](Alert& self) { return self.isVisible(); })
      .method("show", [](Alert& self) { self.show(); })
      .method("dismissWithClickedButtonIndex:animated:",
              [](Alert& self, long index, bool animated) {
                self.dismissWithClickedButtonIndex(index, animated);
              })
      .registerClass();
}

void registerPasteboard() {
  using Pasteboard = Pasteboard;
  // The shared instance is reached through the generalPasteboard class method; setString: passes
  // nullopt for nil or for an object that is not a string.
  ClassBuilder<Pasteboard>("UIPasteboard")
      .factory(nullptr)
      .classMethod("generalPasteboard", [] { return Pasteboard::generalPasteboard(); })
      .method("string", [](Pasteboard& self) { return textObject(self.string()); })
      .method("setString:", [](Pasteboard& self, Id text) { self.setString(optionalText(text)); })
      .method("hasStrings", [](Pasteboard& self) { return self.hasStrings(); })
      .method("changeCount", [](Pasteboard& self) { return self.changeCount(); })
      .registerClass();
  // A second class name over the same C++ type that adds no methods of its own and names
  // UIPasteboard as its superclass.
  ClassBuilder<Pasteboard>("_UIConcretePasteboard").superclass("UIPasteboard").registerClass();
}

}  // namespace

// Values cross the bridge as objects, bools, longs, strings, rects or callbacks, and enums are
// cast to long on the way out.
void registerBridgeClasses() {
  // applicationState returns the enum's underlying number as a long, so pages compare it against
  // numbers.
  ClassBuilder<ui::Application>("UIApplication")
      .superclass("UIResponder")
      .factory(nullptr)
      .method("keyWindow", [](ui::Application& self) { return self.keyWindow(); })
      .method("openURL:", [](ui::Application& self, std::string url) { return self.openURL(url); })
      .method("isIdleTimerDisabled",
              [](ui::Application& self) { return self.isIdleTimerDisabled(); })
      .method("setIdleTimerDisabled:",
              [](ui::Application& self, bool disabled) { self.setIdleTimerDisabled(disabled); })
      .method("applicationState",
              [](ui::Application& self) { return static_cast<long>(self.applicationState()); })
      .registerClass();
  ClassBuilder<ui::Screen>("UIScreen")
      .factory(nullptr)
      .method("bounds", [](ui::Screen& self) { return self.bounds(); })
      .registerClass();
  // frame and setFrame: pass cg::Rect, which the TypeEncoding specialization above describes.
  ClassBuilder<ui::View>("UIView")
      .superclass("UIResponder")
      .method("frame", [](ui::View& self) { return self.frame(); })
      .method("setFrame:", [](ui::View& self, const cg::Rect& frame) { self.setFrame(frame); })
      .registerClass();
  ClassBuilder<ui::Window>("UIWindow")
      .superclass("UIView")
      .method("rootViewController", [](ui::Window& self) { return self.rootViewController(); })
      .registerClass();
  ClassBuilder<ui::ViewController>("UIViewController")
      .superclass("UIResponder")
      .method("presentViewController:animated:completion:",
              [](ui::ViewController& self, std::shared_ptr<ui::ViewController> controller,
                 bool animated, std::function<void()> completion) {
                // A nil controller is ignored: nothing is presented and the completion is not run.
                if (controller) self.presentViewController(controller, animated, completion);
              })
      .method("dismissViewControllerAnimated:completion:",
              [](ui::ViewController& self, bool animated, std::function<void()> completion) {
                self.dismissViewControllerAnimated(animated, completion);
              })
      .method("presentedViewController",
              [](ui::ViewController& self) { return self.presentedViewController(); })
      .method("title", [](ui::ViewController& self) { return textObject(self.title()); })
      .method("setTitle:",
              [](ui::ViewController& self, Id title) { self.setTitle(optionalText(title)); })
      .registerClass();
  ClassBuilder<ui::AlertAction>("UIAlertAction")
      .factory(nullptr)
      .classMethod("actionWithTitle:style:handler:",
                   [](Id title, long style, std::function<void(Id)> handler) {
                     // Adapts the page's handler, which takes an object, to the C++ handler, which
                     // takes the action by reference; an absent handler leaves body empty.
                     ui::AlertAction::Handler body;
                     if (handler) {
                       body = [handler](ui::AlertAction& action) {
                         // shared_from_this hands the page a shared reference to the same action
                         // object the handler belongs to.
                         handler(action.shared_from_this());
                       };
                     }
                     // 1 means Cancel and 2 Destructive; every other number, such as 0, 3 or a
                     // negative one, gives Default.
                     const auto kind = style == 1   ? ui::AlertActionStyle::Cancel
                                       : style == 2 ? ui::AlertActionStyle::Destructive
                                                    : ui::AlertActionStyle::Default;
                     return ui::AlertAction::actionWithTitle(optionalText(title), kind, body);
                   })
      .method("title", [](ui::AlertAction& self) { return textObject(self.title()); })
      .method("style", [](ui::AlertAction& self) { return static_cast<long>(self.style()); })
      .method("isEnabled", [](ui::AlertAction& self) { return self.isEnabled(); })
      .method("setEnabled:", [](ui::AlertAction& self, bool enabled) { self.setEnabled(enabled); })
      .registerClass();
  ClassBuilder<ui::AlertController>("UIAlertController")
      .superclass("UIViewController")
      .classMethod("alertControllerWithTitle:message:preferredStyle:",
                   [](Id title, Id message, long style) {
                     // Only 0 selects an action sheet; any other style, such as 1 or 7, gives an
                     // alert.
                     return ui::AlertController::alertControllerWithTitle(
                         optionalText(title), optionalText(message),
                         style == 0 ? ui::AlertControllerStyle::ActionSheet
                                    : ui::AlertControllerStyle::Alert);
                   })
      .method("addAction:",
              [](ui::AlertController& self, std::shared_ptr<ui::AlertAction> action) {
                // A nil action is dropped without effect.
                if (action) self.addAction(action);
              })
      .method("actions",
              [](ui::AlertController& self) {
                // Builds a new vector of the action pointers, upcast to objects, on each call and
                // wraps it in an array for the page.
                std::vector<Id> actions(self.actions().begin(), self.actions().end());
                return std::make_shared<objc::Array>(std::move(actions));
              })
      .method("message", [](ui::AlertController& self) { return textObject(self.message()); })
      .registerClass();
  // UIAlertView names UIView, registered earlier in this function, as its superclass.
  registerAlertView();
  registerPasteboard();
}

}  // namespace ui
