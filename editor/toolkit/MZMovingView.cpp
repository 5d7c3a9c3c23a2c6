/*
 * Wraps a sticker's display view in a bordered content view with a delete button at its top-left
 * corner and a scale-and-rotate handle at its bottom-right, and turns taps, pans, pinches,
 * rotations and handle drags into position, scale_ and arg_. setScale reapplies these as
 * transforms and resizes the outer view around the scaled content. At most one sticker is active,
 * held in a process-wide slot; activation shows corners and border and arms a timer that clears
 * the slot, which each gesture stops while it lasts and re-arms at its end.
 */
#include "editor/toolkit/MZMovingView.h"

#include <cmath>

#include "editor/toolkit/MZMECommon.h"
#include "editor/toolkit/MZMovingContentView.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/base/ProcessState.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/KeyWindow.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/PinchGestureRecognizer.h"
#include "platform/uikit/RotationGestureRecognizer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Window.h"

namespace {

std::shared_ptr<MZMovingView>& activeMovingView() {
  // The slot is allocated once and never destroyed; the process reset hook clears it instead.
  static std::shared_ptr<MZMovingView>* active = [] {
    auto* a = new std::shared_ptr<MZMovingView>;
    base::ProcessState::addResetHook("MZMovingView.active", [a] { a->reset(); });
    return a;
  }();
  return *active;
}

cg::Point movingViewCentreOf(const cg::Rect& r) { return {r.midX(), r.midY()}; }

}  // namespace

MZMovingView::MZMovingView() { setKitClassName("MZMovingView"); }

// Drops any pending deactivation scheduled with this view as target.
MZMovingView::~MZMovingView() { ns::cancelPreviousPerformRequestsWithTarget(this); }

std::shared_ptr<MZMovingView> MZMovingView::initWithItem(
    const std::shared_ptr<MZStickerItem>& item) {
  auto display = item ? item->displayView() : nullptr;
  if (!display) return nullptr;
  auto view = std::make_shared<MZMovingView>();
  // setup must come first: setItem adds the display to the content view that setup creates.
  view->setup();
  view->setItem(item, display);
  return view;
}

void MZMovingView::setup() {
  contentView_ = std::make_shared<MZMovingContentView>();
  auto layer = contentView_->layer();
  layer->setBorderColor(ui::Color::colorWithWhite(1, 0.8));
  layer->setShadowColor(ui::Color::clearColor());
  layer->setShadowOpacity(0.5);
  layer->setShadowOffset({0, 0});
  layer->setShadowRadius(2);
  addSubview(contentView_);

  // Button, gestures and handle hold the view weakly, so they do not keep it alive.
  std::weak_ptr<MZMovingView> weak = sharedAs<MZMovingView>();
  deleteButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  deleteButton_->setFrame(cg::Rect::make(0, 0, 22, 22));
  deleteButton_->setImage(VexlorEditing::MZME_imageNamed("StickerZoomingViewDelete.png"),
                          ui::kControlStateNormal);
  deleteButton_->addTarget(
      [weak](ui::Control&) {
        if (auto self = weak.lock()) self->pushedDeleteBtn();
      },
      ui::kControlEventTouchUpInside);
  circleView_ = std::make_shared<ui::ImageView>(cg::Rect::make(0, 0, 22, 22));
  circleView_->setImage(VexlorEditing::MZME_imageNamed("StickerZoomingViewCircle.png"));
  circleView_->setUserInteractionEnabled(true);
  for (ui::View* corner :
       {static_cast<ui::View*>(deleteButton_.get()), static_cast<ui::View*>(circleView_.get())}) {
    corner->layer()->setShadowColor(ui::Color::blackColor());
    corner->layer()->setShadowOpacity(0.2);
    corner->layer()->setShadowOffset({0, 0});
    corner->layer()->setShadowRadius(2);
    MZMECommon::MZME_updateCircleShadow(*corner);
  }
  addSubview(deleteButton_);
  addSubview(circleView_);

  auto recognise = [weak](void (MZMovingView::*action)(ui::GestureRecognizer&)) {
    return [weak, action](ui::GestureRecognizer& r) {
      if (auto self = weak.lock()) ((*self).*action)(r);
    };
  };
  // The content view is delegate of all four, so tap, pan, pinch and rotation can run at once.
  std::weak_ptr<ui::GestureRecognizerDelegate> delegate = contentView_;
  std::shared_ptr<ui::GestureRecognizer> recognisers[] = {
      std::make_shared<ui::TapGestureRecognizer>(recognise(&MZMovingView::viewDidTap)),
      std::make_shared<ui::PanGestureRecognizer>(recognise(&MZMovingView::viewDidPan)),
      std::make_shared<ui::PinchGestureRecognizer>(recognise(&MZMovingView::viewDidPinch)),
      std::make_shared<ui::RotationGestureRecognizer>(recognise(&MZMovingView::viewDidRotation))};
  for (auto& r : recognisers) {
    r->setDelegate(delegate);
    contentView_->addGestureRecognizer(r);
  }
  circleView_->addGestureRecognizer(
      std::make_shared<ui::PanGestureRecognizer>(recognise(&MZMovingView::circleViewDidPan)));
  setActive(false);
}

void MZMovingView::setItem(const std::shared_ptr<MZStickerItem>& item) {
  setItem(item, item ? item->displayView() : nullptr);
}

void MZMovingView::setItem(const std::shared_ptr<MZStickerItem>& item,
                           std::shared_ptr<ui::View> display) {
  item_ = item;
  if (view_) view_->removeFromSuperview();
  view_ = std::move(display);
  // An item without a display view removes the whole sticker.
  if (!view_) {
    removeSticker();
    return;
  }
  view_->setUserInteractionEnabled(active_);
  contentView_->addSubview(view_);
  updateFrameWithViewSize(view_->frame().size);
}

void MZMovingView::placeCorners() {
  const cg::Rect content = contentView_->frame();
  deleteButton_->setCenter({content.minX(), content.minY()});
  circleView_->setCenter({content.maxX(), content.maxY()});
}

void MZMovingView::updateFrameWithViewSize(const cg::Size& size) {
  const cg::Point center = this->center();
  // Bounds are set under identity transforms so they are measured unscaled; the content gets 20
  // points around the display, e.g. a 100 × 50 display gives a 140 × 90 content view, and setScale
  // below reapplies scale and rotation and resizes the outer view.
  setTransform(cg::AffineTransform::identity());
  setBounds(cg::Rect::make(0, 0, size.width + 62, size.height + 62));
  setCenter(center);
  contentView_->setTransform(cg::AffineTransform::identity());
  contentView_->setBounds(cg::Rect::make(0, 0, size.width + 40, size.height + 40));
  contentView_->setCenter(movingViewCentreOf(bounds()));
  view_->setCenter(movingViewCentreOf(contentView_->bounds()));
  placeCorners();
  MZMECommon::MZME_updateSquareShadow(*contentView_);
  setScale(scale_, arg_);
}

void MZMovingView::setActive(bool active) {
  const bool changed = active != active_;
  active_ = active;
  // The delete button shows only while active, and never for the main item.
  deleteButton_->setHidden(!(active && !(item_ && item_->isMain())));
  circleView_->setHidden(!active);
  auto layer = contentView_->layer();
  if (active) {
    // Dividing by scale and screen scale undoes the content's scale transform, so the border stays
    // one pixel: at scale 2 on a 2× screen it is 0.25 points, drawn as 0.5 points.
    layer->setBorderWidth(1 / scale_ / screenScale_);
    layer->setCornerRadius(3 / scale_ / screenScale_);
    layer->setShadowColor(ui::Color::blackColor());
  } else {
    layer->setBorderWidth(0);
    layer->setCornerRadius(0);
    layer->setShadowColor(ui::Color::clearColor());
  }
  if (view_) view_->setUserInteractionEnabled(active);
  if (changed && movingActived) movingActived(*this);
}

void MZMovingView::setScale(double scale) { setScale(scale, kKeepRotation); }

void MZMovingView::setScale(double scale, double rotation) {
  // kKeepRotation leaves the stored rotation as it is.
  if (rotation != kKeepRotation) arg_ = rotation;
  // Clamped to [minScale_, maxScale_]; e.g. 5 with a maximum of 3 gives 3.
  scale_ = std::min(std::max(scale, minScale_), maxScale_);
  const cg::Point center = this->center();
  // Rotation is removed while sizing so frames are axis-aligned; the outer view is the scaled
  // content plus 22, half a corner control on each side, so controls centred on the content's
  // corners fit inside: a 140 × 90 content at scale 2 gives 280 × 180 and an outer 302 × 202.
  setTransform(cg::AffineTransform::identity());
  contentView_->setTransform(cg::AffineTransform::makeScale(scale_, scale_));
  const cg::Size content = contentView_->frame().size;
  setBounds(cg::Rect::make(0, 0, content.width + 22, content.height + 22));
  setCenter(center);
  contentView_->setCenter(movingViewCentreOf(bounds()));
  placeCorners();
  // Rotation goes on the whole view last, turning content and corners together.
  setTransform(cg::AffineTransform::makeRotation(arg_));
  if (active_) {
    contentView_->layer()->setBorderWidth(1 / scale_ / screenScale_);
    contentView_->layer()->setCornerRadius(3 / scale_ / screenScale_);
    MZMECommon::MZME_updateSquareShadow(*contentView_);
  }
}

void MZMovingView::setScreenScale(double screenScale) {
  screenScale_ = screenScale;
  const double s = 1 / screenScale;
  deleteButton_->setTransform(cg::AffineTransform::makeScale(s, s));
  circleView_->setTransform(cg::AffineTransform::makeScale(s, s));
  placeCorners();
}

std::shared_ptr<MZMovingView> MZMovingView::activeEmoticonView() { return activeMovingView(); }

void MZMovingView::setActiveEmoticonView(const std::shared_ptr<MZMovingView>& view) {
  auto& current = activeMovingView();
  // Any pending deactivation is dropped even when the same view is set again, and re-armed below
  // for whatever is then active.
  if (current) current->cancelDeactivated();
  if (view != current) {
    auto previous = current;
    // The slot changes before the old view is told, so activeEmoticonView() already returns the
    // new view inside its movingActived callback.
    current = view;
    if (previous) previous->setActive(false);
    if (view) {
      view->setActive(true);
      if (auto superview = view->superview()) superview->bringSubviewToFront(view.get());
    }
  }
  if (current) current->autoDeactivated();
}

void MZMovingView::autoDeactivated() {
  // The delayed block clears whatever sticker is active by then, not necessarily this one.
  ns::performAfterDelay(this, deactivatedDelay_, [] { setActiveEmoticonView(nullptr); });
}

void MZMovingView::cancelDeactivated() { ns::cancelPreviousPerformRequestsWithTarget(this); }

void MZMovingView::removeSticker() {
  cancelDeactivated();
  // A removed sticker must not stay active (it would still be held and answered as selected).
  if (activeMovingView().get() == this) {
    // The flag is cleared directly, so no movingActived call is made and the border and corners
    // are not restyled.
    activeMovingView()->active_ = false;
    activeMovingView().reset();
  }
  removeFromSuperview();
}

void MZMovingView::viewDidTap(ui::GestureRecognizer& recognizer) {
  if (recognizer.state() != ui::GestureRecognizerState::Ended) return;
  const bool wasActive = active_;
  setActiveEmoticonView(sharedAs<MZMovingView>());
  // Passing the state before the tap lets the callback tell a selecting tap from a tap on the
  // sticker already active.
  if (tapEnded) tapEnded(*this, wasActive);
}

void MZMovingView::viewDidPan(ui::GestureRecognizer& recognizer) {
  auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
  ui::View* canvas = this->canvas();
  auto keepAlive = sharedAs<MZMovingView>();
  if (pan.state() == ui::GestureRecognizerState::Began) {
    setActiveEmoticonView(keepAlive);
    initialPoint_ = center();
    // setActiveEmoticonView just armed the deactivation timer; it is stopped so the sticker stays
    // active while dragged.
    cancelDeactivated();
    if (movingBegan) movingBegan(*this);
  }
  // The translation is cumulative from the start, so it is added to the starting centre, not to
  // the current one.
  const cg::Point t = pan.translationInView(canvas);
  setCenter({initialPoint_.x + t.x, initialPoint_.y + t.y});
  if (pan.state() == ui::GestureRecognizerState::Changed && movingChanged) {
    movingChanged(*this, pan.locationInView(canvas));
  }
  if (pan.state() == ui::GestureRecognizerState::Ended) {
    if (canvas) {
      const cg::Rect content = contentView_->convertRectToView(contentView_->bounds(), canvas);
      // Without moveCenter, the sticker comes back only when its content lies wholly outside the
      // canvas; it then animates over 0.25 s to the window's centre, given in canvas coordinates.
      const bool back = moveCenter ? moveCenter(content) : !content.intersects(canvas->bounds());
      auto window = ui::currentKeyWindow();
      if (back && window) {
        const cg::Point target =
            canvas->convertPointFromView(movingViewCentreOf(window->bounds()), window.get());
        std::weak_ptr<MZMovingView> weak = keepAlive;
        ui::View::animateWithDuration(0.25, [weak, target] {
          if (auto self = weak.lock()) self->setCenter(target);
        });
      }
    }
    autoDeactivated();
    if (movingEnded) movingEnded(*this);
  }
}

void MZMovingView::viewDidPinch(ui::GestureRecognizer& recognizer) {
  auto& pinch = static_cast<ui::PinchGestureRecognizer&>(recognizer);
  if (pinch.state() == ui::GestureRecognizerState::Began) {
    setActiveEmoticonView(sharedAs<MZMovingView>());
    cancelDeactivated();
    initialScale_ = scale_;
  } else if (pinch.state() == ui::GestureRecognizerState::Ended) {
    autoDeactivated();
  }
  // Cumulative pinch scale times the starting scale: 1.5 × 2 gives 3, before clamping.
  setScale(initialScale_ * pinch.scale());
}

void MZMovingView::viewDidRotation(ui::GestureRecognizer& recognizer) {
  auto& rotation = static_cast<ui::RotationGestureRecognizer&>(recognizer);
  if (rotation.state() == ui::GestureRecognizerState::Began) {
    setActiveEmoticonView(sharedAs<MZMovingView>());
    cancelDeactivated();
    initialArg_ = arg_;
  } else if (rotation.state() == ui::GestureRecognizerState::Ended) {
    autoDeactivated();
  }
  arg_ = initialArg_ + rotation.rotation();
  // setScale with one argument keeps arg_, so this reapplies the new rotation at the current
  // scale.
  setScale(scale_);
}

void MZMovingView::circleViewDidPan(ui::GestureRecognizer& recognizer) {
  auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
  ui::View* canvas = this->canvas();
  if (pan.state() == ui::GestureRecognizerState::Began) {
    cancelDeactivated();
    initialPoint_ = convertPointToView(circleView_->center(), canvas);
    // The handle's starting offset from the centre gives the reference distance and angle.
    const cg::Point d{initialPoint_.x - center().x, initialPoint_.y - center().y};
    startDistance_ = std::hypot(d.x, d.y);
    startAngle_ = std::atan2(d.y, d.x);
    initialArg_ = arg_;
    initialScale_ = scale_;
  } else if (pan.state() == ui::GestureRecognizerState::Ended) {
    autoDeactivated();
  }
  const cg::Point t = pan.translationInView(canvas);
  const cg::Point p{initialPoint_.x + t.x - center().x, initialPoint_.y + t.y - center().y};
  const double rotation = std::atan2(p.y, p.x) + initialArg_ - startAngle_;
  // Scale follows the ratio of distances and rotation the change of angle: starting 100 away at
  // angle 0 and dragged to 150 away at π/2 multiplies the scale by 1.5 and adds π/2.
  setScale(std::hypot(p.x, p.y) * initialScale_ / startDistance_, rotation);
}

void MZMovingView::pushedDeleteBtn() {
  cancelDeactivated();
  removeSticker();
}

std::shared_ptr<ui::View> MZMovingView::hitTest(const cg::Point& point, const ui::Event* event) {
  auto view = ui::View::hitTest(point, event);
  // A touch on nothing, or only on this view's own margin, clears the active sticker and falls
  // through to the views behind.
  if (!view || view.get() == this) {
    setActiveEmoticonView(nullptr);
    return nullptr;
  }
  return view;
}
