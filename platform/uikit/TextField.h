/*
 * Declares the single-line text field, its border styles and the names of the notifications it
 * posts with itself as the object. The field gets text from the keyboard through the TextInput
 * methods and routes each change through its delegate, which it holds weakly. Editing starts when
 * the field becomes first responder and stops when it resigns it.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/TextFieldDelegate.h"
#include "platform/uikit/TextInput.h"

namespace ui {

// setBorderStyle handles Line and Bezel the same way; any style but None adds 7 points of
// horizontal padding.
enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };

inline constexpr const char* kTextFieldTextDidBeginEditingNotification =
    "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification =
    "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification =
    "UITextFieldTextDidEndEditingNotification";

// One line of editable text. Becoming first responder (a tap, or code) asks the delegate, brings
// up the keyboard and begins editing; each typed key asks the delegate whether the change may
// happen before it is made. Setting the text from code asks nobody. Main thread.
class TextField : public Control, public TextInput {
 public:
  explicit TextField(const cg::Rect& frame = {});

  const std::string& text() const { return text_; }
  // Replaces the text and redraws without asking the delegate, sending control events or posting
  // notifications.
  void setText(std::string text);
  const std::optional<std::string>& placeholder() const { return placeholder_; }
  void setPlaceholder(std::optional<std::string> placeholder);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  Color textColor() const { return textColor_; }
  // Nullopt sets the colour back to black.
  void setTextColor(std::optional<Color> color);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle style);
  bool isSecureTextEntry() const { return secure_; }
  // When set, each grapheme is drawn as a bullet; the stored text does not change.
  void setSecureTextEntry(bool secure);
  int keyboardType() const { return keyboardType_; }
  void setKeyboardType(int type) { keyboardType_ = type; }
  int returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(int type) { returnKeyType_ = type; }
  // True from a successful becomeFirstResponder until editing ends by either resign method.
  bool isEditing() const { return editing_; }

  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

  // TextInput
  bool hasText() const override { return !text_.empty(); }
  // Always appends, since the insertion point is the end of the text.
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void returnKeyPressed() override;

  // Only an enabled field can become first responder.
  bool canBecomeFirstResponder() const override;
  bool becomeFirstResponder() override;
  // Returns false, and keeps editing, when the delegate refuses to end editing.
  bool resignFirstResponder() override;
  void forceResignFirstResponder() override;

  cg::Size sizeThatFits(const cg::Size& size) const override;
  void drawRect(const cg::Rect& rect) override;
  // Begins editing on any touch that ends while the field is not first responder.
  void touchesEnded(const TouchSet& touches, const Event* event) override;

 private:
  // The range is in UTF-16 units and is clamped to the text; the delegate can veto the change.
  void replace(TextRange range, const std::string& replacement);
  void endEditing();

  std::string text_;
  std::optional<std::string> placeholder_;
  Font font_ = Font::systemFontOfSize(17);
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Natural;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  bool secure_ = false;
  int keyboardType_ = 0;
  int returnKeyType_ = 0;
  bool editing_ = false;
  std::weak_ptr<TextFieldDelegate> delegate_;
};

}  // namespace ui
