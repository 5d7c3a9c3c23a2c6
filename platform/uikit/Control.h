/*
 * Declares the control-event and control-state bit masks, the content alignment enums, and
 * Control, a view that turns touches into actions registered against event masks. Events and
 * states are plain unsigned bit sets combined with `|`, so one target can listen for several
 * events and one state can be, for example, highlighted and selected at once. Each target is kept
 * as a token, an action and an event mask in a list on the control. Subclasses follow a touch
 * through the four tracking hooks and react to enabled, selected and highlighted changes through
 * stateDidChange.
 */
#pragma once

#include <functional>
#include <vector>

#include "platform/uikit/View.h"

namespace ui {

// Only a forward declaration, because the tracking hooks take a Touch by reference and never need
// its layout here.
class Touch;

using ControlEvents = unsigned;
// Touch events take bits 0 to 8, so that kControlEventAllTouchEvents (0xFFF, bits 0 to 11) covers
// each of them.
inline constexpr ControlEvents kControlEventTouchDown = 1u << 0;
inline constexpr ControlEvents kControlEventTouchDownRepeat = 1u << 1;
inline constexpr ControlEvents kControlEventTouchDragInside = 1u << 2;
inline constexpr ControlEvents kControlEventTouchDragOutside = 1u << 3;
inline constexpr ControlEvents kControlEventTouchDragEnter = 1u << 4;
inline constexpr ControlEvents kControlEventTouchDragExit = 1u << 5;
inline constexpr ControlEvents kControlEventTouchUpInside = 1u << 6;
inline constexpr ControlEvents kControlEventTouchUpOutside = 1u << 7;
inline constexpr ControlEvents kControlEventTouchCancel = 1u << 8;
// Value changed (bit 12) and primary action (bit 13) lie above the 0xFFF touch mask, so removing
// all touch events leaves them registered.
inline constexpr ControlEvents kControlEventValueChanged = 1u << 12;
inline constexpr ControlEvents kControlEventPrimaryActionTriggered = 1u << 13;
// Editing events take bits 16 to 19, which is exactly the 0x000F0000 mask below.
inline constexpr ControlEvents kControlEventEditingDidBegin = 1u << 16;
inline constexpr ControlEvents kControlEventEditingChanged = 1u << 17;
inline constexpr ControlEvents kControlEventEditingDidEnd = 1u << 18;
inline constexpr ControlEvents kControlEventEditingDidEndOnExit = 1u << 19;
inline constexpr ControlEvents kControlEventAllTouchEvents = 0x00000FFF;
inline constexpr ControlEvents kControlEventAllEditingEvents = 0x000F0000;
// Every one of the 32 bits is set, so this mask matches any event, including bits no named event
// uses.
inline constexpr ControlEvents kControlEventAllEvents = 0xFFFFFFFF;

using ControlState = unsigned;
// Normal is no bits at all, not a flag of its own. Highlighted and selected together are 1 | 4 =
// 5.
inline constexpr ControlState kControlStateNormal = 0;
inline constexpr ControlState kControlStateHighlighted = 1u << 0;
inline constexpr ControlState kControlStateDisabled = 1u << 1;
inline constexpr ControlState kControlStateSelected = 1u << 2;

// Center is 0 in both enums and is also each control's default alignment.
enum class ControlContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ControlContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

// A view that turns touches into actions for control events (touch down, touch up inside, value
// changed, editing...), with enabled, selected and highlighted states. A disabled control lets
// touches through. Controls keep their own taps from the tap recognisers of the views around
// them, as the device does. Main thread.
class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;

  // An empty default frame lets a control be made first and placed later.
  explicit Control(const cg::Rect& frame = {});

  // Returns a token for removeTarget.
  int addTarget(Action action, ControlEvents events);
  // Takes the token that addTarget returned.
  void removeTarget(int token);
  // Takes a mask, so one call can clear several events at once, for example
  // kControlEventAllEditingEvents.
  void removeTargetsForControlEvents(ControlEvents events);
  ControlEvents allControlEvents() const;
  void sendActionsForControlEvents(ControlEvents events);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  ControlState state() const;
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }

  ControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ControlContentHorizontalAlignment a);
  ControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ControlContentVerticalAlignment a);

  // Tracking hooks for subclasses.
  virtual bool beginTrackingWithTouch(const Touch& touch, const Event* event);
  virtual bool continueTrackingWithTouch(const Touch& touch, const Event* event);
  virtual void endTrackingWithTouch(const Touch& touch, const Event* event);
  virtual void cancelTrackingWithEvent(const Event* event);

  std::shared_ptr<View> hitTest(const cg::Point& point, const Event* event) override;
  bool blocksGestureRecognizerOfAncestor(const GestureRecognizer& recognizer) const override;

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;

 protected:
  // The state changed (enabled, selected, highlighted).
  virtual void stateDidChange() {}
  // Whether a touch at `point` (own coordinates) counts as inside while tracking.
  bool isInsideForTracking(const cg::Point& point) const;

 private:
  // One registration: the action runs for any event whose bit is in `events`, and `token`
  // identifies it for removeTarget.
  struct Target {
    int token;
    Action action;
    ControlEvents events;
  };
  std::vector<Target> targets_;
  // Counter behind the tokens that addTarget returns. It starts at 1.
  int nextToken_ = 1;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  // These two flags are read through isTracking and isTouchInside and have no public setters.
  bool tracking_ = false;
  bool touchInside_ = false;
  ControlContentHorizontalAlignment hAlign_ = ControlContentHorizontalAlignment::Center;
  ControlContentVerticalAlignment vAlign_ = ControlContentVerticalAlignment::Center;
};

}  // namespace ui
