/*
 * Keeps a layer tree with its geometry, appearance and animations. Parents own their sublayers
 * through sublayers_ while each child holds a raw superlayer_ back pointer, which attach and
 * detachFromSuperlayer keep in step. Animatable setters call willChange before storing the new
 * value, so the delegate (the view first, else delegate_) can return an action that is added as an
 * animation; didChange then fills that animation's missing to value with the new model value.
 * scheduleEnd queues each finite animation's end on the main queue, and shownValue folds the
 * running from/to animations over the model value to give presentation values.
 */
#include "platform/uikit/Layer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/View.h"

namespace ca {
namespace {

// Used to drop a position with NaN or infinite coordinates.
bool finite(const cg::Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Where the running from/to animations of `keyPath` take `model`: the latest plain one replaces
// what is below it, additive ones move it. Those started by property changes (under the
// property's own name) count only with `implicitToo`.
AnimationValue shownValue(
    const std::vector<std::pair<std::string, std::shared_ptr<Animation>>>& list,
    const std::string& keyPath, const AnimationValue& model, bool implicitToo) {
  // Animations apply in the list's order, which is the order they were added, so a later plain one
  // overrides an earlier one.
  const double now = currentMediaTime();
  AnimationValue shown = model;
  for (const auto& [key, animation] : list) {
    const auto* basic = dynamic_cast<const BasicAnimation*>(animation.get());
    if (!basic || basic->keyPath() != keyPath || !basic->isRunning()) continue;
    // Implicit animations are the ones willChange adds under the key path itself or the key path
    // with "-N", as in "opacity-2".
    if (!implicitToo && (key == keyPath || key.rfind(keyPath + "-", 0) == 0)) continue;
    if (std::holds_alternative<std::monostate>(basic->fromValue()) &&
        std::holds_alternative<std::monostate>(basic->toValue()))
      continue;
    // Skipped when progressAt gives nothing for now.
    if (!basic->progressAt(now)) continue;
    AnimationValue reached = basic->valueAt(now, model);
    if (basic->isAdditive()) {
      const AnimationValue& to =
          std::holds_alternative<std::monostate>(basic->toValue()) ? model : basic->toValue();
      shown = offsetBy(shown, reached, to);
    } else {
      shown = std::move(reached);
    }
  }
  return shown;
}

}  // namespace

Layer::Layer() = default;

Layer::~Layer() {
  // Children outlive this layer only through other owners, so their back pointers are cleared
  // first.
  for (auto& sublayer : sublayers_) sublayer->superlayer_ = nullptr;
  // Running animations are stopped as unfinished.
  for (auto& entry : animations_) entry.second->stop(false);
}

void Layer::setBounds(const cg::Rect& bounds) {
  willChange("bounds");
  // Layout is needed only when the size changes; a moved origin alone does not mark it, but still
  // counts as a geometry change below.
  if (bounds.size != bounds_.size) needsLayout_ = true;
  // Compared before the assignment, while the old bounds are still there.
  bool changed = !(bounds == bounds_);
  bounds_ = bounds;
  didChange("bounds");
  if (changed) geometryDidChange();
}

void Layer::setPosition(const cg::Point& position) {
  if (!finite(position)) return;
  willChange("position");
  position_ = position;
  didChange("position");
}

void Layer::setAnchorPoint(const cg::Point& anchorPoint) {
  willChange("anchorPoint");
  anchorPoint_ = anchorPoint;
}

void Layer::setAffineTransform(const cg::AffineTransform& transform) {
  willChange("transform");
  transform_ = transform;
  didChange("transform");
}

cg::Rect Layer::frame() const { return transformToSuperlayer().apply(bounds_); }

void Layer::setFrame(const cg::Rect& frame) {
  // A null frame is ignored. For a frame of (10, 20, 100, 50) with anchor (0.5, 0.5) and an
  // identity transform, position becomes (60, 45) and the bounds size 100 × 50.
  if (frame.isNull()) return;
  cg::Rect f = frame.standardized();
  cg::Size size = f.size;
  if (!transform_.isIdentity()) {
    // With a transform, the bounds size is the frame size taken back through the inverse, so a 2×
    // scale and a 100-wide frame give 50-wide bounds.
    size = transform_.inverted().apply(cg::Rect{{0, 0}, f.size}).size;
  }
  setPosition(
      {f.origin.x + anchorPoint_.x * f.size.width, f.origin.y + anchorPoint_.y * f.size.height});
  setBounds({bounds_.origin, size});
}

void Layer::setOpacity(double opacity) {
  willChange("opacity");
  opacity_ = opacity;
  didChange("opacity");
}

void Layer::setHidden(bool hidden) {
  willChange("hidden");
  hidden_ = hidden;
}

void Layer::setBackgroundColor(std::optional<ui::Color> color) {
  willChange("backgroundColor");
  backgroundColor_ = color;
}

void Layer::setCornerRadius(double radius) {
  willChange("cornerRadius");
  cornerRadius_ = radius;
  didChange("cornerRadius");
}

void Layer::setBorderWidth(double width) {
  willChange("borderWidth");
  borderWidth_ = width;
}

void Layer::setBorderColor(std::optional<ui::Color> color) {
  willChange("borderColor");
  borderColor_ = color;
}

void Layer::setShadowColor(std::optional<ui::Color> color) {
  willChange("shadowColor");
  shadowColor_ = color;
}

void Layer::setShadowOpacity(double opacity) {
  willChange("shadowOpacity");
  shadowOpacity_ = opacity;
}

void Layer::setShadowOffset(const cg::Size& offset) {
  willChange("shadowOffset");
  shadowOffset_ = offset;
}

void Layer::setShadowRadius(double radius) {
  willChange("shadowRadius");
  shadowRadius_ = radius;
}

void Layer::setContents(cg::ImageRef image) { contents_ = std::move(image); }

void Layer::setMask(std::shared_ptr<Layer> mask) {
  // A layer cannot be its own mask; a new mask is first taken out of any sublayer list it is in.
  if (mask.get() == this) return;
  if (mask) mask->removeFromSuperlayer();
  mask_ = std::move(mask);
}

std::shared_ptr<Layer> Layer::superlayer() const {
  if (!superlayer_) return nullptr;
  // weak_from_this gives null when the superlayer is not owned by a shared_ptr.
  return std::static_pointer_cast<Layer>(superlayer_->weak_from_this().lock());
}

void Layer::attach(std::shared_ptr<Layer> layer, std::size_t index) {
  if (!layer || layer.get() == this) return;
  // Keep the layer alive while it moves between parents.
  std::shared_ptr<Layer> keep = layer;
  if (layer->superlayer_ == this) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
    std::size_t old = static_cast<std::size_t>(it - sublayers_.begin());
    sublayers_.erase(it);
    // Erasing the old slot shifts later ones down: with [A, B, C], moving A to index 3 erases slot
    // 0, index becomes 2, and A ends up last.
    if (index > old) --index;
  } else {
    layer->detachFromSuperlayer();
  }
  // Out-of-range indexes put the layer on top.
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
  layer->superlayer_ = this;
  needsLayout_ = true;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
  std::size_t end = sublayers_.size();
  attach(std::move(layer), end);
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
  attach(std::move(layer), index);
}

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling) {
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                         [&](const auto& l) { return l.get() == sibling; });
  // An unknown sibling puts the layer at the bottom; in insertSublayerAbove it puts it on top.
  std::size_t index =
      it == sublayers_.end() ? 0 : static_cast<std::size_t>(it - sublayers_.begin());
  attach(std::move(layer), index);
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling) {
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                         [&](const auto& l) { return l.get() == sibling; });
  std::size_t index = it == sublayers_.end()
                          ? sublayers_.size()
                          : static_cast<std::size_t>(it - sublayers_.begin()) + 1;
  attach(std::move(layer), index);
}

void Layer::replaceSublayer(const Layer* oldLayer, std::shared_ptr<Layer> newLayer) {
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                         [&](const auto& l) { return l.get() == oldLayer; });
  // Nothing happens when oldLayer is not a child; a null newLayer just removes the old one.
  if (it == sublayers_.end()) return;
  std::size_t index = static_cast<std::size_t>(it - sublayers_.begin());
  // Held here so the old layer lives until the replacement is attached.
  std::shared_ptr<Layer> old = *it;
  old->detachFromSuperlayer();
  if (newLayer) attach(std::move(newLayer), index);
}

void Layer::detachFromSuperlayer() {
  if (!superlayer_) return;
  auto& siblings = superlayer_->sublayers_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [&](const auto& l) { return l.get() == this; });
  // Cleared before the erase because the erase may destroy this layer.
  superlayer_ = nullptr;
  if (it != siblings.end()) siblings.erase(it);  // may release this layer: touch nothing after
}

void Layer::removeFromSuperlayer() {
  if (!superlayer_) return;
  // Holds this layer alive across the erase; it stays empty when the layer is not owned by a
  // shared_ptr.
  auto keep = weak_from_this().lock();
  detachFromSuperlayer();
}

void Layer::renderInContext(const std::shared_ptr<cg::Context>& context) {
  ui::Renderer::renderLayerInContext(*this, context);
}

void Layer::display() {
  // Cleared before the delegate runs, so a redisplay it requests stays set.
  needsDisplay_ = false;
  if (LayerDelegate* d = effectiveDelegate()) d->displayLayer(*this);
}

void Layer::drawInContext(cg::Context& context) {
  if (LayerDelegate* d = effectiveDelegate()) d->drawLayer(*this, context);
}

void Layer::layoutIfNeeded() {
  if (!needsLayout_) return;
  // Cleared before laying out so a layout request made during layout is kept.
  needsLayout_ = false;
  layoutSublayers();
}

void Layer::layoutSublayers() {
  if (LayerDelegate* d = effectiveDelegate()) d->layoutSublayersOfLayer(*this);
}

LayerDelegate* Layer::effectiveDelegate() const {
  // The view wins over delegate_, which is held weakly and may have expired.
  if (view_) return view_;
  auto d = delegate_.lock();
  return d.get();
}

cg::AffineTransform Layer::transformToSuperlayer() const {
  double ax = bounds_.origin.x + anchorPoint_.x * bounds_.size.width;
  double ay = bounds_.origin.y + anchorPoint_.y * bounds_.size.height;
  // Moves the anchor point to the origin, applies transform_, then moves to position_: bounds (0,
  // 0, 100, 50), anchor (0.5, 0.5) and position (60, 45) map the point (0, 0) to (10, 20).
  return cg::AffineTransform::makeTranslation(-ax, -ay)
      .concat(transform_)
      .concat(cg::AffineTransform::makeTranslation(position_.x, position_.y));
}

cg::AffineTransform Layer::transformToRoot() const {
  cg::AffineTransform t = transformToSuperlayer();
  // Concatenated child first, then each ancestor up to the topmost layer.
  for (const Layer* l = superlayer_; l; l = l->superlayer_)
    t = t.concat(l->transformToSuperlayer());
  return t;
}

cg::Point Layer::convertPointToLayer(const cg::Point& point, const Layer* layer) const {
  cg::Point screen = transformToRoot().apply(point);
  // A null layer means the topmost layer's coordinates; the other conversions read null the same
  // way.
  if (!layer) return screen;
  return layer->transformToRoot().inverted().apply(screen);
}

cg::Point Layer::convertPointFromLayer(const cg::Point& point, const Layer* layer) const {
  cg::Point screen = layer ? layer->transformToRoot().apply(point) : point;
  return transformToRoot().inverted().apply(screen);
}

cg::Rect Layer::convertRectToLayer(const cg::Rect& rect, const Layer* layer) const {
  cg::AffineTransform t = transformToRoot();
  if (layer) t = t.concat(layer->transformToRoot().inverted());
  return t.apply(rect);
}

cg::Rect Layer::convertRectFromLayer(const cg::Rect& rect, const Layer* layer) const {
  cg::AffineTransform t = layer ? layer->transformToRoot() : cg::AffineTransform::identity();
  t = t.concat(transformToRoot().inverted());
  return t.apply(rect);
}

bool Layer::containsPoint(const cg::Point& point) const { return bounds_.contains(point); }

std::shared_ptr<Layer> Layer::hitTest(const cg::Point& point) {
  // point is in the superlayer's coordinates. Hidden or fully transparent layers and their
  // sublayers are never hit.
  if (hidden_ || opacity_ <= 0) return nullptr;
  cg::Point local = transformToSuperlayer().inverted().apply(point);
  bool inside = containsPoint(local);
  if (masksToBounds_ && !inside) return nullptr;
  // Last sublayer first, since it is drawn on top; without masksToBounds a sublayer can be hit
  // outside this layer's bounds.
  for (auto it = sublayers_.rbegin(); it != sublayers_.rend(); ++it) {
    if (auto hit = (*it)->hitTest(local)) return hit;
  }
  // shared_from_this requires this layer to be owned by a shared_ptr.
  if (inside) return std::static_pointer_cast<Layer>(shared_from_this());
  return nullptr;
}

void Layer::willChange(const std::string& key) {
  LayerDelegate* d = effectiveDelegate();
  if (!d) return;
  if (auto action = d->actionForLayer(*this, key)) {
    // Animations made by the view's block animations run side by side on one property, as the
    // device's additive animations do; give each its own key.
    std::string unique = key;
    // Gives "bounds", then "bounds-1", "bounds-2" and so on, so no running animation is replaced.
    for (int n = 1; animationForKey(unique); ++n) unique = key + "-" + std::to_string(n);
    auto basic = std::dynamic_pointer_cast<BasicAnimation>(action);
    if (basic && basic->keyPath() == key &&
        std::holds_alternative<std::monostate>(basic->toValue())) {
      // Only an action on this key with no to value is remembered; didChange completes it with the
      // new model value.
      changing_ = basic;
    }
    addAnimation(std::move(action), unique);
  }
}

void Layer::didChange(const std::string& key) {
  if (!changing_) return;
  // Cleared whatever the key, so an action is never completed by a later, unrelated change.
  auto basic = std::move(changing_);
  changing_ = nullptr;
  if (basic->keyPath() == key) basic->setToValue(modelValue(key));
}

void Layer::addAnimation(std::shared_ptr<Animation> animation, const std::string& key) {
  // An animation that is running or already stopped cannot be added again.
  if (!animation || animation->stopped_ || animation->running_) return;
  for (auto it = animations_.begin(); it != animations_.end(); ++it) {
    if (it->first == key) {
      auto old = it->second;
      animations_.erase(it);
      // A previous animation under the same key is replaced and stopped as unfinished.
      old->stop(false);
      break;
    }
  }
  animations_.emplace_back(key, animation);
  animation->start(currentMediaTime());
  scheduleEnd(animation);
}

void Layer::scheduleEnd(const std::shared_ptr<Animation>& animation) {
  double active = animation->activeDuration();
  // Animations that never end (an infinite active duration) are not scheduled.
  if (!std::isfinite(active)) return;
  double end = animation->beginTime() + active;
  auto at = std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(end));
  // Weak references keep neither the layer nor the animation alive while the end is queued.
  std::weak_ptr<Layer> weakLayer = std::static_pointer_cast<Layer>(shared_from_this());
  std::weak_ptr<Animation> weakAnimation = animation;
  dispatch::MainQueue::shared()->at(at, [weakLayer, weakAnimation] {
    auto layer = weakLayer.lock();
    auto animation = weakAnimation.lock();
    // Nothing is done when the animation was removed or stopped earlier.
    if (!animation || !animation->isRunning()) return;
    if (layer) {
      layer->animationEnded(animation);
    } else {
      // With the layer gone the animation still ends as finished.
      animation->stop(true);
    }
  });
}

void Layer::animationEnded(const std::shared_ptr<Animation>& animation) {
  // Animations not removed on completion stay in the list after they stop.
  if (animation->isRemovedOnCompletion()) {
    std::erase_if(animations_, [&](const auto& entry) { return entry.second == animation; });
  }
  animation->stop(true);
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const {
  for (const auto& [k, animation] : animations_) {
    if (k == key) return animation;
  }
  return nullptr;
}

void Layer::removeAnimationForKey(const std::string& key) {
  for (auto it = animations_.begin(); it != animations_.end(); ++it) {
    if (it->first == key) {
      auto animation = it->second;
      animations_.erase(it);
      animation->stop(false);
      return;
    }
  }
}

void Layer::removeAllAnimations() {
  // The list is moved out and cleared first, so stop handlers see an empty list rather than one
  // being iterated.
  auto removed = std::move(animations_);
  animations_.clear();
  for (auto& entry : removed) entry.second->stop(false);
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& entry : animations_) keys.push_back(entry.first);
  return keys;
}

AnimationValue Layer::presentationValue(const std::string& keyPath,
                                        const AnimationValue& model) const {
  return shownValue(animations_, keyPath, model, true);
}

double Layer::presentationOpacity() const {
  // With no animations the model value is returned without a lookup.
  if (animations_.empty()) return opacity_;
  // Screenshots show where block animations take a view; explicit fades show as they run.
  AnimationValue value = shownValue(animations_, "opacity", opacity_, false);
  const double* shown = std::get_if<double>(&value);
  return shown ? *shown : opacity_;
}

AnimationValue Layer::modelValue(const std::string& key) const {
  if (key == "position") return position_;
  if (key == "bounds") return bounds_;
  if (key == "transform") return transform_;
  if (key == "opacity") return opacity_;
  if (key == "cornerRadius") return cornerRadius_;
  // Any other key gives an empty value, which leaves willChange's action without a to value.
  return {};
}

std::shared_ptr<Layer> Layer::presentationLayer() const {
  // Only the five animatable properties, the anchor point and hidden are copied; the copy has no
  // sublayers, delegate or animations.
  auto copy = std::make_shared<Layer>();
  auto shown = [this](const char* key) { return presentationValue(key, modelValue(key)); };
  copy->bounds_ = std::get<cg::Rect>(shown("bounds"));
  copy->position_ = std::get<cg::Point>(shown("position"));
  copy->transform_ = std::get<cg::AffineTransform>(shown("transform"));
  copy->opacity_ = std::get<double>(shown("opacity"));
  copy->cornerRadius_ = std::get<double>(shown("cornerRadius"));
  copy->anchorPoint_ = anchorPoint_;
  copy->hidden_ = hidden_;
  return copy;
}

}  // namespace ca
