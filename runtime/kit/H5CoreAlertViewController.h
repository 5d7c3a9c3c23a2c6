#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/objc/Object.h"
#include "platform/uikit/ViewController.h"

namespace ui {
class Button;
class View;
}  // namespace ui

// The runtime's dialog with a placed box: title, text and one button per title stacked below,
// the box at the top, the centre or the bottom of the screen over a dimmed background. A tap
// sends "alertViewController:clickedButtonAtIndex:" to the delegate (held weakly); the dialog
// stays until its presenter takes it away. Main thread.
class H5CoreAlertViewController : public ui::ViewController {
 public:
  enum VerticalAlign : int { kAlignCenter = 0, kAlignTop = 1, kAlignBottom = 2 };

  H5CoreAlertViewController(std::string title, std::string content,
                            std::vector<std::string> buttons, int verticalAlign);
  static std::shared_ptr<H5CoreAlertViewController> initWithTitle(
      const std::string& title, const std::string& content, const std::vector<std::string>& buttons,
      int verticalAlign);

  objc::Id delegate() const { return delegate_.lock(); }
  void setDelegate(const objc::Id& delegate) { delegate_ = delegate; }
  const std::vector<std::string>& buttons() const { return buttons_; }
  int verticalAlign() const { return verticalAlign_; }
  // The box holding the texts and buttons, once the view is loaded.
  std::shared_ptr<ui::View> box() const { return box_; }

  void loadView() override;
  void viewWillLayoutSubviews() override;

 private:
  void clicked(long index);

  std::string content_;
  std::vector<std::string> buttons_;
  int verticalAlign_;
  std::weak_ptr<objc::Object> delegate_;
  std::shared_ptr<ui::View> box_;
  std::vector<std::shared_ptr<ui::Button>> buttonViews_;
};
