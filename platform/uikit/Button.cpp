/*
 * Shows a button as three subviews (a background image view, an image view and a title label) and
 * keeps them in step with per-state values held in four maps keyed by ControlState. Each setter
 * writes or erases one map entry and calls refresh. refresh resolves the current state's values
 * through lookup, pushes them into the subviews and hides any subview with nothing to show.
 * Placement is deferred to layoutSubviews, which sets the image and title side by side inside the
 * content insets.
 */
#include "platform/uikit/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace ui {

// Makes a button of the given type with an empty frame; callers size it afterwards, for example
// from sizeThatFits.
std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
  return std::make_shared<Button>(cg::Rect{}, type);
}

// Custom buttons get an 18-point system font and other types 15. All three subviews start hidden
// and are added background first, so the background lies beneath the image and title. The closing
// refresh shows whichever of them has content.
Button::Button(const cg::Rect& frame, ButtonType type) : Control(frame), type_(type) {
  setKitClassName("UIButton");
  backgroundView_ = std::make_shared<ImageView>();
  imageView_ = std::make_shared<ImageView>();
  imageView_->setContentMode(ViewContentMode::Center);
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::systemFontOfSize(type == ButtonType::Custom ? 18 : 15));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setLineBreakMode(LineBreakMode::ByTruncatingMiddle);
  backgroundView_->setHidden(true);
  imageView_->setHidden(true);
  titleLabel_->setHidden(true);
  addSubview(backgroundView_);
  addSubview(imageView_);
  addSubview(titleLabel_);
  refresh();
}

// The exact state is tried first, so a value set for a combined state wins over its parts.
// Example: with Selected and Normal set, Selected|Highlighted misses the exact key and gets
// Selected; with only Normal set it gets Normal; with nothing set it returns nullopt.
template <class T>
std::optional<T> Button::lookup(const std::map<ControlState, T>& values, ControlState state) {
  if (auto it = values.find(state); it != values.end()) return it->second;
  // A combined state falls back to its parts, then to normal.
  if (state & kControlStateSelected) {
    if (auto it = values.find(kControlStateSelected); it != values.end()) return it->second;
  }
  if (state & kControlStateHighlighted) {
    if (auto it = values.find(kControlStateHighlighted); it != values.end()) return it->second;
  }
  if (auto it = values.find(kControlStateNormal); it != values.end()) return it->second;
  return std::nullopt;
}

// A nullopt title erases the entry, so the state falls back through lookup. An empty string keeps
// the entry, and refresh then hides the label.
void Button::setTitle(std::optional<std::string> title, ControlState state) {
  if (title) {
    titles_[state] = *title;
  } else {
    titles_.erase(state);
  }
  refresh();
}

std::optional<std::string> Button::titleForState(ControlState state) const {
  return lookup(titles_, state);
}

void Button::setTitleColor(std::optional<Color> color, ControlState state) {
  if (color) {
    titleColors_[state] = *color;
  } else {
    titleColors_.erase(state);
  }
  refresh();
}

std::optional<Color> Button::titleColorForState(ControlState state) const {
  return lookup(titleColors_, state);
}

// A null image erases the entry rather than being stored, so lookup can fall through to another
// state's image.
void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
  if (image) {
    images_[state] = std::move(image);
  } else {
    images_.erase(state);
  }
  refresh();
}

std::shared_ptr<Image> Button::imageForState(ControlState state) const {
  return lookup(images_, state).value_or(nullptr);
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state) {
  if (image) {
    backgroundImages_[state] = std::move(image);
  } else {
    backgroundImages_.erase(state);
  }
  refresh();
}

std::shared_ptr<Image> Button::backgroundImageForState(ControlState state) const {
  return lookup(backgroundImages_, state).value_or(nullptr);
}

// An explicit color for the state, after lookup's fallback, wins. Otherwise Custom buttons are
// white, a disabled button is 60% gray, a highlighted one is the tint at 20% alpha, and any other
// is the plain tint.
Color Button::currentTitleColor() const {
  if (auto color = titleColorForState(state())) return *color;
  if (type_ == ButtonType::Custom) return Color::whiteColor();
  if (!isEnabled()) return Color::colorWithWhite(0.6, 1);
  Color tint = tintColor();
  return isHighlighted() ? tint.colorWithAlphaComponent(0.2) : tint;
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
  contentEdgeInsets_ = insets;
  setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
  titleEdgeInsets_ = insets;
  setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
  imageEdgeInsets_ = insets;
  setNeedsLayout();
}

// The hidden flags set here also decide whether sizeThatFits and layoutSubviews measure the title
// at all.
void Button::refresh() {
  if (!titleLabel_) return;  // still being made
  auto title = currentTitle();
  titleLabel_->setText(title);
  titleLabel_->setTextColor(currentTitleColor());
  titleLabel_->setHidden(!title || title->empty());
  auto image = currentImage();
  imageView_->setImage(image);
  imageView_->setHidden(!image);
  auto background = currentBackgroundImage();
  backgroundView_->setImage(background);
  backgroundView_->setHidden(!background);
  setNeedsLayout();
}

// The proposed size is ignored. Image and title widths add, the taller sets the height, and a
// background image can only enlarge the result. Example: title 41.3×18, image 20×20 and insets of
// 5 all round give 71.3 → 72 wide and 30 high. Non-Custom buttons are at least 30 high.
cg::Size Button::sizeThatFits(const cg::Size&) const {
  cg::Size title = titleLabel_->isHidden() ? cg::Size{} : titleLabel_->sizeThatFits({0, 0});
  auto image = currentImage();
  cg::Size imageSize = image ? image->size() : cg::Size{};
  double width = title.width + imageSize.width;
  double height = std::max(title.height, imageSize.height);
  if (auto background = currentBackgroundImage()) {
    width = std::max(width, background->size().width);
    height = std::max(height, background->size().height);
  }
  width += contentEdgeInsets_.left + contentEdgeInsets_.right;
  height += contentEdgeInsets_.top + contentEdgeInsets_.bottom;
  if (type_ != ButtonType::Custom) height = std::max(height, 30.0);
  return {std::ceil(width), std::ceil(height)};
}

// The background fills the bounds. The image is clamped to the content rect, and the title to the
// width the image leaves. Example: content 100 wide, image 20 and title 40 give a total of 60, so
// centered content starts 20 in, with the title at x+20.
void Button::layoutSubviews() {
  cg::Rect b = bounds();
  backgroundView_->setFrame(b);
  cg::Rect content = contentEdgeInsets_.insetRect(b);
  auto image = currentImage();
  cg::Size imageSize = image ? image->size() : cg::Size{};
  imageSize.width = std::min(imageSize.width, std::max(0.0, content.size.width));
  imageSize.height = std::min(imageSize.height, std::max(0.0, content.size.height));
  cg::Size titleSize = titleLabel_->isHidden() ? cg::Size{} : titleLabel_->sizeThatFits({0, 0});
  titleSize.width = std::min(titleSize.width, std::max(0.0, content.size.width - imageSize.width));
  titleSize.height = std::min(titleSize.height, std::max(0.0, content.size.height));
  double total = imageSize.width + titleSize.width;
  double x = content.origin.x;
  switch (contentHorizontalAlignment()) {
    case ControlContentHorizontalAlignment::Center:
      x += (content.size.width - total) / 2;
      break;
    case ControlContentHorizontalAlignment::Right:
      x += content.size.width - total;
      break;
    default:
      break;
  }
  auto vertical = [&](double h) {
    switch (contentVerticalAlignment()) {
      case ControlContentVerticalAlignment::Top:
        return content.origin.y;
      case ControlContentVerticalAlignment::Bottom:
        return content.origin.y + content.size.height - h;
      default:
        return content.origin.y + (content.size.height - h) / 2;
    }
  };
  // Title insets are applied only when the frame is set, so they move or shrink the label without
  // moving the image.
  cg::Rect titleFrame{{x + imageSize.width, vertical(titleSize.height)}, titleSize};
  // The image insets narrow the area the image is placed in; the image keeps its size within it.
  const cg::Rect imageArea = imageEdgeInsets_.insetRect(content);
  cg::Size placed{std::min(imageSize.width, std::max(0.0, imageArea.size.width)),
                  std::min(imageSize.height, std::max(0.0, imageArea.size.height))};
  // Centered, the image shifts by half the left-right difference (left 10, right 4 → 3 to the
  // right). Right-aligned, it moves left by the right inset; otherwise it moves right by the left
  // inset.
  double imageX = x;
  switch (contentHorizontalAlignment()) {
    case ControlContentHorizontalAlignment::Center:
      imageX += (imageEdgeInsets_.left - imageEdgeInsets_.right) / 2;
      break;
    case ControlContentHorizontalAlignment::Right:
      imageX -= imageEdgeInsets_.right;
      break;
    default:
      imageX += imageEdgeInsets_.left;
      break;
  }
  double imageY = imageArea.origin.y;
  switch (contentVerticalAlignment()) {
    case ControlContentVerticalAlignment::Top:
      break;
    case ControlContentVerticalAlignment::Bottom:
      imageY += imageArea.size.height - placed.height;
      break;
    default:
      imageY += (imageArea.size.height - placed.height) / 2;
      break;
  }
  imageView_->setFrame({{imageX, imageY}, placed});
  titleLabel_->setFrame(titleEdgeInsets_.insetRect(titleFrame));
}

}  // namespace ui
