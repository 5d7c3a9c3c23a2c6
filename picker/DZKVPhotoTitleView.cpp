/*
 * Builds the grey, rounded title pill. The label and arrow are created lazily on first access, and
 * updateTitleView measures the title, lays out the label, the arrow and the view's own frame from
 * that width, then picks the arrow by style. Taps reach tapCallback with the current style through
 * a recogniser added on the first update.
 */
#include "picker/DZKVPhotoTitleView.h"

#include "picker/Bundle.h"
#include "picker/String.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ShapeLayer.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Window.h"

// Calling titleLabel and imageView here creates both, so later calls only return them.
DZKVPhotoTitleView::DZKVPhotoTitleView(const cg::Rect& frame) : ui::View(frame) {
  addSubview(titleLabel());
  addSubview(imageView());
  setBackgroundColor(ui::Color::colorWithWhite(65 / 255.0, 1));
  layer()->setCornerRadius(15);
  setClipsToBounds(true);
}

const std::shared_ptr<ui::Label>& DZKVPhotoTitleView::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setTextColor(ui::Color::whiteColor());
    titleLabel_->setFont(ui::Font::systemFontOfSize(16));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  }
  return titleLabel_;
}

const std::shared_ptr<ui::ImageView>& DZKVPhotoTitleView::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setImage(omvi::picker::Bundle::imageNamedFromMyBundle("photo_arrow_down"));
  }
  return imageView_;
}

// Layout example: a title measuring 80 wide puts the label at x 10 and the arrow at x 100
// (10+80+10), making the view 134 wide. The arrow's y of 3 centres its 24 points within 30.
void DZKVPhotoTitleView::updateTitleView(const std::string& title, long style) {
  // The recogniser goes on once the view is owned, so the tap can reach it weakly.
  if (gestureRecognizers().empty()) {
    std::weak_ptr<DZKVPhotoTitleView> weak =
        std::static_pointer_cast<DZKVPhotoTitleView>(shared_from_this());
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](auto&) {
      if (auto view = weak.lock()) view->tapTitleView();
    }));
  }
  style_ = style;
  title_ = title;
  titleLabel()->setText(title);
  ui::TextAttributes attributes;
  attributes.font = titleLabel()->font();
  double screenWidth = ui::Screen::mainScreen()->bounds().size.width;
  double width = omvi::picker::String::kv_calculateSizeWithAttributes(title, attributes,
                                                                      {screenWidth - 100, 20})
                     .width;
  titleLabel()->setFrame(cg::Rect{{10, 0}, {width, 30}});
  double arrowLeft = 10 + width + 10;
  imageView()->setFrame(cg::Rect{{arrowLeft, 15 - 12}, {24, 24}});
  setFrame(cg::Rect{{0, 0}, {arrowLeft + 24 + 10, 30}});
  // The bar that carries the view places it again (centred) at its next layout.
  if (auto bar = superview()) bar->setNeedsLayout();
  // Any other style value keeps whichever arrow was set last.
  if (style == 0)
    imageView()->setImage(omvi::picker::Bundle::imageNamedFromMyBundle("photo_arrow_down"));
  if (style == 1)
    imageView()->setImage(omvi::picker::Bundle::imageNamedFromMyBundle("photo_arrow_up"));
}

void DZKVPhotoTitleView::tapTitleView() {
  // Passes the style from the last update; nothing here changes it.
  if (tapCallback) tapCallback(style_);
}
