#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Point.h"
#include "platform/objc/Object.h"
#include "platform/uikit/GestureRecognizerDelegate.h"
#include "platform/uikit/Responder.h"

namespace ui {

class Event;
class EventDispatcher;
class View;

enum class GestureRecognizerState {
  Possible = 0,
  Began = 1,
  Changed = 2,
  Ended = 3,
  Cancelled = 4,
  Failed = 5,
  Recognized = Ended,
};

// Turns touches on a view (and the views inside it) into a gesture. A discrete recogniser goes
// from possible to recognised or failed; a continuous one to began, changed..., ended or
// cancelled. Recognising one gesture fails the others on the same touches unless they may run
// simultaneously; one that must wait for another to fail waits. Actions run on every change
// but failure. Main thread.
class GestureRecognizer : public objc::Object {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer();
  explicit GestureRecognizer(Action action);
  ~GestureRecognizer() override;

  // Returns a token for removeTarget.
  int addTarget(Action action);
  void removeTarget(int token);

  GestureRecognizerState state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  // Disabling a recogniser that is running cancels it.
  void setEnabled(bool enabled);
  std::shared_ptr<View> view() const;
  View* rawView() const { return view_; }

  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool value) { cancelsTouchesInView_ = value; }
  bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
  void setDelaysTouchesBegan(bool value) { delaysTouchesBegan_ = value; }
  bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
  void setDelaysTouchesEnded(bool value) { delaysTouchesEnded_ = value; }

  // This recogniser recognises only after `other` has failed.
  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

  // The centroid of the touches, in `view`'s coordinates (nullptr: the window's); after the
  // touches lifted, where they were last.
  cg::Point locationInView(const View* view) const;
  std::size_t numberOfTouches() const { return touches_.size(); }
  cg::Point locationOfTouch(std::size_t index, const View* view) const;

  const char* kitClassName() const { return kitClassName_; }

  // For the event dispatcher.
  bool isTracking(const Touch* touch) const;
  bool isWaitingToRecognize() const { return pendingState_.has_value(); }
  bool isUndecided() const { return state_ == GestureRecognizerState::Possible; }
  bool hasRecognized() const {
    return state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed ||
           state_ == GestureRecognizerState::Ended;
  }

 protected:
  // What subclasses see; the base keeps the touch list.
  virtual void touchesBegan(const TouchSet& touches, const Event& event);
  virtual void touchesMoved(const TouchSet& touches, const Event& event);
  virtual void touchesEnded(const TouchSet& touches, const Event& event);
  virtual void touchesCancelled(const TouchSet& touches, const Event& event);
  // Back to possible after a gesture ends or fails.
  virtual void reset() {}
  // Moves the state machine; moving out of possible goes through the dispatcher's arbitration.
  void setState(GestureRecognizerState state);
  const std::vector<std::shared_ptr<Touch>>& touches() const { return touches_; }
  void setKitClassName(const char* name) { kitClassName_ = name; }
  // Seconds on the process clock.
  static double now();

 private:
  friend class EventDispatcher;
  friend class View;

  void sendActions();
  // The state change itself, after arbitration.
  void commitState(GestureRecognizerState state);
  void receiveBegan(const TouchSet& touches, const Event& event);
  void receiveMoved(const TouchSet& touches, const Event& event);
  void receiveEnded(const TouchSet& touches, const Event& event);
  void receiveCancelled(const TouchSet& touches, const Event& event);
  void resetToPossible();
  void viewDidDetach();

  struct Target {
    int token;
    Action action;
  };

  GestureRecognizerState state_ = GestureRecognizerState::Possible;
  std::optional<GestureRecognizerState> pendingState_;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool delaysTouchesBegan_ = false;
  bool delaysTouchesEnded_ = true;
  std::vector<Target> targets_;
  int nextToken_ = 1;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
  std::vector<std::shared_ptr<Touch>> touches_;
  cg::Point lastWindowLocation_;
  std::vector<cg::Point> lastWindowLocations_;
  const char* kitClassName_ = "UIGestureRecognizer";
  // The view owns this recogniser and clears the pointer when it lets go or dies.
  View* view_ = nullptr;
};

}  // namespace ui
