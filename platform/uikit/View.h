#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/OnceFunction.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/TraitCollection.h"
#include "platform/uikit/ViewTypes.h"

namespace ui {

class Event;
class GestureRecognizer;
class ViewController;
class Window;

// A rectangle of the interface: geometry and appearance (kept in its layer), subviews, layout,
// hit testing and touches, gesture recognisers. A view holds its subviews strongly and knows its
// superview weakly; a controller owns its view. Main thread.
class View : public Responder, public ca::LayerDelegate {
 public:
  explicit View(const cg::Rect& frame = {});
  // For views backed by a special layer (shape, gradient).
  View(const cg::Rect& frame, std::shared_ptr<ca::Layer> layer);
  ~View() override;

  const std::shared_ptr<ca::Layer>& layer() const { return layer_; }
  // The name of the framework class this view is (or derives from), such as "UIButton".
  const char* kitClassName() const { return kitClassName_; }

  // Geometry: the frame is in the superview's coordinates, the bounds in the view's own; the
  // center is the layer's position. Under a transform the frame is the bounding box.
  cg::Rect frame() const { return layer_->frame(); }
  void setFrame(const cg::Rect& frame);
  cg::Rect bounds() const { return layer_->bounds(); }
  void setBounds(const cg::Rect& bounds);
  cg::Point center() const { return layer_->position(); }
  void setCenter(const cg::Point& center);
  cg::AffineTransform transform() const { return layer_->affineTransform(); }
  void setTransform(const cg::AffineTransform& transform);

  // Appearance.
  double alpha() const { return layer_->opacity(); }
  void setAlpha(double alpha);
  bool isHidden() const { return layer_->isHidden(); }
  virtual void setHidden(bool hidden);
  std::optional<Color> backgroundColor() const { return layer_->backgroundColor(); }
  virtual void setBackgroundColor(std::optional<Color> color);
  bool clipsToBounds() const { return layer_->masksToBounds(); }
  void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
  bool isOpaque() const { return layer_->isOpaque(); }
  void setOpaque(bool opaque) { layer_->setOpaque(opaque); }
  // Inherited from the superview when not set; the system blue at the top.
  Color tintColor() const;
  void setTintColor(std::optional<Color> color);
  virtual void tintColorDidChange() {}
  ViewContentMode contentMode() const { return contentMode_; }
  virtual void setContentMode(ViewContentMode mode);

  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
  ViewAutoresizing autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(ViewAutoresizing mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }

  const std::optional<std::string>& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::optional<std::string> label) {
    accessibilityLabel_ = std::move(label);
  }
  const std::optional<std::string>& accessibilityIdentifier() const {
    return accessibilityIdentifier_;
  }
  void setAccessibilityIdentifier(std::optional<std::string> identifier) {
    accessibilityIdentifier_ = std::move(identifier);
  }
  bool isAccessibilityElement() const { return accessibilityElement_; }
  void setIsAccessibilityElement(bool value) { accessibilityElement_ = value; }

  // Hierarchy.
  std::shared_ptr<View> superview() const;
  View* rawSuperview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  // The window at the root of this view's tree, or nullptr.
  std::shared_ptr<Window> window() const;
  Window* rawWindow() const;
  // Adding a view that has another superview moves it; adding a subview again brings it to
  // the front.
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
  void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
  void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  void exchangeSubviewAtIndex(std::size_t index1, std::size_t index2);
  void removeFromSuperview();
  bool isDescendantOfView(const View* view) const;
  // This view or the first descendant (depth first) with the tag.
  std::shared_ptr<View> viewWithTag(long tag);

  // Hooks of hierarchy changes, in the device's order: willMoveToSuperview, willMoveToWindow,
  // (the move), didMoveToWindow, didMoveToSuperview, then the superview's didAddSubview.
  virtual void didAddSubview(View* subview) { (void)subview; }
  virtual void willRemoveSubview(View* subview) { (void)subview; }
  virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* newWindow) { (void)newWindow; }
  virtual void didMoveToWindow() {}

  // Layout: setNeedsLayout marks the view and schedules a layout pass on the main loop;
  // layoutIfNeeded lays out at once, from the topmost ancestor that needs it down.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  virtual void layoutSubviews();
  virtual cg::Size sizeThatFits(const cg::Size& size) const;
  void sizeToFit();
  // The part of the view not covered by the device's unsafe areas and by the bars of the
  // controllers around it.
  EdgeInsets safeAreaInsets() const;
  // The screen's traits, with the interface style of the nearest view that overrides it.
  TraitCollection traitCollection() const;
  UserInterfaceStyle overrideUserInterfaceStyle() const { return overrideStyle_; }
  void setOverrideUserInterfaceStyle(UserInterfaceStyle style);
  virtual void traitCollectionDidChange(const TraitCollection& previous) { (void)previous; }

  // Draws the view and its subviews into the current graphics context, the bounds mapped onto
  // `rect`; after pending layout when asked. False without a current context.
  bool drawViewHierarchyInRect(const cg::Rect& rect, bool afterScreenUpdates);
  // Custom drawing into the current graphics context, clipped to the bounds.
  virtual void drawRect(const cg::Rect& rect) { (void)rect; }
  virtual void setNeedsDisplay() { layer_->setNeedsDisplay(); }

  // Hit testing; `point` in this view's coordinates. Hidden, nearly transparent (alpha below
  // 0.01) and non-interactive views, and points outside, give nullptr.
  virtual std::shared_ptr<View> hitTest(const cg::Point& point, const Event* event);
  virtual bool pointInside(const cg::Point& point, const Event* event) const;

  // Conversion between views; nullptr stands for the window (screen coordinates for a view
  // outside any window).
  cg::Point convertPointToView(const cg::Point& point, const View* view) const;
  cg::Point convertPointFromView(const cg::Point& point, const View* view) const;
  cg::Rect convertRectToView(const cg::Rect& rect, const View* view) const;
  cg::Rect convertRectFromView(const cg::Rect& rect, const View* view) const;

  // Gesture recognisers. addGestureRecognizer goes through the object registry's current
  // implementation of -[UIView addGestureRecognizer:], so code may exchange it process-wide.
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
    return gestureRecognizers_;
  }
  // Asked before a recogniser attached to this view or an ancestor begins.
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    (void)recognizer;
    return true;
  }
  // Whether a touch on this view keeps `recognizer`, attached to an ancestor, from beginning
  // (controls keep their own taps).
  virtual bool blocksGestureRecognizerOfAncestor(const GestureRecognizer& recognizer) const {
    (void)recognizer;
    return false;
  }
  // The original addGestureRecognizer: attaches the recogniser.
  void attachGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);

  // Resigns the first responder inside this view's tree; `force` ignores a refusal.
  bool endEditing(bool force);

  // The controller whose root view this is, or nullptr.
  ViewController* viewController() const { return viewController_; }

  std::shared_ptr<Responder> nextResponder() const override;

  // Block animations: model values change at once, the presentation moves by curve or spring;
  // completions run at the end (finished false when removed first or taken over by a block that
  // begins from the current state). Without any animated change: on the next turn of the loop.
  using Animations = std::function<void()>;
  using Completion = ns::OnceFunction<void(bool finished)>;
  static void animateWithDuration(double duration, Animations animations,
                                  Completion completion = nullptr);
  static void animateWithDuration(double duration, double delay, ViewAnimationOptions options,
                                  Animations animations, Completion completion = nullptr);
  static void animateWithDuration(double duration, double delay, double dampingRatio,
                                  double initialVelocity, ViewAnimationOptions options,
                                  Animations animations, Completion completion = nullptr);
  static void transitionWithView(const std::shared_ptr<View>& view, double duration,
                                 ViewAnimationOptions options, Animations animations,
                                 Completion completion = nullptr);
  // Replaces `fromView` by `toView` in its superview (or hides one and shows the other with
  // kViewAnimationOptionShowHideTransitionViews).
  static void transitionFromView(const std::shared_ptr<View>& fromView,
                                 const std::shared_ptr<View>& toView, double duration,
                                 ViewAnimationOptions options, Completion completion = nullptr);
  static void performWithoutAnimation(const Animations& actions);
  static bool areAnimationsEnabled();
  static void setAnimationsEnabled(bool enabled);
  // The old begin/commit form.
  static void beginAnimations();
  static void setAnimationDuration(double duration);
  static void setAnimationDelay(double delay);
  static void commitAnimations();

  // ca::LayerDelegate
  void drawLayer(ca::Layer& layer, cg::Context& context) override;
  void layoutSublayersOfLayer(ca::Layer& layer) override;
  std::shared_ptr<ca::Animation> actionForLayer(ca::Layer& layer, const std::string& key) override;

 protected:
  void setKitClassName(const char* name) { kitClassName_ = name; }
  // Called when the bounds' size changed, after autoresizing the subviews.
  virtual void boundsSizeDidChange(const cg::Size& oldSize) { (void)oldSize; }

 private:
  friend class Application;
  friend class ViewController;
  friend class Window;

  void init(const cg::Rect& frame);
  void insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index);
  void placeLayerOf(const View* view);
  void detachFromSuperview();
  void sizeChanged(const cg::Size& oldSize);
  void resizeWithOldSuperviewSize(const cg::Size& oldSize);
  void layoutBelow();
  void notifyWillMoveToWindow(Window* window);
  void notifyDidMoveToWindow(Window* oldWindow, Window* newWindow);
  // Views and controllers below, for trait changes and rotation.
  void traitsDidChange(const TraitCollection& previous);

  std::shared_ptr<ca::Layer> layer_;
  const char* kitClassName_ = "UIView";
  // The superview owns this view; it clears the pointer when it lets go or dies.
  View* superview_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
  // The controller owns this view and clears the pointer when it lets go or dies.
  ViewController* viewController_ = nullptr;
  std::optional<Color> tintColor_;
  ViewContentMode contentMode_ = ViewContentMode::ScaleToFill;
  long tag_ = 0;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  bool exclusiveTouch_ = false;
  ViewAutoresizing autoresizingMask_ = kViewAutoresizingNone;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = false;
  std::optional<std::string> accessibilityLabel_;
  std::optional<std::string> accessibilityIdentifier_;
  bool accessibilityElement_ = false;
  UserInterfaceStyle overrideStyle_ = UserInterfaceStyle::Unspecified;
};

}  // namespace ui
