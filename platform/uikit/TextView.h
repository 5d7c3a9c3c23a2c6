#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/TextViewDelegate.h"

namespace ui {

class LayoutManager;
class TextContainer;
class TextStorage;

inline constexpr const char* kTextViewTextDidBeginEditingNotification =
    "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification =
    "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification =
    "UITextViewTextDidEndEditingNotification";

// Scrollable, wrapping, editable text on a text system (storage, layout manager, container);
// without a container it makes its own. Editing works as for text fields; the return key types
// a line break; an input method composes marked text at the end. The delegate is asked before
// each change the user makes; setting the text directly asks nothing. Each draw has the layout
// manager draw the backgrounds of the whole text, then its glyphs. Main thread.
class TextView : public ScrollView, public TextInput {
 public:
  explicit TextView(const cg::Rect& frame = {}, std::shared_ptr<TextContainer> container = nullptr);
  ~TextView() override;

  const std::shared_ptr<TextContainer>& textContainer() const { return container_; }
  std::shared_ptr<LayoutManager> layoutManager() const;
  const std::shared_ptr<TextStorage>& textStorage() const { return storage_; }

  const std::string& text() const;
  // The text with the typing attributes.
  void setText(std::string text);
  const ns::AttributedString& attributedText() const;
  // The typing attributes become those at the end of the text (kept for an empty one).
  void setAttributedText(ns::AttributedString text);
  // What newly typed text takes.
  const TextAttributes& typingAttributes() const { return typing_; }
  void setTypingAttributes(const TextAttributes& attributes) { typing_ = attributes; }
  // These three set the whole text and the typing attributes.
  Font font() const;
  void setFont(const Font& font);
  Color textColor() const;
  void setTextColor(std::optional<Color> color);
  TextAlignment textAlignment() const;
  void setTextAlignment(TextAlignment alignment);
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  EdgeInsets textContainerInset() const { return textContainerInset_; }
  void setTextContainerInset(const EdgeInsets& insets);
  int returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(int type) { returnKeyType_ = type; }
  bool isSpellCheckingEnabled() const { return spellChecking_; }
  void setSpellCheckingEnabled(bool value) { spellChecking_ = value; }
  bool isEditing() const { return editing_; }

  std::shared_ptr<TextViewDelegate> textViewDelegate() const { return delegate_.lock(); }
  void setTextViewDelegate(std::weak_ptr<TextViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Input method state, as the device's text input protocol exposes it.
  std::optional<TextRange> markedTextRange() const { return marked_; }
  TextPosition beginningOfDocument() const { return {0}; }
  TextPosition endOfDocument() const;
  // Nothing when the result falls outside the text.
  std::optional<TextPosition> positionFromPosition(TextPosition position, long offset) const;
  long offsetFromPosition(TextPosition from, TextPosition to) const;
  TextInputMode textInputMode() const;

  bool hasText() const override;
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void returnKeyPressed() override { insertText("\n"); }
  bool setMarkedText(const std::string& text) override;
  bool unmarkText(const std::optional<std::string>& committed) override;

  bool canBecomeFirstResponder() const override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void forceResignFirstResponder() override;

  cg::Size sizeThatFits(const cg::Size& size) const override;
  void drawRect(const cg::Rect& rect) override;
  void layoutSubviews() override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;

 private:
  // False when the delegate refused.
  bool replace(TextRange range, const std::string& replacement);
  void changed();
  void endEditing();
  void updateContentSize();
  void trackWidth();
  void applyToText(const std::function<void(TextAttributes&)>& change);

  std::shared_ptr<TextContainer> container_;
  std::shared_ptr<TextStorage> storage_;
  TextAttributes typing_;
  std::optional<TextRange> marked_;
  bool editable_ = true;
  bool selectable_ = true;
  bool spellChecking_ = true;
  EdgeInsets textContainerInset_{8, 0, 8, 0};
  int returnKeyType_ = 0;
  bool editing_ = false;
  std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace ui
