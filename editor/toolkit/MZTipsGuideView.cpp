/*
 * Coach-mark overlay that steps through pairs of cut-out rectangle and text. Four 80% black views
 * surround the current rectangle, a tinted image covers the rectangle itself, and an arrow and a
 * label point at it from the side facing the screen centre. showInView stores the pairs and shows
 * the first. Each tap calls next() for the following pair, and after the last one, dismiss fades
 * the overlay out, removes it and runs the completion.
 */
#include "editor/toolkit/MZTipsGuideView.h"

#include <algorithm>
#include <cmath>

#include "editor/toolkit/MZTipsGuide.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

MZTipsGuideView::MZTipsGuideView() {
  setKitClassName("MZTipsGuideView");
  // Added after the masks, the cut-out image, arrow and label draw above them.
  layer()->setZPosition(1);
  for (auto* mask : {&topMaskView(), &bottomMaskView(), &leftMaskView(), &rightMaskView()})
    addSubview(*mask);
  addSubview(btnMaskView());
  addSubview(arrowView());
  addSubview(tipsLabel());
}

std::shared_ptr<ui::View> MZTipsGuideView::makeMask() {
  auto view = std::make_shared<ui::View>();
  // This is the same shade the cut-out image is tinted with, so the cut-out's edge blends into the
  // masks.
  view->setBackgroundColor(ui::Color::colorWithWhite(0, 0.8));
  return view;
}

const std::shared_ptr<ui::View>& MZTipsGuideView::topMaskView() {
  if (!topMaskView_) topMaskView_ = makeMask();
  return topMaskView_;
}
const std::shared_ptr<ui::View>& MZTipsGuideView::bottomMaskView() {
  if (!bottomMaskView_) bottomMaskView_ = makeMask();
  return bottomMaskView_;
}
const std::shared_ptr<ui::View>& MZTipsGuideView::leftMaskView() {
  if (!leftMaskView_) leftMaskView_ = makeMask();
  return leftMaskView_;
}
const std::shared_ptr<ui::View>& MZTipsGuideView::rightMaskView() {
  if (!rightMaskView_) rightMaskView_ = makeMask();
  return rightMaskView_;
}

const std::shared_ptr<ui::Button>& MZTipsGuideView::okBtn() {
  if (!okBtn_) {
    okBtn_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    okBtn_->setImage(MZ_tipGuideViewBundleImageNamed("okBtn"), ui::kControlStateNormal);
    okBtn_->sizeToFit();
    // The target holds the overlay weakly, so the button does not keep its owner alive and a tap
    // after release does nothing.
    std::weak_ptr<MZTipsGuideView> weak = sharedAs<MZTipsGuideView>();
    okBtn_->addTarget(
        [weak](ui::Control&) {
          if (auto self = weak.lock()) self->next();
        },
        ui::kControlEventTouchUpInside);
  }
  return okBtn_;
}

const std::shared_ptr<ui::ImageView>& MZTipsGuideView::btnMaskView() {
  if (!btnMaskView_) {
    btnMaskView_ = std::make_shared<ui::ImageView>();
    if (auto mask = MZ_tipGuideViewBundleImageNamed("whiteMask2")) {
      // Where the mask image is opaque it is painted in the masks' shade; without the image the
      // view stays empty.
      btnMaskView_->setImage(MZ_tipGuideViewMaskImage(*mask, ui::Color::colorWithWhite(0, 0.8)));
    }
  }
  return btnMaskView_;
}

const std::shared_ptr<ui::ImageView>& MZTipsGuideView::arrowView() {
  if (!arrowView_) {
    auto image = MZ_tipGuideViewBundleImageNamed("right_down");
    arrowView_ = std::make_shared<ui::ImageView>(image);
  }
  return arrowView_;
}

const std::shared_ptr<ui::Label>& MZTipsGuideView::tipsLabel() {
  if (!tipsLabel_) {
    tipsLabel_ = std::make_shared<ui::Label>();
    tipsLabel_->setText(std::string());
    tipsLabel_->setNumberOfLines(0);
    tipsLabel_->setTextColor(ui::Color::whiteColor());
    tipsLabel_->setFont(ui::Font::boldSystemFontOfSize(15));
    tipsLabel_->sizeToFit();
  }
  return tipsLabel_;
}

void MZTipsGuideView::showInView(const std::shared_ptr<ui::View>& view,
                                 const std::vector<cg::Rect>& maskRects,
                                 const std::vector<std::string>& tips) {
  parentView_ = view;
  rectsArr_ = maskRects;
  tipsArr_ = tips;
  // Extra rectangles or texts are ignored: 3 rectangles and 2 texts give 2 steps.
  count_ = static_cast<long>(std::min(maskRects.size(), tips.size()));
  // With zero steps, next() goes straight to dismiss and show() is skipped, so the overlay never
  // appears.
  next();
  if (count_ > 0) show();
}

void MZTipsGuideView::showInView(const std::shared_ptr<ui::View>& view,
                                 const std::vector<std::shared_ptr<ui::View>>& maskViews,
                                 const std::vector<std::string>& tips) {
  showInView(view, mz_tipsGuideMaskRects(maskViews), tips);
}

void MZTipsGuideView::show() {
  auto parent = parentView_.lock();
  if (!parent) return;
  // Starts transparent so it fades in over 0.25 s; if the parent is gone, nothing happens.
  setAlpha(0);
  parent->addSubview(sharedAs<MZTipsGuideView>());
  std::weak_ptr<MZTipsGuideView> weak = sharedAs<MZTipsGuideView>();
  ui::View::animateWithDuration(0.25, [weak] {
    if (auto self = weak.lock()) self->setAlpha(1);
  });
}

void MZTipsGuideView::next() {
  if (index_ < count_) {
    tipsStr_ = tipsArr_[static_cast<std::size_t>(index_)];
    maskRect_ = rectsArr_[static_cast<std::size_t>(index_)];
    // Forces layout now so the masks, arrow and label move to the new rectangle before the
    // callback runs.
    setNeedsLayout();
    layoutIfNeeded();
    if (didShowTips_) didShowTips_(index_);
  } else {
    dismiss();
  }
  // The index advances after dismissing too, so taps during the fade-out call dismiss again.
  index_ += 1;
}

void MZTipsGuideView::dismiss() {
  std::weak_ptr<MZTipsGuideView> weak = sharedAs<MZTipsGuideView>();
  // The parent keeps the overlay until it has faded out.
  ui::View::animateWithDuration(
      0.25,
      [weak] {
        if (auto self = weak.lock()) self->setAlpha(0);
      },
      [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        self->removeFromSuperview();
        self->didShowTips_ = nullptr;
        // The completion is moved out and cleared before the call, so it runs at most once even if
        // dismiss runs again.
        if (auto completion = std::move(self->completion_)) {
          self->completion_ = nullptr;
          completion();
        }
      });
}

void MZTipsGuideView::touchesEnded(const ui::TouchSet& touches, const ui::Event* event) {
  (void)touches;
  (void)event;
  // Any tap on the overlay advances it, not only a tap on the cut-out.
  next();
}

void MZTipsGuideView::layoutSubviews() {
  ui::View::layoutSubviews();
  // Keeps the overlay covering the parent's bounds.
  if (auto parent = parentView_.lock(); parent && frame() != parent->bounds())
    setFrame(parent->bounds());
  const double W = bounds().size.width, H = bounds().size.height;
  btnMaskView()->setFrame(maskRect_);
  const cg::Rect m = btnMaskView()->frame();
  // Example: in a 375 by 667 overlay, a cut-out of (100, 200, 50, 40) leaves masks of (0, 0, 375,
  // 200) above, (0, 240, 375, 427) below, (0, 200, 100, 40) to the left and (150, 200, 225, 40) to
  // the right.
  topMaskView()->setFrame(cg::Rect::make(0, 0, W, m.minY()));
  bottomMaskView()->setFrame(cg::Rect::make(0, m.maxY(), W, H - m.maxY()));
  leftMaskView()->setFrame(cg::Rect::make(0, m.minY(), m.minX(), m.size.height));
  rightMaskView()->setFrame(cg::Rect::make(m.maxX(), m.minY(), W - m.maxX(), m.size.height));

  // The label sized to fit within its width, measured before it moves so that a layout pass
  // does not ask for another.
  const double width = std::max(m.size.width, W * 0.75);
  if (tipsLabel()->text() != tipsStr_) tipsLabel()->setText(tipsStr_);
  const cg::Size l = tipsLabel()->sizeThatFits({width, 20});

  const double cx = m.midX(), cy = m.midY(), ux = W / 2, uy = H / 2;
  // The arrow's size is read before its image may change below, so a new image is framed at the
  // previous image's size.
  const cg::Size a = arrowView()->frame().size;
  struct Place {
    const char* image;
    cg::Point arrow;
    bool right;
    bool top;
  };
  std::optional<Place> place;
  // Later tests win on a tie: a centre on the vertical midline takes a right-hand place and one on
  // the horizontal midline a lower one. Upper places put the arrow 8 points below the cut-out,
  // lower places 8 above, and right-hand arrows end at the centre.
  if (cx <= ux && cy <= uy) place = Place{"left_top", {cx, m.maxY() + 8}, false, true};
  if (cx >= ux && cy <= uy) place = Place{"right_top", {cx - a.width, m.maxY() + 8}, true, true};
  if (cx <= ux && cy >= uy) place = Place{"left_down", {cx, m.minY() - 8 - a.height}, false, false};
  if (cx >= ux && cy >= uy)
    place = Place{"right_down", {cx - a.width, m.minY() - 8 - a.height}, true, false};
  if (!place) return;  // a centre that is not a number
  if (auto image = MZ_tipGuideViewBundleImageNamed(place->image); image != arrowView()->image()) {
    arrowView()->setImage(image);
  }
  arrowView()->setFrame(cg::Rect::make(place->arrow.x, place->arrow.y, a.width, a.height));
  const cg::Rect arrow = arrowView()->frame();
  // Right-hand places put the label left of the arrow, no nearer than 6 to the left edge;
  // left-hand places put it right of the arrow, ending no nearer than 6 to the right edge.
  // Example: centre (125, 220), a 40 by 30 arrow at (125, 248) and a 200-point label give x =
  // min(171, 169) = 169 and y = 288.
  const double x = place->right ? std::max(arrow.minX() - 6 - l.width, 6.0)
                                : std::min(arrow.maxX() + 6, W - l.width - 6);
  const double y = place->top ? arrow.maxY() + 10 : arrow.minY() - 10 - l.height;
  tipsLabel()->setFrame(cg::Rect::make(x, y, l.width, l.height));
  // The OK button is placed only if it exists and has a superview; it is centred on the label, 30
  // points beyond the label's side that faces away from the arrow.
  if (okBtn_ && okBtn_->superview()) {
    cg::Rect label = tipsLabel()->frame();
    cg::Size b = okBtn_->frame().size;
    okBtn_->setFrame(cg::Rect::make(label.midX() - b.width / 2,
                                    place->top ? label.maxY() + 30 : label.minY() - 30 - b.height,
                                    b.width, b.height));
  }
}
