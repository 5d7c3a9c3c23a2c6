#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/objc/Object.h"

namespace ui {

class AlertController;
class TextField;

// Whether the alert asks for text: plain-text input has one field.
enum class AlertViewStyle { Default = 0, PlainTextInput = 2 };

// The legacy alert view ("UIAlertView") that pages still reach through the bridge, for the
// system's own code uses alert controllers: a title, a message, buttons (the cancel button
// first) and a delegate that hears the "UIAlertViewDelegate" messages it answers. Shown as an
// alert controller over the key window's topmost controller, so the driver taps its buttons by
// title. Holds its delegate weakly, as the device does. Main thread.
class AlertView : public objc::Object {
 public:
  AlertView();
  ~AlertView() override;

  // Texts and the delegate may be nil; `otherButtonTitles` is one title or an array of titles.
  objc::Id initWithTitle(const objc::Id& title, const objc::Id& message, const objc::Id& delegate,
                         const objc::Id& cancelButtonTitle, const objc::Id& otherButtonTitles);

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
  const std::optional<std::string>& message() const { return message_; }
  void setMessage(std::optional<std::string> message) { message_ = std::move(message); }
  objc::Id delegate() const { return delegate_.lock(); }
  void setDelegate(const objc::Id& delegate) { delegate_ = delegate; }

  AlertViewStyle alertViewStyle() const { return style_; }
  // Makes or drops the text fields the style asks for.
  void setAlertViewStyle(AlertViewStyle style);
  // The field at `index`; nullptr when the style has none there.
  std::shared_ptr<TextField> textFieldAtIndex(long index) const;

  // The new button's index.
  long addButtonWithTitle(const std::string& title);
  long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
  // -1 without a cancel button.
  long cancelButtonIndex() const { return cancelButtonIndex_; }
  // Nothing for an index out of range.
  std::optional<std::string> buttonTitleAtIndex(long index) const;
  bool isVisible() const;

  // Presents the alert; nothing when it is on screen already or there is no window to show it.
  void show();
  // Takes the alert away as if the button had been chosen, without the click message.
  void dismissWithClickedButtonIndex(long index, bool animated);

 private:
  void buttonChosen(long index);
  void tellDelegate(const char* selector, long index);

  std::optional<std::string> title_;
  std::optional<std::string> message_;
  std::weak_ptr<objc::Object> delegate_;
  std::vector<std::string> buttons_;
  long cancelButtonIndex_ = -1;
  AlertViewStyle style_ = AlertViewStyle::Default;
  std::vector<std::shared_ptr<TextField>> textFields_;
  // Held weakly: the controller's buttons hold the alert while it is shown.
  std::weak_ptr<AlertController> controller_;
};

}  // namespace ui
