/*
 * Keeps each sticker as an MZMovingView subview and passes events between those views and the
 * owner's blocks. createBaseMovingView positions each view and installs closures that hold this
 * layer weakly; one of them records the selected view in a weak pointer. While a sticker is
 * dragged, a cached remove target fades in at the top or the bottom and follows the finger;
 * releasing over it deletes the selected sticker. data and setData store and rebuild the views
 * with their scale, rotation and centre, and hitTest lets touches on the bare layer through.
 */
#include "editor/toolkit/MZStickerView.h"

#include "editor/toolkit/MZMovingRemoveView.h"
#include "editor/toolkit/MZMovingView.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/MZTipsGuide.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/foundation/Json.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/KeyWindow.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"

namespace {

// setData finds entries only by these keys, so data written under other keys is not read.
constexpr const char* kMovingViews = "MZStickerViewData_movingView";
constexpr const char* kContent = "MZStickerViewData_movingView_content";
constexpr const char* kScale = "MZStickerViewData_movingView_scale";
constexpr const char* kMinScale = "MZStickerViewData_movingView_minScale";
constexpr const char* kMaxScale = "MZStickerViewData_movingView_maxScale";
constexpr const char* kRotation = "MZStickerViewData_movingView_rotation";
constexpr const char* kCenter = "MZStickerViewData_movingView_center";

cg::Point centerOf(const cg::Rect& r) { return {r.midX(), r.midY()}; }

}  // namespace

MZStickerView::MZStickerView(const cg::Rect& frame) : ui::View(frame) {
  setKitClassName("MZStickerView");
  setUserInteractionEnabled(true);
  setClipsToBounds(true);
}

void MZStickerView::MZStickerViewDeactivated() { MZMovingView::setActiveEmoticonView(nullptr); }

// Only MZMovingView subviews count; the remove target, also a subview while shown, is left out.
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
  // Non-positive and NaN scales are ignored, as createStickerItem divides by this value.
  if (!(screenScale > 0)) return;
  screenScale_ = screenScale;
  for (const auto& view : movingViews()) view->setScreenScale(screenScale);
}

void MZStickerView::installTapEnded(MZMovingView& view) {
  // Without a block the view's closure is cleared, so setting an empty block detaches every
  // existing sticker.
  if (!tapEnded_) {
    view.tapEnded = nullptr;
    return;
  }
  // Held weakly: the moving view is a subview of this layer, and a strong capture would make each
  // keep the other alive.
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
  auto window = ui::currentKeyWindow();
  // A new sticker appears at the key window's centre in this view's coordinates, or at this view's
  // own centre when there is no key window.
  view->setCenter(window ? convertPointFromView(centerOf(window->bounds()), window.get())
                         : centerOf(bounds()));
  addSubview(view);
  std::weak_ptr<MZStickerView> weak = sharedAs<MZStickerView>();
  // Only an activation updates the selection, so a view that goes inactive stays selected.
  view->movingActived = [weak](MZMovingView& moving) {
    auto self = weak.lock();
    if (self && moving.isActive())
      self->selectMovingView_ = std::static_pointer_cast<MZMovingView>(moving.shared_from_this());
  };
  installTapEnded(*view);
  // movingBegan and movingEnded are wired only if their blocks were set before the view was made;
  // without a movingBegan block the remove target is never shown for this view.
  if (movingBegan_) {
    view->movingBegan = [weak](MZMovingView& moving) {
      auto self = weak.lock();
      if (!self) return;
      if (self->movingBegan_) self->movingBegan_(moving.item());
      self->showRemoveTarget();
    };
  }
  // Always installed; it does nothing while no remove target is shown.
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
  // setData passes false, so restored stickers come back inactive.
  if (active) MZMovingView::setActiveEmoticonView(view);
  return view;
}

void MZStickerView::createStickerItem(const std::shared_ptr<MZStickerItem>& item) {
  auto view = createBaseMovingView(item, true);
  if (!view) return;
  view->setScreenScale(screenScale_);
  double base = 1;
  // Text stickers take the limits unchanged. Image and video stickers get limits based on their
  // size against half the screen and start at 35% of the screen: on a 390x844 screen, a 200x200
  // view with limits 0.3 and 3 and screen scale 1 gets min 0.2925, max 2.925 and scale 0.6825.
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
  // The pinch hint points at the new sticker's frame in window coordinates.
  if (auto window = ui::currentKeyWindow()) {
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
  // nullptr when the selected view has since left this layer.
  return selected && selected->rawSuperview() == this ? selected->item() : nullptr;
}

void MZStickerView::changeSelectStickerItem(const std::shared_ptr<MZStickerItem>& item) {
  if (auto selected = selectMovingView()) selected->setItem(item);
}

void MZStickerView::showRemoveTarget() {
  if (movingRemoveView()) return;
  const double W = bounds().size.width, H = bounds().size.height;
  // Made once, centred on the width at that moment, and reused for every drag.
  if (!cacheMovingRemoveView_) {
    cacheMovingRemoveView_ =
        std::make_shared<MZMovingRemoveView>(cg::Rect::make((W - 150) / 2, H - 130, 150, 100));
  }
  auto target = cacheMovingRemoveView_;
  target->setAlpha(0);
  target->setSelected(false);
  cg::Rect frame = target->frame();
  auto selected = selectMovingView();
  // Placed away from the sticker: y 30 when the selected sticker's centre lies in the lower half,
  // else H - 130; in an 800-high layer a sticker at y 500 puts the target at 30.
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
  // Once selected, leaving the target dismisses it for the rest of the drag; entering it selects
  // it.
  if (target->isSelected() && !inside) {
    dismissRemoveTarget();
  } else {
    target->setSelected(inside);
  }
}

void MZStickerView::endRemoveTarget() {
  auto target = movingRemoveView();
  if (!target) return;
  // On release over the target the selected sticker is removed and the target goes at once,
  // without fading.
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
  // Cleared before the fade, so further tracking and release ignore the fading target.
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
  // Numbers are read through float, so restored values carry float precision; a missing or
  // non-number field gives the fallback.
  auto number = [](const Json& entry, const char* key, double fallback) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_number() ? static_cast<double>(it->get<float>()) : fallback;
  };
  for (const auto& entry : *views) {
    if (!entry.is_object()) continue;
    auto content = entry.find(kContent);
    auto item = content != entry.end() ? MZStickerItem::fromArchive(*content) : nullptr;
    // Entries that are not objects, or whose item does not unarchive, are skipped, and the rest
    // still load.
    auto view = item ? createBaseMovingView(item, false) : nullptr;
    if (!view) continue;
    // Missing limits keep the view's current ones; scale then defaults to 1 and rotation to 0.
    view->setMinScale(number(entry, kMinScale, view->minScale()));
    view->setMaxScale(number(entry, kMaxScale, view->maxScale()));
    view->setScale(number(entry, kScale, 1), number(entry, kRotation, 0));
    auto center = entry.find(kCenter);
    // Without a valid pair of numbers the view keeps the centre it was given at creation.
    if (center != entry.end() && center->is_array() && center->size() == 2 &&
        (*center)[0].is_number() && (*center)[1].is_number()) {
      view->setCenter({static_cast<double>((*center)[0].get<float>()),
                       static_cast<double>((*center)[1].get<float>())});
    }
  }
}

std::shared_ptr<ui::View> MZStickerView::hitTest(const cg::Point& point, const ui::Event* event) {
  auto view = ui::View::hitTest(point, event);
  // Records whether the touch fell on this layer or inside it, which isEnable reads.
  hitTestSubView_ = view && (view.get() == this || view->isDescendantOfView(this));
  // The bare layer answers nullptr so touches there reach the views beneath; hits on stickers are
  // returned as found.
  return view.get() == this ? nullptr : view;
}
