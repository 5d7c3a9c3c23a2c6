#pragma once

#include <memory>
#include <vector>

#include "platform/objc/Object.h"

namespace ui {

class Event;
class Touch;

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// Something that can handle events: views, controllers, the application. Touches a responder
// does not handle go to the next responder. One responder of the process is the first responder
// (the one that gets typed text). Main thread.
class Responder : public objc::Object {
 public:
  Responder();
  ~Responder() override;

  virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // Asks the current first responder to resign first; false when it refuses or this responder
  // cannot become first responder.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  // Stops being first responder without asking anyone (endEditing with force).
  virtual void forceResignFirstResponder() { dropFirstResponder(); }
  static std::shared_ptr<Responder> currentFirstResponder();

  // Default: passed to the next responder.
  virtual void touchesBegan(const TouchSet& touches, const Event* event);
  virtual void touchesMoved(const TouchSet& touches, const Event* event);
  virtual void touchesEnded(const TouchSet& touches, const Event* event);
  virtual void touchesCancelled(const TouchSet& touches, const Event* event);

 protected:
  template <class T>
  std::shared_ptr<T> sharedAs() {
    return std::static_pointer_cast<T>(shared_from_this());
  }
  template <class T>
  std::shared_ptr<const T> sharedAs() const {
    return std::static_pointer_cast<const T>(shared_from_this());
  }
  // Makes this responder the first responder without asking anyone: the last step of
  // becomeFirstResponder, for subclasses that ask their own delegates first.
  bool takeFirstResponder();
  void dropFirstResponder();
};

}  // namespace ui
