/*
 * Small views of the picker: a rounded title pill with an arrow that reports taps with its style,
 * a collection view whose drags can cancel touches on controls, an add cell with a centred icon,
 * the download ring, and a view-controller HUD. The HUD shows a spinner and "Processing..." over
 * the key window and hides itself after 15 seconds unless hidden sooner.
 */
#include "picker/QNKVSmallViews.h"

#include <chrono>
#include <cmath>
#include <numbers>

#include "picker/QNKVBundle.h"
#include "picker/QNKVString.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ShapeLayer.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Window.h"

DZKVPhotoTitleView::DZKVPhotoTitleView(const cg::Rect& frame) : ui::View(frame) {
  // The getters create the subviews lazily; the 15-point corner radius over the 30-point height
  // set in updateTitleView rounds both ends fully.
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
    imageView_->setImage(QNKVBundle::imageNamedFromMyBundle("photo_arrow_down"));
  }
  return imageView_;
}

// Lays out a 10-point margin, the measured title, a 10-point gap, the 24-point arrow and a
// 10-point margin: a title 80 wide puts the arrow at x 100 and makes the pill 134 wide. Width is
// capped at the screen width minus 100.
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
  double width =
      QNKVString::kv_calculateSizeWithAttributes(title, attributes, {screenWidth - 100, 20}).width;
  titleLabel()->setFrame(cg::Rect{{10, 0}, {width, 30}});
  double arrowLeft = 10 + width + 10;
  // y 3 centres the 24-point arrow in the 30-point height.
  imageView()->setFrame(cg::Rect{{arrowLeft, 15 - 12}, {24, 24}});
  setFrame(cg::Rect{{0, 0}, {arrowLeft + 24 + 10, 30}});
  // The bar that carries the view places it again (centred) at its next layout.
  if (auto bar = superview()) bar->setNeedsLayout();
  // Style 0 points down and style 1 up; other values keep the current arrow.
  if (style == 0) imageView()->setImage(QNKVBundle::imageNamedFromMyBundle("photo_arrow_down"));
  if (style == 1) imageView()->setImage(QNKVBundle::imageNamedFromMyBundle("photo_arrow_up"));
}

void DZKVPhotoTitleView::tapTitleView() {
  // The caller gets the style shown when the tap happened.
  if (tapCallback) tapCallback(style_);
}

bool QNKVCollectionView::touchesShouldCancelInContentView(ui::View* view) {
  // Touches on any control may be cancelled, so a drag that starts on a button still scrolls;
  // other views keep the base answer.
  if (dynamic_cast<ui::Control*>(view)) return true;
  return ui::CollectionView::touchesShouldCancelInContentView(view);
}

QNKVAddCollectionViewCell::QNKVAddCollectionViewCell(const cg::Rect& frame)
    : ui::CollectionViewCell(frame) {
  contentView()->addSubview(imageView());
}

const std::shared_ptr<ui::ImageView>& QNKVAddCollectionViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setImage(QNKVBundle::imageNamedFromMyBundle("limit_add_icon"));
  }
  return imageView_;
}

void QNKVAddCollectionViewCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  auto size = contentView()->bounds().size;
  // The 24-point icon is centred whatever size the layout gives the cell.
  imageView()->setFrame(cg::Rect{{(size.width - 24) / 2, (size.height - 24) / 2}, {24, 24}});
}

QNKVProgressView::QNKVProgressView() {
  setBackgroundColor(ui::Color::clearColor());
  progressLayer_ = ca::ShapeLayer::layer();
  progressLayer_->setFillColor(ui::Color::clearColor());
  progressLayer_->setStrokeColor(ui::Color::whiteColor());
  progressLayer_->setOpacity(1);
  progressLayer_->setLineCap(cg::LineCap::Round);
  progressLayer_->setLineWidth(5);
  progressLayer_->setShadowColor(ui::Color::blackColor());
  progressLayer_->setShadowOffset(cg::Size{1, 1});
  progressLayer_->setShadowOpacity(0.5);
  progressLayer_->setShadowRadius(2);
}

void QNKVProgressView::setProgress(double progress) {
  progress_ = progress;
  setNeedsDisplay();
}

// Rebuilt on every redraw from progress_, so setProgress alone drives the ring.
void QNKVProgressView::drawRect(const cg::Rect& rect) {
  progressLayer_->setFrame(bounds());
  const double w = rect.size.width;
  const double h = rect.size.height;
  const double start = -std::numbers::pi / 2;
  auto path = ui::BezierPath::bezierPathWithArcCenter(
      cg::Point{w / 2, h / 2}, w / 2, start, start + progress_ * 2 * std::numbers::pi, true);
  progressLayer_->setPath(path.CGPath());
  progressLayer_->removeFromSuperlayer();
  layer()->addSublayer(progressLayer_);
}

void QNUIViewControllerHUD::showProgressHUD() {
  // The HUD views are built once and reused; later calls only re-show them.
  if (!progressHUD_) {
    progressHUD_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    progressHUD_->setBackgroundColor(ui::Color::clearColor());
    HUDContainer_ = std::make_shared<ui::View>();
    HUDContainer_->layer()->setCornerRadius(8);
    HUDContainer_->setClipsToBounds(true);
    HUDContainer_->setBackgroundColor(ui::Color::darkGrayColor());
    HUDContainer_->setAlpha(0.7);
    HUDIndicatorView_ =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
    HUDLabel_ = std::make_shared<ui::Label>();
    HUDLabel_->setTextAlignment(ui::TextAlignment::Center);
    HUDLabel_->setText(QNKVBundle::qnkv_localizedStringForKey("Processing..."));
    HUDLabel_->setFont(ui::Font::systemFontOfSize(15));
    HUDLabel_->setTextColor(ui::Color::whiteColor());
    HUDContainer_->addSubview(HUDLabel_);
    HUDContainer_->addSubview(HUDIndicatorView_);
    progressHUD_->addSubview(HUDContainer_);
    layoutHUD();
  }
  HUDIndicatorView_->startAnimating();
  // Without a key window the spinner still runs but nothing is shown.
  if (auto window = ui::Application::sharedApplication()->keyWindow()) {
    window->addSubview(progressHUD_);
  }
  std::weak_ptr<QNUIViewControllerHUD> weak =
      std::static_pointer_cast<QNUIViewControllerHUD>(shared_from_this());
  // Each show schedules its own hide after 15 seconds; the weak capture lets the controller go
  // away before then.
  dispatch::MainQueue::shared()->after(std::chrono::seconds(15), [weak] {
    if (auto hud = weak.lock()) hud->hideProgressHUD();
  });
}

void QNUIViewControllerHUD::hideProgressHUD() {
  // Before any show there is nothing to hide; the views are kept for the next show.
  if (!progressHUD_) return;
  HUDIndicatorView_->stopAnimating();
  progressHUD_->removeFromSuperview();
}

bool QNUIViewControllerHUD::isShown() const {
  // Shown means the HUD button currently has a superview.
  return progressHUD_ && progressHUD_->superview() != nullptr;
}

void QNUIViewControllerHUD::layoutHUD() {
  if (!HUDContainer_) return;
  auto size = view()->bounds().size;
  // A 120 by 90 box centred in the controller's view, with the 30-point spinner centred near its
  // top (45 + 15 = 60) and the label below it.
  HUDContainer_->setFrame(cg::Rect{{(size.width - 120) / 2, (size.height - 90) / 2}, {120, 90}});
  HUDIndicatorView_->setFrame(cg::Rect{{45, 15}, {30, 30}});
  HUDLabel_->setFrame(cg::Rect{{0, 40}, {120, 50}});
}

void QNUIViewControllerHUD::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  // Re-centres the HUD after each layout of the controller's view, rotation included.
  layoutHUD();
}
