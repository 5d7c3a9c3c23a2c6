#pragma once

#include <memory>
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "platform/uikit/View.h"

namespace ui {
class Image;
class ImageView;
class Label;
}  // namespace ui

// A short message over the interface: a dark rounded box with white text (or the runtime's rich
// text) and an optional icon above it (block) or beside it (inline), at the top, the middle or
// the bottom of its superview and at its left, right or centre, that goes away by itself after
// its hide time on the process clock (2 s unless set). Main thread.
class H5PUIToast : public ui::View {
 public:
  // Vertical codes: 3 top, 2 centre, any other bottom.
  enum VerticalAlignment : int { kAlignBottom = 0, kAlignCenter = 2, kAlignTop = 3 };
  // Horizontal codes: 0 left, 1 right, any other centred.
  enum Alignment : int { kAlignLeft = 0, kAlignRight = 1, kAlignMiddle = -1 };
  enum LayoutMode : int { kLayoutBlock = 0, kLayoutInline = 1 };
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
  int alignment() const { return horizontal_; }
  void setAlignment(int alignment) { horizontal_ = alignment; }
  int layoutMode() const { return layoutMode_; }
  void setLayoutMode(int mode) { layoutMode_ = mode; }
  void setBkColor(const ui::Color& color) { setBackgroundColor(color); }
  // Rich text: {"color": CSS colour, "size": points} for the unmarked text.
  void setRichTextStyle(const Json& style);
  void setIconImage(std::shared_ptr<ui::Image> image);
  // 0 keeps the icon's own size on that side.
  void setImageSize(double width, double height);
  const std::string& baseURL() const { return baseURL_; }
  void setBaseURL(std::string url) { baseURL_ = std::move(url); }
  const std::string& jsContextWebviewId() const { return webviewId_; }
  void setJsContextWebviewId(std::string id) { webviewId_ = std::move(id); }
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
  void applyText();

  std::shared_ptr<ui::Label> label_;
  std::shared_ptr<ui::ImageView> icon_;
  cg::Size iconSize_;
  std::string labelText_;
  double richSize_ = 15;
  ui::Color richColor_ = ui::Color::whiteColor();
  std::string baseURL_;
  std::string webviewId_;
  int alignment_ = kAlignBottom;
  int horizontal_ = kAlignMiddle;
  int layoutMode_ = kLayoutBlock;
  double autoHideTime_ = kDefaultAutoHideTime;
  bool rich_ = false;
  bool showing_ = false;
  // Bumped by every show, so an old timer never hides a newer showing.
  unsigned long showCount_ = 0;
};
