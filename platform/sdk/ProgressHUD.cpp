/*
 * Builds a full-size clear cover view that holds a dark rounded box with a large white spinner and
 * an optional wrapping label under it. The static helpers add a new HUD to a view, find the
 * front-most one by walking the subviews from the end, and hide it. Showing starts the spinner and
 * can fade the alpha in. Hiding can fade it out, then stops the spinner, hides the view and, when
 * removeOnHide_ is set, detaches it. layoutSubviews works out the box size again on each pass from
 * the label's measured text, so setDetailsText only asks for a layout.
 */
#include "platform/sdk/ProgressHUD.h"

#include <algorithm>

#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Label.h"

namespace sdk {

ProgressHUD::ProgressHUD(const cg::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth | ui::kViewAutoresizingFlexibleHeight);
  // The box starts as a kBoxSide square; layoutSubviews resizes it and centres it each pass.
  bezel_ = std::make_shared<ui::View>(cg::Rect{{0, 0}, {kBoxSide, kBoxSide}});
  bezel_->setBackgroundColor(ui::Color::colorWithWhite(0.1, 0.8));
  bezel_->layer()->setCornerRadius(8);
  // Clipping keeps the label's pixels inside the rounded corners.
  bezel_->setClipsToBounds(true);
  addSubview(bezel_);
  indicator_ =
      std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
  bezel_->addSubview(indicator_);
  details_ = std::make_shared<ui::Label>();
  details_->setTextColor(ui::Color::whiteColor());
  details_->setFont(ui::Font::boldSystemFontOfSize(12));
  // Left-aligned so that its measured width is the text's own.
  details_->setTextAlignment(ui::TextAlignment::Left);
  // Zero lines lets the label wrap onto as many lines as its text needs.
  details_->setNumberOfLines(0);
  details_->setHidden(true);
  bezel_->addSubview(details_);
}

void ProgressHUD::setDetailsText(const std::string& text) {
  details_->setText(text);
  // Empty text hides the label, and a hidden label makes layoutSubviews keep the box square.
  details_->setHidden(text.empty());
  setNeedsLayout();
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(const std::shared_ptr<ui::View>& view,
                                                         bool animated) {
  if (!view) return nullptr;
  // The HUD takes the host's bounds, and the autoresizing mask set in the constructor makes it
  // follow the host's size.
  auto hud = std::make_shared<ProgressHUD>(view->bounds());
  view->addSubview(hud);
  hud->showAnimated(animated);
  return hud;
}

std::shared_ptr<ProgressHUD> ProgressHUD::HUDForView(const std::shared_ptr<ui::View>& view) {
  if (!view) return nullptr;
  const auto& subviews = view->subviews();
  // Walking backwards finds the most recently added, front-most HUD when several are stacked.
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(*it)) return hud;
  }
  return nullptr;
}

bool ProgressHUD::hideHUDForView(const std::shared_ptr<ui::View>& view, bool animated) {
  auto hud = HUDForView(view);
  if (!hud) return false;
  // Removal is forced even if the caller cleared the flag, so the HUD leaves the view after the
  // hide.
  hud->setRemoveFromSuperViewOnHide(true);
  hud->hideAnimated(animated);
  return true;
}

void ProgressHUD::showAnimated(bool animated) {
  indicator_->startAnimating();
  setHidden(false);
  if (!animated) {
    setAlpha(1);
    return;
  }
  // Alpha starts at 0 so the animation fades from transparent to opaque over kFadeSeconds.
  setAlpha(0);
  ui::View::animateWithDuration(kFadeSeconds, [this] { setAlpha(1); });
}

void ProgressHUD::hideAnimated(bool animated) {
  // The completion holds a strong reference, so the HUD outlives the fade even if removing it from
  // its superview drops its last other owner.
  auto keep = sharedAs<ProgressHUD>();
  auto done = [keep](bool) {
    keep->indicator_->stopAnimating();
    keep->setHidden(true);
    if (keep->removeOnHide_) keep->removeFromSuperview();
  };
  if (!animated) {
    // Without animation the completion runs at once; the alpha is left as it was.
    done(true);
    return;
  }
  ui::View::animateWithDuration(
      kFadeSeconds, [keep] { keep->setAlpha(0); }, done);
}

void ProgressHUD::layoutSubviews() {
  ui::View::layoutSubviews();
  cg::Rect b = bounds();
  cg::Size box{kBoxSide, kBoxSide};
  cg::Size text;
  if (!details_->isHidden()) {
    // The text wraps at the cover's width less the margins.
    const double widest = std::max(0.0, b.width() - 4 * kMargin);
    text = details_->sizeThatFits({widest, 0});
    text.width = std::min(text.width, widest);
    box.width = std::max(box.width, text.width + 2 * kMargin);
    // The box grows by the text height plus one margin, and the spinner keeps the top kBoxSide
    // square.
    box.height += text.height + kMargin;
  }
  bezel_->setFrame({{b.midX() - box.width / 2, b.midY() - box.height / 2}, box});
  cg::Size side = indicator_->sizeThatFits({});
  // The spinner is centred in the top kBoxSide square rather than the whole box, so text below
  // does not move it.
  indicator_->setFrame({{(box.width - side.width) / 2, (kBoxSide - side.height) / 2}, side});
  if (!details_->isHidden()) {
    // The label is centred horizontally and starts half a margin above the bottom edge of the top
    // square.
    details_->setFrame({{(box.width - text.width) / 2, kBoxSide - kMargin / 2}, text});
  }
}

}  // namespace sdk
