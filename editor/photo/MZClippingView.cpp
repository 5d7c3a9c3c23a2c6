/*
 * Holds the picture while it is cropped: a scroll view whose single zooming subview carries the
 * image, moved, scaled and turned in quarter steps to follow a crop rect. setImage sets the base
 * geometry (normalRect_, saveRect_, zoom limits), and setCropRect snapshots the current state that
 * cancel later puts back. zoomOutToRect, rotateClockwise and resetToRect animate to a new frame
 * and each records the settled frame in saveRect_, which photoEditData stores. The edit data nests
 * the view's own geometry and the zooming view's data under separate keys, and setPhotoEditData
 * reads both back. Build it only through create, since customInit needs a shared owner.
 */
#include "editor/photo/MZClippingView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editor/photo/MZZoomingView.h"
#include "editor/toolkit/MZMEUtilities.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/avfoundation/Geometry.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Screen.h"

namespace {

// Length of every animation here.
constexpr double kAnimationSeconds = 0.25;
// Slack in zoomInToRect so rounding noise at an edge does not count as leaving the picture.
constexpr double kEpsilon = 1.1920928955078125e-7;

// Top-level key for the nested geometry level; kZoomingViewKey sits beside it, and the other keys
// live inside that level.
const char kDataKey[] = "MZClippingViewData";
const char kZoomingViewKey[] = "MZClippingViewData_zoomingView";
const char kFrameKey[] = "MZClippingViewData_frame";
const char kZoomScaleKey[] = "MZClippingViewData_zoomScale";
const char kContentSizeKey[] = "MZClippingViewData_contentSize";
const char kContentOffsetKey[] = "MZClippingViewData_contentOffset";
const char kMinimumZoomScaleKey[] = "MZClippingViewData_minimumZoomScale";
const char kMaximumZoomScaleKey[] = "MZClippingViewData_maximumZoomScale";
const char kClipsToBoundsKey[] = "MZClippingViewData_clipsToBounds";
const char kFirstMinimumZoomScaleKey[] = "MZClippingViewData_first_minimumZoomScale";
const char kTransformKey[] = "MZClippingViewData_transform";
const char kAngleKey[] = "MZClippingViewData_angle";

// Rounds to five decimals, so 1.000001 and 1.000004 both become 1.0 and compare equal; close
// values on either side of a rounding step still differ.
double round5(double v) { return std::round(v * 100000) / 100000; }
bool equal5(double a, double b) { return round5(a) == round5(b); }
bool equal5(const cg::Rect& a, const cg::Rect& b) {
  return equal5(a.minX(), b.minX()) && equal5(a.minY(), b.minY()) && equal5(a.width(), b.width()) &&
         equal5(a.height(), b.height());
}

// Passes a value through float precision; restored zoom scales go through this.
double single(double v) { return static_cast<double>(static_cast<float>(v)); }

// Flattening order is the order setPhotoEditData reads back: origin then size, width then height,
// a b c d tx ty.
omvi::editor::EditDictionary::Numbers numbersOf(const cg::Rect& r) {
  return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}
omvi::editor::EditDictionary::Numbers numbersOf(const cg::Size& s) { return {s.width, s.height}; }
omvi::editor::EditDictionary::Numbers numbersOf(const cg::Point& p) { return {p.x, p.y}; }
omvi::editor::EditDictionary::Numbers numbersOf(const cg::AffineTransform& t) {
  return {t.a, t.b, t.c, t.d, t.tx, t.ty};
}

// N finite numbers under `key`, or nothing.
const omvi::editor::EditDictionary::Numbers* numbersAt(const omvi::editor::EditDictionary& d,
                                                       const char* key, std::size_t n) {
  // Missing, wrongly sized or non-finite lists all give null, so the caller treats them alike.
  const auto* v = d.get<omvi::editor::EditDictionary::Numbers>(key);
  if (!v || v->size() != n) return nullptr;
  for (double x : *v) {
    if (!std::isfinite(x)) return nullptr;
  }
  return v;
}

std::optional<double> numberAt(const omvi::editor::EditDictionary& d, const char* key) {
  // A missing or non-finite number gives nothing.
  const double* v = d.get<double>(key);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return *v;
}

// True only when the picker manager has an option with a crop whose width and height are both
// above zero.
bool picksCropOption() {
  auto option = QNKVImageManager::manager()->option;
  return option && !option->crop().is_null() && option->cropWidth() > 0 && option->cropHeight() > 0;
}

}  // namespace

std::shared_ptr<MZClippingView> MZClippingView::create(const cg::Rect& frame) {
  // Two steps, because customInit calls shared_from_this, which needs an owning shared_ptr to
  // exist first.
  std::shared_ptr<MZClippingView> view(new MZClippingView(frame));
  view->customInit();
  return view;
}

MZClippingView::MZClippingView(const cg::Rect& frame) : MZScrollView(frame) {}

// Drops the executor that customInit registered.
MZClippingView::~MZClippingView() { UIView_MZEditingProtocol::clearProtocolxecutor(*this); }

void MZClippingView::customInit() {
  auto self = std::static_pointer_cast<MZClippingView>(shared_from_this());
  setBackgroundColor(ui::Color::clearColor());
  setClipsToBounds(false);
  // The view is its own scroll delegate; the callbacks below forward to clippingDelegate.
  setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(self));
  setMinimumZoomScale(1.0);
  setMaximumZoomScale(5.0);
  defaultMaximumZoomScale_ = 5.0;
  setAlwaysBounceHorizontal(true);
  setAlwaysBounceVertical(true);

  // The zooming view starts at the view's bounds and is the only view that scales.
  auto zooming = std::make_shared<MZZoomingView>(bounds());
  std::weak_ptr<MZClippingView> weak = self;
  // The callback holds the view weakly and answers false once the view is gone.
  zooming->setMoveCenter([weak](cg::Rect rect) {
    auto view = weak.lock();
    return view ? view->moveCenter(rect) : false;
  });
  addSubview(zooming);
  zoomingView_ = zooming;
  // editRect_ is the area rotation and zoom-out fit into; it is fixed here at the first bounds.
  editRect_ = bounds();
  UIView_MZEditingProtocol::setMz_protocolxecutor(*this, zooming);
}

void MZClippingView::setImage(const std::shared_ptr<ui::Image>& image,
                              std::optional<std::vector<double>> durations) {
  image_ = image;
  // Zoom goes back to 1 before the frame is read, so the new base geometry is unscaled.
  setZoomScale(1);
  cg::Size size = frame().size;
  if (image && size.width > 0 && size.height > 0) {
    cg::Size screen = ui::Screen::mainScreen()->bounds().size;
    // Maximum zoom is five screen lengths over the shorter side: frame 300x400 on a 390-wide
    // screen gives 390*5/300 = 6.5. An empty image or frame keeps the old maximum.
    defaultMaximumZoomScale_ =
        size.width < size.height ? screen.width * 5 / size.width : screen.height * 5 / size.height;
    setMaximumZoomScale(defaultMaximumZoomScale_);
  }
  // normalRect_ is the unzoomed picture rect that resetMinimumZoomScale measures against.
  normalRect_ = frame();
  saveRect_ = frame();
  setContentSize(frame().size);
  if (auto zooming = zoomingView()) {
    zooming->setFrame(bounds());
    zooming->setImage(image, std::move(durations));
  }
}

void MZClippingView::setCropRect(const cg::Rect& rect) {
  auto zooming = zoomingView();
  // Everything cancel puts back is taken before any change.
  oldTransform_ = transform();
  oldFrame_ = frame();
  oldZoomScale_ = zoomScale();
  oldContentSize_ = contentSize();
  oldContentOffset_ = contentOffset();
  oldMinimumZoomScale_ = minimumZoomScale();
  oldMaximumZoomScale_ = maximumZoomScale();
  oldAngle_ = angle_;
  cropRect_ = rect;

  // Where the visible part sits within the scrollable range, 0 to 1. A range of 0 (right after
  // a picture is set) has no position: it counts as the start.
  auto relative = [](double offset, double range) {
    // Example: offset 50 in a range of 200 gives 0.25; negative or non-finite ratios count as 0.
    if (range == 0) return 0.0;
    double p = offset / range;
    return !std::isfinite(p) || p < 0 ? 0.0 : p;
  };
  cg::Point offset = contentOffset();
  double px = relative(offset.x, contentSize().width - frame().width());
  double py = relative(offset.y, contentSize().height - frame().height());

  cg::Rect old = frame();
  setFrame(rect);
  saveRect_ = frame();
  double z = zoomScale();
  // Scale that keeps the old visible content inside the new rect: an old 300x300 frame at zoom 1
  // and a 150x100 rect give min(150/300, 100/300) = 1/3.
  double s = std::min(rect.width() / (old.width() / z), rect.height() / (old.height() / z));
  resetMinimumZoomScale();
  // The maximum never drops below the new scale, or setZoomScale would clamp it.
  setMaximumZoomScale(std::max(s, defaultMaximumZoomScale_));
  setZoomScale(s);
  // Zero means unset; the first minimum after a crop is what resetToRect returns to.
  if (firstMinimumZoomScale_ == 0) firstMinimumZoomScale_ = minimumZoomScale();
  if (!zooming) return;
  setContentSize(zooming->frame().size);

  cg::Rect t = transform().apply(frame());
  // A position kept as a fraction is put back at the same fraction of the new range; at the start
  // the raw offset is kept.
  double x = px > 0 ? px * (contentSize().width - frame().width()) : offset.x;
  double y = py > 0 ? py * (contentSize().height - frame().height()) : offset.y;
  // Clamped so the visible area stays inside the zooming view.
  x = std::min(std::max(x, 0.0), zooming->frame().width() - t.width());
  y = std::min(std::max(y, 0.0), zooming->frame().height() - t.height());
  setContentOffset({x, y});
}

void MZClippingView::resetMinimumZoomScale() {
  // Minimum zoom is the one at which the turned base picture still covers the frame: frame 200x100
  // over a 400x400 picture gives max(0.5, 0.25) = 0.5.
  cg::Rect n = transform().apply(normalRect_);
  // An empty base rect would divide by zero, so the minimum is left as it is.
  if (n.width() == 0 || n.height() == 0) return;
  setMinimumZoomScale(std::max(frame().width() / n.width(), frame().height() / n.height()));
}

void MZClippingView::zoomInToRect(const cg::Rect& rect) {
  // Does nothing while a drag or its coast is still moving the content.
  if (isDragging() || isDecelerating()) return;
  auto zooming = zoomingView();
  if (!zooming) return;
  cg::Rect z = convertRectToView(zooming->frame(), rawSuperview());
  // The far edges get an extra half point of slack on top of kEpsilon.
  if (rect.minX() + kEpsilon < z.minX() || rect.minY() + kEpsilon < z.minY() ||
      rect.maxX() - kEpsilon > z.maxX() + 0.5 || rect.maxY() - kEpsilon > z.maxY() + 0.5) {
    cg::Rect f = frame();
    // The frame grows to the smaller origin and the larger size, and the zoom is set again so it
    // obeys the new minimum.
    setFrame(cg::Rect::make(std::min(f.minX(), rect.minX()), std::min(f.minY(), rect.minY()),
                            std::max(f.width(), rect.width()),
                            std::max(f.height(), rect.height())));
    resetMinimumZoomScale();
    setZoomScale(zoomScale());
  }
}

cg::Rect MZClippingView::cappedCropRectInImageRectWithCropRect(const cg::Rect& rect) const {
  auto zooming = zoomingView();
  if (!zooming) return rect;
  cg::Rect z = convertRectToView(zooming->frame(), rawSuperview());
  // Clamps the rect to the picture's frame in superview coordinates, after making width and height
  // positive.
  cg::Rect r = rect.standardized();
  if (r.minX() < z.minX()) r.origin.x = z.minX();
  if (r.minY() < z.minY()) r.origin.y = z.minY();
  if (r.maxX() > z.maxX()) r.size.width = z.maxX() - r.origin.x;
  if (r.maxY() > z.maxY()) r.size.height = z.maxY() - r.origin.y;
  return r;
}

cg::Point MZClippingView::restingCenter() const {
  cg::Size s = rawSuperview() ? rawSuperview()->bounds().size : cg::Size{};
  // Centre of the superview, moved by half of offsetSuperCenter_.
  return {s.width / 2 - offsetSuperCenter_.x / 2, s.height / 2 - offsetSuperCenter_.y / 2};
}

void MZClippingView::willBeginZooming() {
  auto d = clippingDelegate();
  if (!d) return;
  // The delegate may hand back a block, which gets the current frame.
  if (auto block = d->mz_clippingViewWillBeginZooming(*this)) block(frame());
}

void MZClippingView::zoomOutToRect(const cg::Rect& rect, ns::OnceFunction<void(bool)> completion) {
  // Busy or without a zooming view, the completion still runs, with false.
  if (isDragging() || isDecelerating()) {
    if (completion) std::move(completion)(false);
    return;
  }
  auto zooming = zoomingView();
  if (!zooming) {
    if (completion) std::move(completion)(false);
    return;
  }
  cg::Rect capped = cappedCropRectInImageRectWithCropRect(rect);
  double w = capped.width(), h = capped.height();
  resetMinimumZoomScale();
  setZoomScale(zoomScale());
  // Scale that fits the capped rect into editRect_: 300x400 around 150x100 gives min(2, 4) = 2.
  double s = std::min(editRect_.width() / w, editRect_.height() / h);
  std::weak_ptr<MZClippingView> weak = std::static_pointer_cast<MZClippingView>(shared_from_this());
  // Both animation paths end here: the delegate hears the zoom end, then the caller's completion
  // runs.
  auto done = [weak, completion = std::move(completion)](bool finished) mutable {
    if (auto self = weak.lock()) {
      if (auto d = self->clippingDelegate()) d->mz_clippingViewDidEndZooming(*self);
    }
    if (completion) std::move(completion)(finished);
  };

  // If the frame already matches, or zoom is at its maximum and would have to grow, the view is
  // only re-centred.
  if (equal5(frame(), capped) || (equal5(zoomScale(), maximumZoomScale()) && s > 1)) {
    ui::View::animateWithDuration(
        kAnimationSeconds, 0, ui::kViewAnimationOptionBeginFromCurrentState,
        [this] {
          setCenter(restingCenter());
          saveRect_ = frame();
          willBeginZooming();
        },
        std::move(done));
    return;
  }

  double newW = w * s, newH = h * s;
  // The zoom is capped by the maximum, and the new size by what the picture can fill at that zoom.
  double zoom = std::min(s * zoomScale(), maximumZoomScale());
  cg::Rect t = transform().apply(zooming->frame());
  newW = std::min(newW, t.width() * zoom / minimumZoomScale());
  newH = std::min(newH, t.height() * zoom / minimumZoomScale());
  cg::Size area = rawSuperview() ? rawSuperview()->bounds().size : cg::Size{};
  // The new frame is centred in the superview, shifted like restingCenter.
  double x = (area.width - newW) / 2 - offsetSuperCenter_.x / 2;
  double y = (area.height - newH) / 2 - offsetSuperCenter_.y / 2;
  cg::Point offset = contentOffset();
  // The offset is recomputed only when the new frame is not the current one or the zoom changes:
  // the crop's origin scaled by zoom/current zoom, held back so the content does not run past its
  // far edge.
  if (!verifyRect(cg::Rect::make(x, y, newW, newH)) || !equal5(zoom, zoomScale())) {
    cg::Rect p = convertRectFromView(capped, rawSuperview());
    double zs = zoomScale();
    offset = {std::min(zoom * p.minX() / zs, zoom * zooming->frame().width() / zs - newW),
              std::min(zoom * p.minY() / zs, zoom * zooming->frame().height() / zs - newH)};
  }
  ui::View::animateWithDuration(
      kAnimationSeconds, 0, ui::kViewAnimationOptionBeginFromCurrentState,
      [this, x, y, newW, newH, zoom, offset] {
        setFrame(cg::Rect::make(x, y, newW, newH));
        saveRect_ = frame();
        // Zoom is set before content size and offset, so they are measured at the new scale.
        setZoomScale(zoom);
        if (auto z = zoomingView()) setContentSize(z->frame().size);
        setContentOffset(offset);
        resetMinimumZoomScale();
        setZoomScale(zoomScale());
        willBeginZooming();
      },
      std::move(done));
}

void MZClippingView::rotateClockwise(bool clockwise) {
  // rotating_ blocks a second turn until the animation ends.
  if (isDragging() || isDecelerating() || rotating_) return;
  rotating_ = true;
  // Clockwise subtracts 90; a full turn either way wraps to 0, so -270 turned clockwise gives 0.
  long angle = clockwise ? angle_ - 90 : angle_ + 90;
  if (angle >= 360 || angle <= -360) angle = 0;
  angle_ = angle;
  if (cropsToSize_ && picksCropOption()) {
    // The owner turns the picture itself; each tap is one quarter step from upright.
    if (auto d = clippingDelegate()) d->qn_rotate_angle(*this, angle);
    // The view stays upright, so the angle passed on is always plus or minus 90.
    angle_ = 0;
    rotating_ = false;
    return;
  }
  std::weak_ptr<MZClippingView> weak = std::static_pointer_cast<MZClippingView>(shared_from_this());
  ui::View::animateWithDuration(
      kAnimationSeconds, 0, 1.0, static_cast<double>(0.8f),
      ui::kViewAnimationOptionBeginFromCurrentState,
      [this, angle] {
        // rotating_ is cleared, and the end reported, only in the completion.
        transformRotate(angle);
        // The turned frame is where the view settles: edit data taken now must carry it.
        saveRect_ = frame();
        willBeginZooming();
      },
      [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        self->rotating_ = false;
        if (auto d = self->clippingDelegate()) d->mz_clippingViewDidEndZooming(*self);
      });
}

void MZClippingView::transformRotate(long angle) {
  cg::Size b = bounds().size;
  cg::Point o = contentOffset();
  setTransform(cg::AffineTransform::makeRotation(omvi::editor::RadiansOfQuarterAngle(angle)));
  // An odd quarter turn swaps width and height, because bounds ignore the transform.
  cg::Size f = angle % 180 != 0 ? cg::Size{b.height, b.width} : b;
  // The turned size is fitted into editRect_ with its aspect kept.
  setFrame(av::makeRectWithAspectRatioInsideRect(f, editRect_));
  resetMinimumZoomScale();
  // An empty view has no scale to carry over.
  double k = f.width > 0 && f.height > 0
                 ? std::min(frame().width() / f.width, frame().height() / f.height)
                 : 1.0;
  // Zoom and offset grow with the frame: 300x200 bounds turned into a 400x400 edit rect become
  // about 266.7x400, so k is about 1.33.
  setZoomScale(zoomScale() * k);
  setContentOffset({o.x * k, o.y * k});
}

void MZClippingView::resetToRect(const cg::Rect& rect) {
  // reseting_ ignores a second reset until the first one ends.
  if (reseting_) return;
  reseting_ = true;
  // A zero rect means reset to the whole picture; any other rect means reset and then crop to it.
  bool whole = rect == cg::Rect::zero();
  std::weak_ptr<MZClippingView> weak = std::static_pointer_cast<MZClippingView>(shared_from_this());
  auto body = [this, whole, rect, weak] {
    auto zooming = zoomingView();
    setTransform(cg::AffineTransform::identity());
    angle_ = 0;
    // Back to the minimum recorded after the first crop.
    setMinimumZoomScale(firstMinimumZoomScale_);
    setZoomScale(minimumZoomScale());
    cg::Size size = zooming ? zooming->frame().size : cg::Size{};
    // The frame is the picture's own size, placed at the resting centre.
    setFrame(cg::Rect::make(0, 0, size.width, size.height));
    setCenter(restingCenter());
    if (whole) saveRect_ = frame();
    setContentSize(size);
    setContentOffset({0, 0});
    if (whole) {
      willBeginZooming();
      return;
    }
    // Cropping to the rect happens inside this animation; reseting_ is cleared in zoomOutToRect's
    // completion, which runs even when it bails.
    zoomInToRect(rect);
    zoomOutToRect(rect, [weak](bool) {
      if (auto self = weak.lock()) self->reseting_ = false;
    });
  };
  if (!whole) {
    ui::View::animateWithDuration(kAnimationSeconds, 0,
                                  ui::kViewAnimationOptionBeginFromCurrentState, body);
    return;
  }
  ui::View::animateWithDuration(kAnimationSeconds, 0, ui::kViewAnimationOptionBeginFromCurrentState,
                                body, [weak](bool) {
                                  auto self = weak.lock();
                                  if (!self) return;
                                  if (auto d = self->clippingDelegate())
                                    d->mz_clippingViewDidEndZooming(*self);
                                  self->reseting_ = false;
                                });
}

bool MZClippingView::canReset() const {
  auto zooming = zoomingView();
  cg::Size area = rawSuperview() ? rawSuperview()->bounds().size : cg::Size{};
  cg::Size z = zooming ? zooming->frame().size : cg::Size{};
  // The untouched frame is the picture's size centred like restingCenter.
  cg::Rect untouched =
      cg::Rect::make((area.width - z.width) / 2 - offsetSuperCenter_.x / 2,
                     (area.height - z.height) / 2 - offsetSuperCenter_.y / 2, z.width, z.height);
  // The picture's first frame is rounded to whole points, which can leave it up to half a point
  // off the centre: an untouched picture must not count as moved.
  const cg::Point at = frame().origin;
  if (std::abs(at.x - untouched.minX()) <= 0.5 && std::abs(at.y - untouched.minY()) <= 0.5) {
    untouched.origin = at;
  }
  return canResetWithRect(untouched);
}

bool MZClippingView::canResetWithRect(const cg::Rect& rect) const {
  // Any rotation or zoom above minimum counts as changed; otherwise only a frame that differs from
  // the rect does.
  if (transform().isIdentity() && equal5(zoomScale(), minimumZoomScale())) return !verifyRect(rect);
  return true;
}

bool MZClippingView::verifyRect(const cg::Rect& rect) const {
  // Equal exactly or to five decimals after the transform.
  cg::Rect r = transform().apply(rect);
  return r == frame() || equal5(r, frame());
}

void MZClippingView::cancel() {
  // A zero old frame means setCropRect never ran, so there is nothing to restore.
  if (oldFrame_ == cg::Rect::zero()) return;
  // Transform goes before frame, and zoom limits before zoom, so the old zoom is not clamped by
  // the current limits.
  setTransform(oldTransform_);
  angle_ = oldAngle_;
  setFrame(oldFrame_);
  saveRect_ = frame();
  setMinimumZoomScale(oldMinimumZoomScale_);
  setMaximumZoomScale(oldMaximumZoomScale_);
  setZoomScale(oldZoomScale_);
  setContentSize(oldContentSize_);
  setContentOffset(oldContentOffset_);
}

std::shared_ptr<ui::Image> MZClippingView::editOtherImagesInRect(const cg::Rect& rect,
                                                                 double radians) {
  auto zooming = zoomingView();
  if (!zooming) return nullptr;
  // The rect moves from superview into zooming view coordinates and is rounded before the zooming
  // view cuts the image.
  cg::Rect r = MZMECGRectRound(zooming->convertRectFromView(rect, rawSuperview()));
  return zooming->editOtherImagesInRect(r, radians);
}

std::optional<omvi::editor::EditDictionary> MZClippingView::photoEditData() const {
  omvi::editor::EditDictionary data;
  // Geometry is stored only when it differs from the untouched state.
  if (canReset()) {
    omvi::editor::EditDictionary g;
    // saveRect_, the settled frame, is stored rather than the frame, which may be mid-animation.
    g.set(kFrameKey, numbersOf(saveRect_));
    g.set(kZoomScaleKey, zoomScale());
    g.set(kContentSizeKey, numbersOf(contentSize()));
    g.set(kContentOffsetKey, numbersOf(contentOffset()));
    g.set(kMinimumZoomScaleKey, minimumZoomScale());
    g.set(kMaximumZoomScaleKey, maximumZoomScale());
    g.set(kClipsToBoundsKey, clipsToBounds() ? 1.0 : 0.0);
    g.set(kFirstMinimumZoomScaleKey, firstMinimumZoomScale_);
    g.set(kTransformKey, numbersOf(transform()));
    g.set(kAngleKey, static_cast<double>(angle_));
    data.set(kDataKey, std::make_shared<const omvi::editor::EditDictionary>(std::move(g)));
  }
  if (auto zooming = zoomingView()) {
    if (auto z = zooming->photoEditData())
      data.set(kZoomingViewKey,
               std::make_shared<const omvi::editor::EditDictionary>(std::move(*z)));
  }
  // Nothing at all is returned when neither part had data.
  if (data.empty()) return std::nullopt;
  return data;
}

void MZClippingView::setPhotoEditData(const std::optional<omvi::editor::EditDictionary>& data) {
  const auto* level = data ? data->get<omvi::editor::EditDictionary::Level>(kDataKey) : nullptr;
  if (level && *level) {
    const omvi::editor::EditDictionary& g = **level;
    const auto* t = numbersAt(g, kTransformKey, 6);
    const auto* f = numbersAt(g, kFrameKey, 4);
    const auto* size = numbersAt(g, kContentSizeKey, 2);
    const auto* offset = numbersAt(g, kContentOffsetKey, 2);
    auto minimum = numberAt(g, kMinimumZoomScaleKey);
    auto maximum = numberAt(g, kMaximumZoomScaleKey);
    auto zoom = numberAt(g, kZoomScaleKey);
    auto first = numberAt(g, kFirstMinimumZoomScaleKey);
    auto angle = numberAt(g, kAngleKey);
    auto clips = numberAt(g, kClipsToBoundsKey);
    // Geometry that is not whole is left out rather than half applied.
    if (t && f && size && offset && minimum && maximum && zoom && first && angle && clips) {
      // Same order as cancel: transform before frame, limits before zoom, size before offset.
      setTransform({(*t)[0], (*t)[1], (*t)[2], (*t)[3], (*t)[4], (*t)[5]});
      angle_ = static_cast<long>(*angle);
      saveRect_ = cg::Rect::make((*f)[0], (*f)[1], (*f)[2], (*f)[3]);
      setFrame(saveRect_);
      setMinimumZoomScale(single(*minimum));
      setMaximumZoomScale(single(*maximum));
      setZoomScale(single(*zoom));
      setContentSize({(*size)[0], (*size)[1]});
      setContentOffset({(*offset)[0], (*offset)[1]});
      setClipsToBounds(*clips != 0);
      firstMinimumZoomScale_ = single(*first);
    }
  }
  std::optional<omvi::editor::EditDictionary> zoomingData;
  if (const auto* z =
          data ? data->get<omvi::editor::EditDictionary::Level>(kZoomingViewKey) : nullptr;
      z && *z)
    zoomingData = **z;
  // The zooming view is always called, given nothing when its key is absent.
  if (auto zooming = zoomingView()) zooming->setPhotoEditData(zoomingData);
}

std::shared_ptr<ui::View> MZClippingView::viewForZoomingInScrollView(ui::ScrollView&) {
  // The zooming view is the one the scroll view scales.
  return zoomingView();
}

void MZClippingView::scrollViewWillBeginZooming(ui::ScrollView&, ui::View*) { willBeginZooming(); }

void MZClippingView::scrollViewDidZoom(ui::ScrollView&) {
  // Insets are zeroed on every zoom step; the content is re-centred only during a live zoom or its
  // bounce.
  setContentInset({});
  setScrollIndicatorInsets({});
  if (isZooming() || isZoomBouncing()) refreshImageZoomViewCenter();
  if (auto d = clippingDelegate()) d->mz_clippingViewDidZoom(*this);
}

void MZClippingView::scrollViewDidEndZooming(ui::ScrollView&, ui::View*, double) {
  if (auto d = clippingDelegate()) d->mz_clippingViewDidEndZooming(*this);
}

void MZClippingView::scrollViewWillBeginDragging(ui::ScrollView&) {
  if (auto d = clippingDelegate()) d->mz_clippingViewWillBeginDragging(*this);
}

void MZClippingView::scrollViewDidEndDragging(ui::ScrollView&, bool decelerate) {
  // A drag that coasts reports its end from scrollViewDidEndDecelerating instead, so the delegate
  // hears it once.
  if (decelerate) return;
  if (auto d = clippingDelegate()) d->mz_clippingViewDidEndDecelerating(*this);
}

void MZClippingView::scrollViewDidEndDecelerating(ui::ScrollView&) {
  if (auto d = clippingDelegate()) d->mz_clippingViewDidEndDecelerating(*this);
}

void MZClippingView::refreshImageZoomViewCenter() {
  auto zooming = zoomingView();
  if (!zooming) return;
  cg::Rect t = transform().apply(frame());
  cg::Size c = contentSize();
  // When the visible size exceeds the content, the picture is pushed in by half the surplus:
  // visible 300 wide over content 200 gives dx 50 and a centre x of 150.
  double dx = t.width() > c.width ? (t.width() - c.width) / 2 : 0;
  double dy = t.height() > c.height ? (t.height() - c.height) / 2 : 0;
  zooming->setCenter({c.width / 2 + dx, c.height / 2 + dy});
}

bool MZClippingView::moveCenter(const cg::Rect& rect) {
  auto zooming = zoomingView();
  if (!zooming) return false;
  cg::Rect r = zooming->convertRectToView(rect, this);
  cg::Rect t = transform().apply(frame());
  double scale = UIView_MZEditingProtocol::screenScale(*this);
  if (!(scale > 0)) scale = 1;
  // The visible area shrinks by 44 over the screen scale on each side, 22 at scale 2; true means
  // the rect lies wholly outside it.
  double inset = 44 / scale;
  cg::Rect visible = cg::Rect{contentOffset(), t.size}.insetBy(inset, inset);
  return !r.intersects(visible);
}

std::shared_ptr<ui::View> MZClippingView::hitTest(const cg::Point& point, const ui::Event* event) {
  auto hit = MZScrollView::hitTest(point, event);
  // Hits on the zooming view are reported as this view.
  if (hit && hit == zoomingView()) return std::static_pointer_cast<ui::View>(shared_from_this());
  return hit;
}

bool MZClippingView::gestureRecognizer(ui::GestureRecognizer&, const ui::Touch&) {
  // Gestures start only while useGesture_ is set.
  return useGesture_;
}

bool MZClippingView::touchesShouldBegin(const ui::TouchSet& touches, const ui::Event* event,
                                        ui::View* contentView) {
  return MZScrollView::touchesShouldBegin(touches, event, contentView);
}

bool MZClippingView::touchesShouldCancelInContentView(ui::View* view) {
  return MZScrollView::touchesShouldCancelInContentView(view);
}
