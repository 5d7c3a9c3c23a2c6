#include "editor/toolkit/MZStickerView.h"

#include <cmath>

#include "editor/toolkit/MZMECommon.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/MZTipsGuide.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/base/ProcessState.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/PinchGestureRecognizer.h"
#include "platform/uikit/RotationGestureRecognizer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Window.h"

namespace {

constexpr const char* kMovingViews = "MZStickerViewData_movingView";
constexpr const char* kContent = "MZStickerViewData_movingView_content";
constexpr const char* kScale = "MZStickerViewData_movingView_scale";
constexpr const char* kMinScale = "MZStickerViewData_movingView_minScale";
constexpr const char* kMaxScale = "MZStickerViewData_movingView_maxScale";
constexpr const char* kRotation = "MZStickerViewData_movingView_rotation";
constexpr const char* kCenter = "MZStickerViewData_movingView_center";

std::shared_ptr<MZMovingView>& activeView() {
  static std::shared_ptr<MZMovingView>* active = [] {
    auto* a = new std::shared_ptr<MZMovingView>;
    base::ProcessState::addResetHook("MZMovingView.active", [a] { a->reset(); });
    return a;
  }();
  return *active;
}

std::shared_ptr<ui::Window> stickerKeyWindow() {
  auto app = ui::Application::sharedApplication();
  return app ? app->keyWindow() : nullptr;
}

cg::Point centerOf(const cg::Rect& r) { return {r.midX(), r.midY()}; }

}  // namespace

// Content view.

MZMovingContentView::MZMovingContentView(const cg::Rect& frame) : ui::View(frame) {}

bool MZMovingContentView::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
    ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) {
  return recognizer.rawView() == this && other.rawView() == this;
}

// Remove target.

MZMovingRemoveView::MZMovingRemoveView(const cg::Rect& frame)
    : ui::View(frame),
      normailColor_(ui::Color::colorWithWhite(0, 0.5)),
      selectedColor_(ui::Color::colorWithRed(218 / 255.0, 73 / 255.0, 76 / 255.0, 1)) {
  setBackgroundColor(ui::Color::clearColor());
  setUserInteractionEnabled(false);
  const double w = frame.size.width, h = frame.size.height;
  auto content = std::make_shared<ui::View>(bounds());
  addSubview(content);
  auto imageView = std::make_shared<ui::ImageView>(cg::Rect::make(10, 20, w - 20, h * 0.6 - 30));
  imageView->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  content->addSubview(imageView);
  auto label = std::make_shared<ui::Label>(cg::Rect::make(10, h * 0.6, w - 20, h * 0.4 - 10));
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setTextColor(ui::Color::whiteColor());
  label->setNumberOfLines(1);
  label->setFont(ui::Font::systemFontOfSize(15));
  content->addSubview(label);
  contentView_ = content;
  imageView_ = imageView;
  label_ = label;
  MZMECommon::MZME_setCornerRadius(*content, static_cast<float>(w * 0.1));
  applyLook();
}

void MZMovingRemoveView::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  applyLook();
}

void MZMovingRemoveView::applyLook() {
  if (auto content = contentView_.lock())
    content->setBackgroundColor(selected_ ? selectedColor_ : normailColor_);
  if (auto image = imageView_.lock()) {
    image->setImage(VexlorEditing::MZME_imageNamed(selected_ ? "EditImageStickRemove_HL.png"
                                                             : "EditImageStickRemove.png"));
  }
  if (auto label = label_.lock()) {
    label->setText(VexlorEditing::MZME_localizedStringForKey(
        selected_ ? "_MZME_sticker_remove_selected" : "_MZME_sticker_remove_normal"));
  }
}

// Moving view.

MZMovingView::MZMovingView() { setKitClassName("MZMovingView"); }

MZMovingView::~MZMovingView() { ns::cancelPreviousPerformRequestsWithTarget(this); }

std::shared_ptr<MZMovingView> MZMovingView::initWithItem(
    const std::shared_ptr<MZStickerItem>& item) {
  auto display = item ? item->displayView() : nullptr;
  if (!display) return nullptr;
  auto view = std::make_shared<MZMovingView>();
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
  setTransform(cg::AffineTransform::identity());
  setBounds(cg::Rect::make(0, 0, size.width + 62, size.height + 62));
  setCenter(center);
  contentView_->setTransform(cg::AffineTransform::identity());
  contentView_->setBounds(cg::Rect::make(0, 0, size.width + 40, size.height + 40));
  contentView_->setCenter(centerOf(bounds()));
  view_->setCenter(centerOf(contentView_->bounds()));
  placeCorners();
  MZMECommon::MZME_updateSquareShadow(*contentView_);
  setScale(scale_, arg_);
}

void MZMovingView::setActive(bool active) {
  const bool changed = active != active_;
  active_ = active;
  deleteButton_->setHidden(!(active && !(item_ && item_->isMain())));
  circleView_->setHidden(!active);
  auto layer = contentView_->layer();
  if (active) {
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
  if (rotation != kKeepRotation) arg_ = rotation;
  scale_ = std::min(std::max(scale, minScale_), maxScale_);
  const cg::Point center = this->center();
  setTransform(cg::AffineTransform::identity());
  contentView_->setTransform(cg::AffineTransform::makeScale(scale_, scale_));
  const cg::Size content = contentView_->frame().size;
  setBounds(cg::Rect::make(0, 0, content.width + 22, content.height + 22));
  setCenter(center);
  contentView_->setCenter(centerOf(bounds()));
  placeCorners();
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

std::shared_ptr<MZMovingView> MZMovingView::activeEmoticonView() { return activeView(); }

void MZMovingView::setActiveEmoticonView(const std::shared_ptr<MZMovingView>& view) {
  auto& current = activeView();
  if (current) current->cancelDeactivated();
  if (view != current) {
    auto previous = current;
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
  ns::performAfterDelay(this, deactivatedDelay_, [] { setActiveEmoticonView(nullptr); });
}

void MZMovingView::cancelDeactivated() { ns::cancelPreviousPerformRequestsWithTarget(this); }

void MZMovingView::removeSticker() {
  cancelDeactivated();
  // A removed sticker must not stay active (it would still be held and answered as selected).
  if (activeView().get() == this) {
    activeView()->active_ = false;
    activeView().reset();
  }
  removeFromSuperview();
}

void MZMovingView::viewDidTap(ui::GestureRecognizer& recognizer) {
  if (recognizer.state() != ui::GestureRecognizerState::Ended) return;
  const bool wasActive = active_;
  setActiveEmoticonView(sharedAs<MZMovingView>());
  if (tapEnded) tapEnded(*this, wasActive);
}

void MZMovingView::viewDidPan(ui::GestureRecognizer& recognizer) {
  auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
  ui::View* canvas = this->canvas();
  auto keepAlive = sharedAs<MZMovingView>();
  if (pan.state() == ui::GestureRecognizerState::Began) {
    setActiveEmoticonView(keepAlive);
    initialPoint_ = center();
    cancelDeactivated();
    if (movingBegan) movingBegan(*this);
  }
  const cg::Point t = pan.translationInView(canvas);
  setCenter({initialPoint_.x + t.x, initialPoint_.y + t.y});
  if (pan.state() == ui::GestureRecognizerState::Changed && movingChanged) {
    movingChanged(*this, pan.locationInView(canvas));
  }
  if (pan.state() == ui::GestureRecognizerState::Ended) {
    if (canvas) {
      const cg::Rect content = contentView_->convertRectToView(contentView_->bounds(), canvas);
      const bool back = moveCenter ? moveCenter(content) : !content.intersects(canvas->bounds());
      auto window = stickerKeyWindow();
      if (back && window) {
        const cg::Point target =
            canvas->convertPointFromView(centerOf(window->bounds()), window.get());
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
  setScale(scale_);
}

void MZMovingView::circleViewDidPan(ui::GestureRecognizer& recognizer) {
  auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
  ui::View* canvas = this->canvas();
  if (pan.state() == ui::GestureRecognizerState::Began) {
    cancelDeactivated();
    initialPoint_ = convertPointToView(circleView_->center(), canvas);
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
  setScale(std::hypot(p.x, p.y) * initialScale_ / startDistance_, rotation);
}

void MZMovingView::pushedDeleteBtn() {
  cancelDeactivated();
  removeSticker();
}

std::shared_ptr<ui::View> MZMovingView::hitTest(const cg::Point& point, const ui::Event* event) {
  auto view = ui::View::hitTest(point, event);
  if (!view || view.get() == this) {
    setActiveEmoticonView(nullptr);
    return nullptr;
  }
  return view;
}

// Canvas.

MZStickerView::MZStickerView(const cg::Rect& frame) : ui::View(frame) {
  setKitClassName("MZStickerView");
  setUserInteractionEnabled(true);
  setClipsToBounds(true);
}

void MZStickerView::MZStickerViewDeactivated() { MZMovingView::setActiveEmoticonView(nullptr); }

std::vector<std::shared_ptr<MZMovingView>> MZStickerView::movingViews() const {
  std::vector<std::shared_ptr<MZMovingView>> views;
  for (const auto& subview : subviews()) {
    if (auto moving = std::dynamic_pointer_cast<MZMovingView>(subview)) views.push_back(moving);
  }
  return views;
}

bool MZStickerView::isEnable() const {
  auto selected = selectMovingView();
  return hitTestSubView_ && selected && selected->isActive();
}

void MZStickerView::setScreenScale(double screenScale) {
  if (!(screenScale > 0)) return;
  screenScale_ = screenScale;
  for (const auto& view : movingViews()) view->setScreenScale(screenScale);
}

void MZStickerView::installTapEnded(MZMovingView& view) {
  if (!tapEnded_) {
    view.tapEnded = nullptr;
    return;
  }
  std::weak_ptr<MZStickerView> weak = sharedAs<MZStickerView>();
  view.tapEnded = [weak](MZMovingView& moving, bool wasActive) {
    auto self = weak.lock();
    if (self && self->tapEnded_) self->tapEnded_(moving.item(), wasActive);
  };
}

void MZStickerView::installMoveCenter(MZMovingView& view) {
  if (!moveCenter_) {
    view.moveCenter = nullptr;
    return;
  }
  std::weak_ptr<MZStickerView> weak = sharedAs<MZStickerView>();
  view.moveCenter = [weak](cg::Rect rect) {
    auto self = weak.lock();
    return self && self->moveCenter_ ? self->moveCenter_(rect) : false;
  };
}

void MZStickerView::setTapEnded(
    std::function<void(const std::shared_ptr<MZStickerItem>&, bool)> block) {
  tapEnded_ = std::move(block);
  for (const auto& view : movingViews()) installTapEnded(*view);
}

void MZStickerView::setMoveCenter(std::function<bool(cg::Rect)> block) {
  moveCenter_ = std::move(block);
  for (const auto& view : movingViews()) installMoveCenter(*view);
}

std::shared_ptr<MZMovingView> MZStickerView::createBaseMovingView(
    const std::shared_ptr<MZStickerItem>& item, bool active) {
  auto view = MZMovingView::initWithItem(item);
  if (!view) return nullptr;
  auto window = stickerKeyWindow();
  view->setCenter(window ? convertPointFromView(centerOf(window->bounds()), window.get())
                         : centerOf(bounds()));
  addSubview(view);
  std::weak_ptr<MZStickerView> weak = sharedAs<MZStickerView>();
  view->movingActived = [weak](MZMovingView& moving) {
    auto self = weak.lock();
    if (self && moving.isActive())
      self->selectMovingView_ = std::static_pointer_cast<MZMovingView>(moving.shared_from_this());
  };
  installTapEnded(*view);
  if (movingBegan_) {
    view->movingBegan = [weak](MZMovingView& moving) {
      auto self = weak.lock();
      if (!self) return;
      if (self->movingBegan_) self->movingBegan_(moving.item());
      self->showRemoveTarget();
    };
  }
  view->movingChanged = [weak](MZMovingView&, cg::Point finger) {
    if (auto self = weak.lock()) self->trackRemoveTarget(finger);
  };
  if (movingEnded_) {
    view->movingEnded = [weak](MZMovingView& moving) {
      auto self = weak.lock();
      if (!self) return;
      if (self->movingEnded_) self->movingEnded_(moving.item());
      self->endRemoveTarget();
    };
  }
  installMoveCenter(*view);
  if (active) MZMovingView::setActiveEmoticonView(view);
  return view;
}

void MZStickerView::createStickerItem(const std::shared_ptr<MZStickerItem>& item) {
  auto view = createBaseMovingView(item, true);
  if (!view) return;
  view->setScreenScale(screenScale_);
  double base = 1;
  if (!item->image() && !item->asset()) {
    view->setMinScale(minScale_);
    view->setMaxScale(maxScale_);
  } else {
    const cg::Size screen = ui::Screen::mainScreen()->bounds().size;
    const cg::Size size = view->view()->frame().size;
    const double W = screen.width, H = screen.height, w = size.width, h = size.height;
    view->setMinScale(std::min(minScale_ * W * 0.5 / w, minScale_ * H * 0.5 / h) / screenScale_);
    view->setMaxScale(std::min(maxScale_ * W * 0.5 / w, maxScale_ * H * 0.5 / h) / screenScale_);
    const double share = static_cast<double>(0.35f);
    base = std::min(W * share / w, H * share / h);
  }
  view->setScale(base / screenScale_);
  if (auto window = stickerKeyWindow()) {
    mz_showInView(*this, window,
                  std::vector<cg::Rect>{view->convertRectToView(view->bounds(), window.get())},
                  {VexlorEditing::MZME_localizedStringForKey(
                      "_MZME_UserGuide_StickerView_MovingView_Pinch")});
  }
}

void MZStickerView::activeSelectStickerView() {
  MZMovingView::setActiveEmoticonView(selectMovingView());
}

void MZStickerView::removeSelectStickerView() {
  if (auto selected = selectMovingView()) selected->removeSticker();
}

std::shared_ptr<MZStickerItem> MZStickerView::getSelectStickerItem() const {
  auto selected = selectMovingView();
  return selected && selected->rawSuperview() == this ? selected->item() : nullptr;
}

void MZStickerView::changeSelectStickerItem(const std::shared_ptr<MZStickerItem>& item) {
  if (auto selected = selectMovingView()) selected->setItem(item);
}

void MZStickerView::showRemoveTarget() {
  if (movingRemoveView()) return;
  const double W = bounds().size.width, H = bounds().size.height;
  if (!cacheMovingRemoveView_) {
    cacheMovingRemoveView_ =
        std::make_shared<MZMovingRemoveView>(cg::Rect::make((W - 150) / 2, H - 130, 150, 100));
  }
  auto target = cacheMovingRemoveView_;
  target->setAlpha(0);
  target->setSelected(false);
  cg::Rect frame = target->frame();
  auto selected = selectMovingView();
  frame.origin.y = selected && selected->center().y > H / 2 ? 30 : H - 130;
  target->setFrame(frame);
  addSubview(target);
  movingRemoveView_ = target;
  std::weak_ptr<MZMovingRemoveView> weak = target;
  ui::View::animateWithDuration(0.25, [weak] {
    if (auto t = weak.lock()) t->setAlpha(1);
  });
}

void MZStickerView::trackRemoveTarget(cg::Point finger) {
  auto target = movingRemoveView();
  if (!target) return;
  const bool inside = target->frame().contains(finger);
  if (target->isSelected() && !inside) {
    dismissRemoveTarget();
  } else {
    target->setSelected(inside);
  }
}

void MZStickerView::endRemoveTarget() {
  auto target = movingRemoveView();
  if (!target) return;
  if (target->isSelected()) {
    if (auto selected = selectMovingView()) selected->removeSticker();
    movingRemoveView_.reset();
    target->removeFromSuperview();
  } else {
    dismissRemoveTarget();
  }
}

void MZStickerView::dismissRemoveTarget() {
  auto target = movingRemoveView();
  movingRemoveView_.reset();
  if (!target) return;
  std::weak_ptr<MZMovingRemoveView> weak = target;
  ui::View::animateWithDuration(
      0.25,
      [weak] {
        if (auto t = weak.lock()) t->setAlpha(0);
      },
      [weak](bool) {
        if (auto t = weak.lock()) t->removeFromSuperview();
      });
}

std::optional<Json> MZStickerView::data() const {
  Json views = Json::array();
  for (const auto& view : movingViews()) {
    views.push_back({{kContent, view->item()->archive()},
                     {kScale, view->scale()},
                     {kMinScale, view->minScale()},
                     {kMaxScale, view->maxScale()},
                     {kRotation, view->rotation()},
                     {kCenter, {view->center().x, view->center().y}}});
  }
  if (views.empty()) return std::nullopt;
  return Json{{kMovingViews, std::move(views)}};
}

void MZStickerView::setData(const std::optional<Json>& data) {
  if (!data || !data->is_object()) return;
  auto views = data->find(kMovingViews);
  if (views == data->end() || !views->is_array()) return;
  auto number = [](const Json& entry, const char* key, double fallback) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_number() ? static_cast<double>(it->get<float>()) : fallback;
  };
  for (const auto& entry : *views) {
    if (!entry.is_object()) continue;
    auto content = entry.find(kContent);
    auto item = content != entry.end() ? MZStickerItem::fromArchive(*content) : nullptr;
    auto view = item ? createBaseMovingView(item, false) : nullptr;
    if (!view) continue;
    view->setMinScale(number(entry, kMinScale, view->minScale()));
    view->setMaxScale(number(entry, kMaxScale, view->maxScale()));
    view->setScale(number(entry, kScale, 1), number(entry, kRotation, 0));
    auto center = entry.find(kCenter);
    if (center != entry.end() && center->is_array() && center->size() == 2 &&
        (*center)[0].is_number() && (*center)[1].is_number()) {
      view->setCenter({static_cast<double>((*center)[0].get<float>()),
                       static_cast<double>((*center)[1].get<float>())});
    }
  }
}

std::shared_ptr<ui::View> MZStickerView::hitTest(const cg::Point& point, const ui::Event* event) {
  auto view = ui::View::hitTest(point, event);
  hitTestSubView_ = view && (view.get() == this || view->isDescendantOfView(this));
  return view.get() == this ? nullptr : view;
}
