#pragma once

#include <memory>
#include <string>

#include "platform/uikit/View.h"

namespace ui {
class Label;
}

// A short message over the interface: a dark rounded box with white text, at the top, the
// middle or the bottom of its superview, that goes away by itself after its hide time on the
// process clock (2 s unless set). Main thread.
class H5PUIToast : public ui::View {
 public:
  enum VerticalAlignment : int { kAlignTop = 0, kAlignCenter = 1, kAlignBottom = 2 };
  static constexpr double kDefaultAutoHideTime = 2.0;

  // Shows `text` in the key window (before there is one, in the application delegate's window);
  // nullptr when there is neither.
  static std::shared_ptr<H5PUIToast> show(const std::string& text, int withVerticalAlignment);
  // A toast for `superView`, not shown yet; `rich` marks a rich-text toast.
  static std::shared_ptr<H5PUIToast> initWithSuperView(const std::shared_ptr<ui::View>& superView,
                                                       bool withType);

  H5PUIToast();
  ~H5PUIToast() override;

  const std::string& labelText() const { return labelText_; }
  void setLabelText(const std::string& text);
  int verticalAlignment() const { return alignment_; }
  void setVerticalAlignment(int alignment) { alignment_ = alignment; }
  double autoHideTime() const { return autoHideTime_; }
  void setAutoHideTime(double seconds) { autoHideTime_ = seconds; }
  bool isRichText() const { return rich_; }

  // Puts the toast into its superview and starts the hide timer.
  void showToast();
  void hide();
  bool isShowing() const { return showing_; }

  void layoutSubviews() override;

 private:
  void place();

  std::weak_ptr<ui::View> parent_;
  std::shared_ptr<ui::Label> label_;
  std::string labelText_;
  int alignment_ = kAlignBottom;
  double autoHideTime_ = kDefaultAutoHideTime;
  bool rich_ = false;
  bool showing_ = false;
  // Bumped by every show, so an old timer never hides a newer showing.
  unsigned long showCount_ = 0;
};
