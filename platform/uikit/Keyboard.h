#pragma once

#include <string>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/Rect.h"

namespace ui {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey =
    "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey =
    "UIKeyboardAnimationCurveUserInfoKey";

// The simulated on-screen keyboard: it comes up when a text input becomes first responder and
// goes when none is, with the device's notifications (frames in screen coordinates, as
// {"x", "y", "width", "height"} objects, and the animation's duration and curve). The driver
// types through it into the first responder. Main thread.
class Keyboard {
 public:
  static constexpr double kAnimationDuration = 0.25;

  static Keyboard& shared();

  bool isVisible() const { return visible_; }
  // Where the keyboard is (or would be) on screen now.
  cg::Rect frame() const;
  void show();
  // Hides on the next turn of the main loop unless a text input is first responder again.
  void hideUnlessEditing();
  void hide();

  // Typing into the first responder; false when it takes no text.
  bool type(const std::string& text);
  bool deleteBackward(int count = 1);
  bool pressReturn();

  static Json rectToJson(const cg::Rect& rect);
  // A frame from a keyboard notification's user info; zero when missing.
  static cg::Rect rectFromUserInfo(const Json& userInfo, const char* key);

 private:
  Keyboard() = default;
  void post(const char* name, const cg::Rect& begin, const cg::Rect& end);

  bool visible_ = false;
  int generation_ = 0;
};

}  // namespace ui
