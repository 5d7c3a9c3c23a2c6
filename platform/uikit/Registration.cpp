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
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/AlertAction.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/CollectionViewFlowLayout.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/DropShadowView.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/GradientLayer.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LocalNotification.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/LongPressGestureRecognizer.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/PickerView.h"
#include "platform/uikit/PinchGestureRecognizer.h"
#include "platform/uikit/ProgressView.h"
#include "platform/uikit/RotationGestureRecognizer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ShapeLayer.h"
#include "platform/uikit/Slider.h"
#include "platform/uikit/Switch.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/Toolbar.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace ui {

void registerClasses() {
  using objc::ClassBuilder;
  ClassBuilder<Responder>("UIResponder").registerClass();
  ClassBuilder<Application>("UIApplication")
      .superclass("UIResponder")
      .factory(nullptr)
      .classMethod("sharedApplication", [] { return Application::sharedApplication(); })
      .method("canOpenURL:",
              [](Application& self, std::string url) { return self.canOpenURL(url); })
      .method("applicationIconBadgeNumber",
              [](Application& self) { return self.applicationIconBadgeNumber(); })
      .method("setApplicationIconBadgeNumber:",
              [](Application& self, long n) { self.setApplicationIconBadgeNumber(n); })
      .registerClass();
  ClassBuilder<LocalNotification>("UILocalNotification")
      .method("alertBody", [](LocalNotification& self) { return self.alertBody(); })
      .method("alertTitle", [](LocalNotification& self) { return self.alertTitle(); })
      .registerClass();
  ClassBuilder<Device>("UIDevice")
      .factory(nullptr)
      .classMethod("currentDevice", [] { return Device::currentDevice(); })
      .method("systemVersion", [](Device& self) { return self.systemVersion(); })
      .method("systemName", [](Device& self) { return self.systemName(); })
      .method("model", [](Device& self) { return self.model(); })
      .method("name", [](Device& self) { return self.name(); })
      // The one-argument orientation setter the editors force their orientation through; it
      // turns the device as a user would.
      .method("setOrientation:",
              [](Device& self, long orientation) {
                if (orientation < 0 || orientation > static_cast<long>(DeviceOrientation::FaceDown)) return;
                self.setOrientation(static_cast<DeviceOrientation>(orientation));
              })
      .method("userInterfaceIdiom",
              [](Device& self) { return static_cast<long>(self.userInterfaceIdiom()); })
      .registerClass();
  ClassBuilder<Screen>("UIScreen")
      .factory(nullptr)
      .classMethod("mainScreen", [] { return Screen::mainScreen(); })
      .method("scale", [](Screen& self) { return self.scale(); })
      .registerClass();
  ClassBuilder<ca::Layer>("CALayer").registerClass();
  ClassBuilder<ca::ShapeLayer>("CAShapeLayer").superclass("CALayer").registerClass();
  ClassBuilder<ca::GradientLayer>("CAGradientLayer").superclass("CALayer").registerClass();
  ClassBuilder<View>("UIView")
      .superclass("UIResponder")
      .method("addGestureRecognizer:",
              [](View& self, std::shared_ptr<GestureRecognizer> recognizer) {
                self.attachGestureRecognizer(recognizer);
              })
      .method("removeGestureRecognizer:",
              [](View& self, std::shared_ptr<GestureRecognizer> recognizer) {
                self.removeGestureRecognizer(recognizer);
              })
      .method("removeFromSuperview", [](View& self) { self.removeFromSuperview(); })
      .method("setNeedsLayout", [](View& self) { self.setNeedsLayout(); })
      .method("layoutIfNeeded", [](View& self) { self.layoutIfNeeded(); })
      .method("isHidden", [](View& self) { return self.isHidden(); })
      .method("setHidden:", [](View& self, bool hidden) { self.setHidden(hidden); })
      .method("alpha", [](View& self) { return self.alpha(); })
      .method("setAlpha:", [](View& self, double alpha) { self.setAlpha(alpha); })
      .method("tag", [](View& self) { return self.tag(); })
      .method("setTag:", [](View& self, long tag) { self.setTag(tag); })
      .registerClass();
  ClassBuilder<Window>("UIWindow").superclass("UIView").registerClass();
  ClassBuilder<DropShadowView>("UIDropShadowView").superclass("UIView").registerClass();
  ClassBuilder<Label>("UILabel").superclass("UIView").registerClass();
  ClassBuilder<ImageView>("UIImageView").superclass("UIView").registerClass();
  ClassBuilder<Control>("UIControl").superclass("UIView").registerClass();
  ClassBuilder<Button>("UIButton").superclass("UIControl").registerClass();
  ClassBuilder<TextField>("UITextField").superclass("UIControl").registerClass();
  ClassBuilder<Slider>("UISlider").superclass("UIControl").registerClass();
  ClassBuilder<Switch>("UISwitch").superclass("UIControl").registerClass();
  ClassBuilder<ScrollView>("UIScrollView").superclass("UIView").registerClass();
  ClassBuilder<TextView>("UITextView").superclass("UIScrollView").registerClass();
  ClassBuilder<CollectionView>("UICollectionView")
      .superclass("UIScrollView")
      .factory([] {
        return std::make_shared<CollectionView>(cg::Rect{},
                                                std::make_shared<CollectionViewFlowLayout>());
      })
      .registerClass();
  ClassBuilder<CollectionViewCell>("UICollectionViewCell").superclass("UIView").registerClass();
  ClassBuilder<TableView>("UITableView").superclass("UIScrollView").registerClass();
  ClassBuilder<TableViewCell>("UITableViewCell").superclass("UIView").registerClass();
  ClassBuilder<PickerView>("UIPickerView").superclass("UIView").registerClass();
  ClassBuilder<ProgressView>("UIProgressView").superclass("UIView").registerClass();
  ClassBuilder<ActivityIndicatorView>("UIActivityIndicatorView")
      .superclass("UIView")
      .registerClass();
  ClassBuilder<NavigationBar>("UINavigationBar").superclass("UIView").registerClass();
  ClassBuilder<Toolbar>("UIToolbar").superclass("UIView").registerClass();
  ClassBuilder<ViewController>("UIViewController").superclass("UIResponder").registerClass();
  ClassBuilder<NavigationController>("UINavigationController")
      .superclass("UIViewController")
      .registerClass();
  ClassBuilder<AlertController>("UIAlertController").superclass("UIViewController").registerClass();
  ClassBuilder<GestureRecognizer>("UIGestureRecognizer").registerClass();
  ClassBuilder<TapGestureRecognizer>("UITapGestureRecognizer")
      .superclass("UIGestureRecognizer")
      .registerClass();
  ClassBuilder<LongPressGestureRecognizer>("UILongPressGestureRecognizer")
      .superclass("UIGestureRecognizer")
      .registerClass();
  ClassBuilder<PanGestureRecognizer>("UIPanGestureRecognizer")
      .superclass("UIGestureRecognizer")
      .registerClass();
  ClassBuilder<PinchGestureRecognizer>("UIPinchGestureRecognizer")
      .superclass("UIGestureRecognizer")
      .registerClass();
  ClassBuilder<RotationGestureRecognizer>("UIRotationGestureRecognizer")
      .superclass("UIGestureRecognizer")
      .registerClass();
}

}  // namespace ui

// What pages reach through the invocation bridge.

template <>
struct objc::TypeEncoding<cg::Rect> {
  static constexpr std::string_view value = "{CGRect={CGPoint=dd}{CGSize=dd}}";
};

namespace ui {
namespace {

using objc::ClassBuilder;
using objc::Id;

// Text that may be nil on the device.
std::optional<std::string> optionalText(const Id& object) {
  if (auto text = std::dynamic_pointer_cast<objc::String>(object)) return text->value();
  return std::nullopt;
}

Id textObject(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return std::make_shared<objc::String>(*text);
}

void registerAlertView() {
  objc::Protocol delegate("UIAlertViewDelegate");
  delegate.addMethodDescription("alertView:clickedButtonAtIndex:", "v@:@q", false, true)
      .addMethodDescription("alertViewCancel:", "v@:@", false, true)
      .addMethodDescription("willPresentAlertView:", "v@:@", false, true)
      .addMethodDescription("didPresentAlertView:", "v@:@", false, true)
      .addMethodDescription("alertView:willDismissWithButtonIndex:", "v@:@q", false, true)
      .addMethodDescription("alertView:didDismissWithButtonIndex:", "v@:@q", false, true)
      .addMethodDescription("alertViewShouldEnableFirstOtherButton:", "B@:@", false, true);
  objc::Registry::shared().registerProtocol(delegate);

  using Alert = AlertView;
  ClassBuilder<Alert>("UIAlertView")
      .superclass("UIView")
      .method("initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:",
              [](Alert& self, Id title, Id message, Id delegate, Id cancel, Id others) {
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
  ClassBuilder<Pasteboard>("UIPasteboard")
      .factory(nullptr)
      .classMethod("generalPasteboard", [] { return Pasteboard::generalPasteboard(); })
      .method("string", [](Pasteboard& self) { return textObject(self.string()); })
      .method("setString:", [](Pasteboard& self, Id text) { self.setString(optionalText(text)); })
      .method("hasStrings", [](Pasteboard& self) { return self.hasStrings(); })
      .method("changeCount", [](Pasteboard& self) { return self.changeCount(); })
      .registerClass();
  ClassBuilder<Pasteboard>("_UIConcretePasteboard").superclass("UIPasteboard").registerClass();
}

}  // namespace

void registerBridgeClasses() {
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
                     ui::AlertAction::Handler body;
                     if (handler) {
                       body = [handler](ui::AlertAction& action) {
                         handler(action.shared_from_this());
                       };
                     }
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
                     return ui::AlertController::alertControllerWithTitle(
                         optionalText(title), optionalText(message),
                         style == 0 ? ui::AlertControllerStyle::ActionSheet
                                    : ui::AlertControllerStyle::Alert);
                   })
      .method("addAction:",
              [](ui::AlertController& self, std::shared_ptr<ui::AlertAction> action) {
                if (action) self.addAction(action);
              })
      .method("actions",
              [](ui::AlertController& self) {
                std::vector<Id> actions(self.actions().begin(), self.actions().end());
                return std::make_shared<objc::Array>(std::move(actions));
              })
      .method("message", [](ui::AlertController& self) { return textObject(self.message()); })
      .registerClass();
  registerAlertView();
  registerPasteboard();
}

}  // namespace ui
