/*
 * Binds each UIKit class name to its C++ type with ClassBuilder, naming a superclass so the chain
 * matches UIKit's (UIResponder, UIView, UIControl, UIButton and so on); each superclass is
 * registered above the classes that name it. The method lambdas adapt selector calls to C++
 * members, turning enums into long and optional text into plain strings. Application, Device and
 * Screen pass a null factory and instead expose a class method that returns their shared instance.
 * Classes that need constructor arguments get a factory that supplies defaults.
 */
#include "platform/uikit/Registration.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Rect.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/AlertController.h"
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
#include "platform/uikit/Layer.h"
#include "platform/uikit/LocalNotification.h"
#include "platform/uikit/LongPressGestureRecognizer.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PanGestureRecognizer.h"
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
#include "platform/uikit/VisualEffectView.h"
#include "platform/uikit/Window.h"

namespace ui {

void registerClasses() {
  using objc::ClassBuilder;
  // UIResponder names no superclass; UIApplication, UIView and UIViewController all chain up to
  // it.
  ClassBuilder<Responder>("UIResponder").registerClass();
  // URLs arrive as std::string and the badge number as long, so the bridge converts arguments to
  // these types before the member is called.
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
  // Only the alert body and title are reachable by selector; the class names no superclass.
  ClassBuilder<LocalNotification>("UILocalNotification")
      .method("alertBody", [](LocalNotification& self) { return self.alertBody(); })
      .method("alertTitle", [](LocalNotification& self) { return self.alertTitle(); })
      .registerClass();
  // Each string accessor is forwarded unchanged. The orientation and the idiom cross the bridge as
  // long values.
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
                // Any value below 0 or above FaceDown's numeric value returns without a change,
                // e.g. -1 or FaceDown + 1, so only numbers inside that range are cast to
                // DeviceOrientation.
                if (orientation < 0 || orientation > static_cast<long>(DeviceOrientation::FaceDown))
                  return;
                self.setOrientation(static_cast<DeviceOrientation>(orientation));
              })
      .method("userInterfaceIdiom",
              [](Device& self) { return static_cast<long>(self.userInterfaceIdiom()); })
      .registerClass();
  // Only the shared screen and its scale are exposed; layers and images rely on this scale when
  // none is given.
  ClassBuilder<Screen>("UIScreen")
      .factory(nullptr)
      .classMethod("mainScreen", [] { return Screen::mainScreen(); })
      .method("scale", [](Screen& self) { return self.scale(); })
      .registerClass();
  // CALayer names no superclass; the shape and gradient layer classes below name it as theirs.
  ClassBuilder<ca::Layer>("CALayer").registerClass();
  ClassBuilder<ca::ShapeLayer>("CAShapeLayer").superclass("CALayer").registerClass();
  ClassBuilder<ca::GradientLayer>("CAGradientLayer").superclass("CALayer").registerClass();
  // Every view class below chains up through UIView to UIResponder, so these view selectors reach
  // all of them.
  ClassBuilder<View>("UIView")
      .superclass("UIResponder")
      .method("addGestureRecognizer:",
              [](View& self, std::shared_ptr<GestureRecognizer> recognizer) {
                // The selector's name differs from the member's: addGestureRecognizer: forwards to
                // attachGestureRecognizer.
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
  // A label with no text answers an empty string, so a caller through this selector cannot tell
  // unset text from empty text.
  ClassBuilder<Label>("UILabel")
      .superclass("UIView")
      .method("text", [](Label& self) { return self.text().value_or(""); })
      .method("setText:", [](Label& self, std::string text) { self.setText(std::move(text)); })
      .registerClass();
  ClassBuilder<ImageView>("UIImageView").superclass("UIView").registerClass();
  ClassBuilder<Control>("UIControl").superclass("UIView").registerClass();
  // Buttons, text fields, sliders and switches chain through UIControl, not straight to UIView.
  ClassBuilder<Button>("UIButton").superclass("UIControl").registerClass();
  ClassBuilder<TextField>("UITextField").superclass("UIControl").registerClass();
  ClassBuilder<Slider>("UISlider").superclass("UIControl").registerClass();
  ClassBuilder<Switch>("UISwitch").superclass("UIControl").registerClass();
  ClassBuilder<ScrollView>("UIScrollView").superclass("UIView").registerClass();
  // UITextView names UIScrollView as its superclass, as in UIKit.
  ClassBuilder<TextView>("UITextView").superclass("UIScrollView").registerClass();
  // The factory builds the view with a Light blur effect style.
  ClassBuilder<VisualEffectView>("UIVisualEffectView")
      .superclass("UIView")
      .factory([] { return std::make_shared<VisualEffectView>(BlurEffectStyle::Light); })
      .registerClass();
  // The factory passes an empty frame and a new flow layout, because this type is constructed with
  // a layout.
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
  // The name matches the kit class name ProgressView sets in its constructors.
  ClassBuilder<ProgressView>("UIProgressView").superclass("UIView").registerClass();
  ClassBuilder<ActivityIndicatorView>("UIActivityIndicatorView")
      .superclass("UIView")
      .registerClass();
  ClassBuilder<NavigationBar>("UINavigationBar").superclass("UIView").registerClass();
  ClassBuilder<Toolbar>("UIToolbar").superclass("UIView").registerClass();
  // UIViewController chains to UIResponder, and the navigation and alert controllers below name it
  // as theirs.
  ClassBuilder<ViewController>("UIViewController").superclass("UIResponder").registerClass();
  ClassBuilder<NavigationController>("UINavigationController")
      .superclass("UIViewController")
      .registerClass();
  ClassBuilder<AlertController>("UIAlertController").superclass("UIViewController").registerClass();
  // UIGestureRecognizer names no superclass; the five concrete recognisers below name it as
  // theirs.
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
