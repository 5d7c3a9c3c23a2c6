/*
 * Lays out a table row: a content view holding lazily made labels and an image, an optional
 * accessory at the right end, a one-pixel separator along the bottom, and a selection background
 * shown only while selected or highlighted. Setters change state and mark the cell for layout;
 * layoutSubviews then computes every frame from the bounds, the accessory size and the image size.
 * Selection, highlight and selection style together decide whether the background view is
 * attached.
 */
#include "platform/uikit/TableViewCell.h"

#include <algorithm>

#include "platform/graphics/ImageContext.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"

namespace ui {
namespace {

// Margin at both edges and between the image and the text; the gap separates the content view from
// the accessory.
constexpr double kCellMargin = 15;
constexpr double kAccessoryGap = 10;

// The chevron or the checkmark of a cell's standard accessory.
class AccessoryGlyph : public View {
 public:
  explicit AccessoryGlyph(TableViewCellAccessoryType type) : type_(type) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    setUserInteractionEnabled(false);
  }

  // Other accessory types have no glyph and size 0 by 0.
  static cg::Size sizeFor(TableViewCellAccessoryType type) {
    switch (type) {
      case TableViewCellAccessoryType::DisclosureIndicator:
        return {8, 13};
      case TableViewCellAccessoryType::Checkmark:
        return {14, 11};
      default:
        return {0, 0};
    }
  }

  // Strokes the checkmark in the tint colour and the chevron in a fixed colour, with 2-point
  // rounded lines inset from the edges so the round caps stay inside the bounds.
  void drawRect(const cg::Rect&) override {
    auto context = GraphicsGetCurrentContext();
    if (!context) return;
    cg::Rect b = bounds();
    context->setLineWidth(2);
    context->setLineCap(cg::LineCap::Round);
    context->beginPath();
    if (type_ == TableViewCellAccessoryType::Checkmark) {
      context->setStrokeColor(tintColor());
      context->moveToPoint(b.minX() + 1, b.minY() + b.height() * 0.55);
      context->addLineToPoint(b.minX() + b.width() * 0.38, b.maxY() - 1.5);
      context->addLineToPoint(b.maxX() - 1, b.minY() + 1);
    } else {
      context->setStrokeColor(Color::colorWithRed(196 / 255.0, 196 / 255.0, 199 / 255.0, 1));
      context->moveToPoint(b.minX() + 1.5, b.minY() + 1.5);
      context->addLineToPoint(b.maxX() - 1.5, b.midY());
      context->addLineToPoint(b.minX() + 1.5, b.maxY() - 1.5);
    }
    context->strokePath();
  }

  // The checkmark uses the tint colour, so a tint change must redraw it.
  void tintColorDidChange() override { setNeedsDisplay(); }

 private:
  TableViewCellAccessoryType type_;
};

}  // namespace

// Starts 320 by 44 until the table gives it a frame. The selection background is created but not
// attached; the separator is added after the content view so it draws above it.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(cg::Rect{{0, 0}, {320, 44}}),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)) {
  setKitClassName("UITableViewCell");
  setBackgroundColor(Color::whiteColor());
  selectionBackground_ = std::make_shared<View>();
  selectionBackground_->setBackgroundColor(Color::colorWithWhite(0.82, 1));
  contentView_ = std::make_shared<View>(bounds());
  addSubview(contentView_);
  separator_ = std::make_shared<View>();
  separator_->setBackgroundColor(Color::colorWithRed(200 / 255.0, 199 / 255.0, 204 / 255.0, 1));
  separator_->setUserInteractionEnabled(false);
  addSubview(separator_);
}

TableViewCell::~TableViewCell() = default;

// Made on first access and added to the content view, so a cell that never asks for a label has
// none.
const std::shared_ptr<Label>& TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setBackgroundColor(std::nullopt);
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

// Default-style cells never get one and return an empty pointer; the font is 12 points for
// Subtitle and 17 for other styles.
const std::shared_ptr<Label>& TableViewCell::detailTextLabel() {
  if (!detailTextLabel_ && style_ != TableViewCellStyle::Default) {
    detailTextLabel_ = std::make_shared<Label>();
    detailTextLabel_->setBackgroundColor(std::nullopt);
    detailTextLabel_->setFont(
        Font::systemFontOfSize(style_ == TableViewCellStyle::Subtitle ? 12 : 17));
    detailTextLabel_->setTextColor(Color::grayColor());
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_;
}

const std::shared_ptr<ImageView>& TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
  accessoryType_ = type;
  updateAccessory();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  updateAccessory();
}

// A custom accessory view takes precedence over the type; only the disclosure indicator and
// checkmark types get a glyph, and any earlier glyph is dropped first.
void TableViewCell::updateAccessory() {
  if (standardAccessory_) standardAccessory_->removeFromSuperview();
  standardAccessory_.reset();
  if (accessoryView_) {
    addSubview(accessoryView_);
  } else if (accessoryType_ == TableViewCellAccessoryType::DisclosureIndicator ||
             accessoryType_ == TableViewCellAccessoryType::Checkmark) {
    standardAccessory_ = std::make_shared<AccessoryGlyph>(accessoryType_);
    addSubview(standardAccessory_);
  }
  setNeedsLayout();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
  selectionStyle_ = style;
  updateSelectionBackground();
}

void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  updateSelectionBackground();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  updateSelectionBackground();
}

// Shown only while selected or highlighted and the style is not None; it goes just below the
// content view so the text stays on top.
void TableViewCell::updateSelectionBackground() {
  bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  if (show) {
    insertSubviewBelow(selectionBackground_, contentView_.get());
    selectionBackground_->setFrame(bounds());
  } else {
    selectionBackground_->removeFromSuperview();
  }
}

void TableViewCell::setSeparatorInset(const EdgeInsets& insets) {
  separatorInset_ = insets;
  setNeedsLayout();
}

void TableViewCell::setSeparatorHidden(bool hidden) { separator_->setHidden(hidden); }

bool TableViewCell::isSeparatorHidden() const { return separator_->isHidden(); }

// Clears only selection and highlight; labels, image and accessory keep their contents for the
// data source to reset.
void TableViewCell::prepareForReuse() {
  selected_ = false;
  highlighted_ = false;
  updateSelectionBackground();
}

// Example with width 320, height 44 and a disclosure glyph of 8 by 13: the glyph goes at x 297, y
// 15.5, and the content view is 287 wide.
void TableViewCell::layoutSubviews() {
  View::layoutSubviews();
  const cg::Rect b = bounds();
  double contentWidth = b.width();
  View* accessory = accessoryView_ ? accessoryView_.get() : standardAccessory_.get();
  if (accessory) {
    cg::Size size =
        accessoryView_ ? accessoryView_->frame().size : AccessoryGlyph::sizeFor(accessoryType_);
    accessory->setFrame(
        {{b.width() - kCellMargin - size.width, (b.height() - size.height) / 2}, size});
    contentWidth = std::max(0.0, b.width() - kCellMargin - size.width - kAccessoryGap);
  }
  contentView_->setFrame({{0, 0}, {contentWidth, b.height()}});
  selectionBackground_->setFrame(b);
  // One device pixel, at least 1 point's worth at scale 1: a scale of 2 gives a 0.5-point line at
  // the bottom edge.
  double onePixel = 1 / std::max(1.0, Screen::mainScreen()->scale());
  separator_->setFrame(
      {{separatorInset_.left, b.height() - onePixel},
       {std::max(0.0, b.width() - separatorInset_.left - separatorInset_.right), onePixel}});
  // An accessory added after the separator would otherwise draw above it.
  bringSubviewToFront(separator_.get());

  // Text starts after the image when one is set: a 30-wide image puts text at x 60, leaving 287 -
  // 60 - 15 = 212 points of width in the example above.
  double x = kCellMargin;
  if (imageView_ && imageView_->image()) {
    cg::Size size = imageView_->image()->size();
    // The image is never taller than the cell but keeps its own width.
    size.height = std::min(size.height, b.height());
    imageView_->setFrame({{kCellMargin, (b.height() - size.height) / 2}, size});
    x = kCellMargin + size.width + kCellMargin;
  }
  double textWidth = std::max(0.0, contentWidth - x - kCellMargin);
  // Subtitle stacks the two labels; the other styles with a detail label split the width in half,
  // with the detail text right-aligned in the right half (106 points each in the example).
  if (style_ == TableViewCellStyle::Subtitle && detailTextLabel_) {
    if (textLabel_) textLabel_->setFrame({{x, 0}, {textWidth, b.height() * 0.55}});
    detailTextLabel_->setFrame({{x, b.height() * 0.5}, {textWidth, b.height() * 0.4}});
  } else if (detailTextLabel_) {
    if (textLabel_) textLabel_->setFrame({{x, 0}, {textWidth / 2, b.height()}});
    detailTextLabel_->setTextAlignment(TextAlignment::Right);
    detailTextLabel_->setFrame({{x + textWidth / 2, 0}, {textWidth / 2, b.height()}});
  } else if (textLabel_) {
    textLabel_->setFrame({{x, 0}, {textWidth, b.height()}});
  }
}

}  // namespace ui
