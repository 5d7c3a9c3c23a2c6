#pragma once

#include <memory>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/TextViewDelegate.h"

namespace ui {

inline constexpr const char* kTextViewTextDidBeginEditingNotification =
    "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification =
    "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification =
    "UITextViewTextDidEndEditingNotification";

// Scrollable, wrapping, editable text. Editing works as for text fields; the return key types a
// line break. Main thread.
class TextView : public ScrollView, public TextInput {
 public:
  explicit TextView(const cg::Rect& frame = {});

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  Color textColor() const { return textColor_; }
  void setTextColor(std::optional<Color> color);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  EdgeInsets textContainerInset() const { return textContainerInset_; }
  void setTextContainerInset(const EdgeInsets& insets);
  int returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(int type) { returnKeyType_ = type; }
  bool isEditing() const { return editing_; }

  std::shared_ptr<TextViewDelegate> textViewDelegate() const { return delegate_.lock(); }
  void setTextViewDelegate(std::weak_ptr<TextViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  bool hasText() const override { return !text_.empty(); }
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void returnKeyPressed() override { insertText("\n"); }

  bool canBecomeFirstResponder() const override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void forceResignFirstResponder() override;

  cg::Size sizeThatFits(const cg::Size& size) const override;
  void drawRect(const cg::Rect& rect) override;
  void layoutSubviews() override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;

 private:
  ns::AttributedString attributed() const;
  void replace(TextRange range, const std::string& replacement);
  void endEditing();
  void updateContentSize();

  std::string text_;
  Font font_ = Font::systemFontOfSize(12);
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Natural;
  bool editable_ = true;
  bool selectable_ = true;
  EdgeInsets textContainerInset_{8, 0, 8, 0};
  int returnKeyType_ = 0;
  bool editing_ = false;
  std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace ui
