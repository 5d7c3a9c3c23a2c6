/*
 * Shows a centered "Processing..." box with a spinning indicator over the key window, and takes it
 * down on request or 15 seconds after each show. The views are built on the first show and kept,
 * and hiding only detaches the clear button that holds them, so a later show re-attaches the same
 * tree. Layout runs when the views are built and on every viewDidLayoutSubviews, and does nothing
 * before the first show.
 */
#include "picker/QNUIViewControllerHUD.h"

#include <chrono>

#include "picker/Bundle.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ShapeLayer.h"
#include "platform/uikit/Window.h"

void QNUIViewControllerHUD::showProgressHUD() {
  // Built lazily, so a controller that never shows the HUD creates none of these views.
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
    HUDLabel_->setText(omvi::picker::Bundle::qnkv_localizedStringForKey("Processing..."));
    HUDLabel_->setFont(ui::Font::systemFontOfSize(15));
    HUDLabel_->setTextColor(ui::Color::whiteColor());
    HUDContainer_->addSubview(HUDLabel_);
    HUDContainer_->addSubview(HUDIndicatorView_);
    progressHUD_->addSubview(HUDContainer_);
    // Needed here because viewDidLayoutSubviews may already have run while HUDContainer_ was still
    // null.
    layoutHUD();
  }
  HUDIndicatorView_->startAnimating();
  // With no key window nothing is attached, yet the indicator animates and the timed hide is still
  // scheduled.
  if (auto window = ui::Application::sharedApplication()->keyWindow()) {
    window->addSubview(progressHUD_);
  }
  // Weak, so the pending hide neither keeps the controller alive nor touches it once freed.
  // shared_from_this needs the controller to be owned by a shared_ptr.
  std::weak_ptr<QNUIViewControllerHUD> weak =
      std::static_pointer_cast<QNUIViewControllerHUD>(shared_from_this());
  dispatch::MainQueue::shared()->after(std::chrono::seconds(15), [weak] {
    if (auto hud = weak.lock()) hud->hideProgressHUD();
  });
}

void QNUIViewControllerHUD::hideProgressHUD() {
  // Before the first show there are no views to hide.
  if (!progressHUD_) return;
  HUDIndicatorView_->stopAnimating();
  progressHUD_->removeFromSuperview();
}

bool QNUIViewControllerHUD::isShown() const {
  return progressHUD_ && progressHUD_->superview() != nullptr;
}

void QNUIViewControllerHUD::layoutHUD() {
  if (!HUDContainer_) return;
  auto size = view()->bounds().size;
  // Centers a 120×90 box in the controller's bounds; for 375×667 it sits at (127.5, 288.5). The
  // 30-point indicator at x 45 is centered in the box, and the label fills its lower 50 points.
  HUDContainer_->setFrame(cg::Rect{{(size.width - 120) / 2, (size.height - 90) / 2}, {120, 90}});
  HUDIndicatorView_->setFrame(cg::Rect{{45, 15}, {30, 30}});
  HUDLabel_->setFrame(cg::Rect{{0, 40}, {120, 50}});
}

void QNUIViewControllerHUD::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  layoutHUD();
}
