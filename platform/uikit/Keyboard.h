#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/TextInput.h"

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
  // A pasted text: one change, also left on the general pasteboard.
  bool paste(const std::string& text);
  // An input method composing `text` as marked text, and committing it (as composed, or as
  // `text`). False when the focus takes no text.
  bool compose(const std::string& text);
  bool commit(const std::optional<std::string>& text);

  // The input mode's primary language ("en-US" until changed).
  TextInputMode inputMode() const { return {primaryLanguage_}; }
  void setPrimaryLanguage(std::string language) { primaryLanguage_ = std::move(language); }

  static Json rectToJson(const cg::Rect& rect);
  // A frame from a keyboard notification's user info; zero when missing.
  static cg::Rect rectFromUserInfo(const Json& userInfo, const char* key);

 private:
  Keyboard() = default;
  void post(const char* name, const cg::Rect& begin, const cg::Rect& end);

  bool visible_ = false;
  std::string primaryLanguage_ = "en-US";
  int generation_ = 0;
};

}  // namespace ui
