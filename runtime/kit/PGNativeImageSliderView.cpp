/*
 * Shows a paging image slider. Each item's source is either downloaded through the core image
 * loader (http and https) or opened read-only as a page path, and only pictures within one page of
 * the current item stay decoded, fitted to the screen. The pages are ImageSliderPage zooming
 * scroll views inside one paging scroll view. With loop on and at least two items, a copy of the
 * last item sits before the first and a copy of the first after the last, and settle jumps back to
 * the real page when scrolling stops on a copy. Downloads answer on the main queue tagged with a
 * generation, so answers for a replaced list are dropped.
 */
#include "runtime/kit/PGNativeImageSliderView.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LongPressGestureRecognizer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/kit/H5CoreImageLoaderDelegate.h"
#include "runtime/kit/ImageCompress.h"
#include "runtime/kit/SLXImageLoader.h"

namespace omvi::kit {

// One page of the slider: a scroll view that zooms its image.
class ImageSliderPage : public ui::ScrollView, public ui::ScrollViewDelegate {
 public:
  // The page becomes its own zoom delegate only once a shared pointer owns it, which is why pages
  // are made here and not with a bare constructor.
  static std::shared_ptr<ImageSliderPage> make(long index) {
    auto page = std::make_shared<ImageSliderPage>();
    page->index_ = index;
    page->setDelegate(page->sharedAs<ImageSliderPage>());
    return page;
  }

  ImageSliderPage() : image_(std::make_shared<ui::ImageView>()) {
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setBackgroundColor(ui::Color::clearColor());
    image_->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    addSubview(image_);
  }

  long index() const { return index_; }
  void setImage(std::shared_ptr<ui::Image> image) { image_->setImage(std::move(image)); }
  // Zoom goes back to 1 before the limit changes, so turning zoom off leaves no page enlarged.
  void setZooming(bool zooming) {
    setZoomScale(1);
    setMaximumZoomScale(zooming ? PGNativeImageSliderView::kMaximumZoomScale : 1);
  }
  void place(const cg::Rect& frame) {
    // Zoom is reset first so that the frame, the image view and the content size are all set in
    // unzoomed coordinates.
    setZoomScale(1);
    setFrame(frame);
    image_->setFrame({{0, 0}, frame.size});
    setContentSize(frame.size);
  }

  // The image view is the part that scales when the user pinches inside this page.
  std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView&) override { return image_; }

 private:
  std::shared_ptr<ui::ImageView> image_;
  long index_ = 0;
};

}  // namespace omvi::kit

namespace {

bool isWebURL(const std::string& src) {
  auto starts = [&src](const char* prefix) {
    const std::string p(prefix);
    if (src.size() < p.size()) return false;
    return std::equal(p.begin(), p.end(), src.begin(), [](char a, char b) {
      return a == std::tolower(static_cast<unsigned char>(b));
    });
  };
  return starts("http://") || starts("https://");
}

// Hands a finished download to the slider on the main thread.
class SliderDownload : public H5CoreImageLoaderDelegate {
 public:
  // Remembers the slider weakly, together with the item's index and the generation the download
  // was started for.
  SliderDownload(std::weak_ptr<PGNativeImageSliderView> slider, std::size_t index,
                 unsigned generation)
      : slider_(std::move(slider)), index_(index), generation_(generation) {}

  void imageLoaded(const omvi::kit::LoadedImage&, const std::string& imagePath, int,
                   const Json&) override {
    deliver(imagePath);
  }
  // A failed download delivers an empty path, which imageArrived ignores.
  void imageloadError(const ns::Error&, const Json&) override { deliver(""); }

 private:
  // The fields are copied into the block so it needs nothing from this delegate when it runs, and
  // it reaches the slider only if the slider still exists.
  void deliver(const std::string& path) {
    auto slider = slider_;
    const std::size_t index = index_;
    const unsigned generation = generation_;
    dispatch::MainQueue::shared()->async([slider, index, generation, path] {
      if (auto self = slider.lock()) self->imageArrived(index, generation, path);
    });
  }

  std::weak_ptr<PGNativeImageSliderView> slider_;
  std::size_t index_;
  unsigned generation_;
};

// The picture of `file` decoded no larger than the screen shows it whole: fitted into the screen's
// pixels, upright. nullptr when it does not decode.
std::shared_ptr<ui::Image> screenPicture(const std::string& file) {
  auto source = cg::ImageSource::createWithFile(file);
  if (!source || source->count() == 0) return nullptr;
  const cg::Size size = omvi::kit::ImageCompress::uprightPixelSize(*source);
  if (!(size.width > 0 && size.height > 0)) return nullptr;
  cg::ThumbnailOptions options;
  options.createWithTransform = true;
  if (auto screen = ui::Screen::mainScreen()) {
    const cg::Size points = screen->bounds().size;
    // fit is the largest scale, at most 1, that puts the upright picture inside the screen's
    // pixels. E.g. a 4000×3000 picture on a 390×844-point screen at scale 3 gives min(1, 0.2925,
    // 0.844) = 0.2925, so the longer side is bounded by ceil(4000×0.2925) = 1170.
    const double fit = std::min({1.0, points.width * screen->scale() / size.width,
                                 points.height * screen->scale() / size.height});
    // A picture that already fits, or a missing screen, leaves no bound, so the picture decodes
    // whole.
    if (fit > 0 && fit < 1) {
      options.maxPixelSize =
          std::max(1, static_cast<int>(std::ceil(std::max(size.width, size.height) * fit)));
    }
  }
  return ui::Image::imageWithCGImage(source->createThumbnailAtIndex(0, options));
}

// The indicator's distance from the bottom edge, and the dots' side and spacing, all in points.
constexpr double kIndicatorBottom = 40;
constexpr double kDotSide = 7;
constexpr double kDotGap = 9;

}  // namespace

std::shared_ptr<PGNativeImageSliderView> PGNativeImageSliderView::initWithOptions(
    const Json& options, const std::shared_ptr<SLXCoreAppFrame>& context) {
  auto slider = std::make_shared<PGNativeImageSliderView>();
  slider->setContext(context);
  // Anything but an object counts as no options, so every lookup below works on an object.
  const Json opts = options.is_object() ? options : Json::object();
  slider->setOptions(opts);
  // Only a boolean true turns a switch on; an absent key is off.
  auto on = [&opts](const char* key) {
    auto it = opts.find(key);
    return it != opts.end() && it->is_boolean() && it->get<bool>();
  };
  slider->loop_ = on("loop");
  slider->fullscreen_ = on("fullscreen");
  // indicator is read only from an integer; anything else keeps the member's default.
  if (auto it = opts.find("indicator"); it != opts.end() && it->is_number_integer()) {
    slider->indicator_ = it->get<int>();
  }
  // build makes the scroll view and labels that setContentImages and setCurrentImageIndex use, so
  // it has to run first. It needs shared_from_this, which is why it runs after make_shared.
  slider->build();
  std::string baseURL;
  if (auto it = opts.find("baseURL"); it != opts.end() && it->is_string()) baseURL = *it;
  // Passing appendNode false replaces the list: a new generation starts and item 0 is selected
  // before current is applied.
  slider->setContentImages(opts.value("images", Json::array()), baseURL, false);
  if (auto it = opts.find("current"); it != opts.end() && it->is_number()) {
    // setCurrentImageIndex clamps the value into the list's range.
    slider->setCurrentImageIndex(it->get<long>());
  }
  return slider;
}

PGNativeImageSliderView::PGNativeImageSliderView() {
  setIdentity("ImageSlider");
  setNativeId(genUUID());
}

PGNativeImageSliderView::~PGNativeImageSliderView() = default;

void PGNativeImageSliderView::build() {
  std::weak_ptr<PGNativeImageSliderView> weak =
      std::static_pointer_cast<PGNativeImageSliderView>(shared_from_this());
  view_->setBackgroundColor(ui::Color::blackColor());
  view_->setClipsToBounds(true);
  view_->setAccessibilityIdentifier("imageSlider");
  scroll_ = std::make_shared<ui::ScrollView>();
  scroll_->setPagingEnabled(true);
  scroll_->setShowsHorizontalScrollIndicator(false);
  scroll_->setShowsVerticalScrollIndicator(false);
  scroll_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  // The slider is the paging scroll view's delegate, so scrolling updates current_ and the
  // indicator.
  scroll_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(weak.lock()));
  view_->addSubview(scroll_);

  number_ = std::make_shared<ui::Label>();
  number_->setTextColor(ui::Color::whiteColor());
  number_->setFont(ui::Font::systemFontOfSize(15));
  number_->setTextAlignment(ui::TextAlignment::Center);
  view_->addSubview(number_);
  dots_ = std::make_shared<ui::View>();
  dots_->setUserInteractionEnabled(false);
  view_->addSubview(dots_);

  // Acts once per press, when the press begins, and not again as the finger moves or lifts.
  auto press = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& g) {
    if (g.state() != ui::GestureRecognizerState::Began) return;
    if (auto self = weak.lock()) self->longPress();
  });
  // A tap closes the slider only when previewImage_ is set.
  auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    auto self = weak.lock();
    if (self && self->previewImage_) self->exitBroswerMode();
  });
  // The tap fires only after the long press has failed, so a press recognized as long does not
  // also close the slider.
  tap->requireGestureRecognizerToFail(press);
  view_->addGestureRecognizer(press);
  view_->addGestureRecognizer(tap);
}

void PGNativeImageSliderView::setSliderBackgroundColor(const ui::Color& color) {
  view_->setBackgroundColor(color);
}

// Applies to the pages that exist now; rebuildPages applies it to pages made later.
void PGNativeImageSliderView::setItemsCanZooming(bool zooming) {
  zooming_ = zooming;
  for (const auto& page : pages_) page->setZooming(zooming);
}

void PGNativeImageSliderView::setFrame(const cg::Rect& frame) {
  view_->setFrame(frame);
  layout();
}

void PGNativeImageSliderView::layoutInBounds(const cg::Rect& bounds) {
  // Full screen ignores the offered origin and covers the bounds from (0, 0); setFrame lays out
  // the pages.
  if (fullscreen_) {
    setFrame({{0, 0}, bounds.size});
    return;
  }
  // The pages are laid out again after the base class has placed the view.
  PGNativeView::layoutInBounds(bounds);
  layout();
}

void PGNativeImageSliderView::showInAppWindow(const std::shared_ptr<SLXAppWindow>& appWindow) {
  if (!appWindow) return;
  appWindow_ = appWindow;
  // The slider is sized to the window's bounds before it is added, so it first appears at its
  // final frame.
  layoutInBounds(appWindow->view()->bounds());
  appWindow->view()->addSubview(view_);
  // The window keeps the native view registered until exitBroswerMode removes it.
  appWindow->addNativeView(std::static_pointer_cast<PGNativeView>(shared_from_this()));
}

void PGNativeImageSliderView::setContentImages(const Json& images, const std::string& baseURL,
                                               bool appendNode) {
  // Replacing the list bumps the generation, so imageArrived drops downloads started for the old
  // list when they answer.
  if (!appendNode) {
    items_.clear();
    ++generation_;
  }
  baseURL_ = baseURL;
  // Only entries added by this call get loaded; when appending, earlier items keep their state.
  const std::size_t first = items_.size();
  if (images.is_array()) {
    for (const Json& each : images) {
      // An entry is either a string or an object with a src. Anything else gives an empty src,
      // which loadItem skips.
      const Json src = each.is_object() ? each.value("src", Json()) : each;
      items_.push_back(
          {src.is_string() ? src.get<std::string>() : std::string(), "", nullptr, "", nullptr});
    }
  }
  for (std::size_t i = first; i < items_.size(); ++i) loadItem(i, baseURL);
  rebuildPages();
  // Appending keeps the current item and replacing goes to the first; either way
  // setCurrentImageIndex decodes the pictures around it.
  setCurrentImageIndex(appendNode ? current_ : 0);
}

void PGNativeImageSliderView::keepPicturesNearCurrent() {
  // Only the current item and its neighbours keep a decoded picture, and all others are freed.
  // With loop the distance wraps: for 5 items with current 0, item 4 is at distance min(4, 1) = 1
  // and stays.
  const long n = static_cast<long>(items_.size());
  for (long i = 0; i < n; ++i) {
    Item& item = items_[static_cast<std::size_t>(i)];
    long distance = std::abs(i - current_);
    if (loop_) distance = std::min(distance, n - distance);
    if (distance > 1) {
      item.image.reset();
      continue;
    }
    // Skips items already decoded and items with no known file yet, such as a download still
    // running or a path that could not be opened.
    if (item.image || item.file.empty()) continue;
    // An item opened by loadItem is read through its descriptor's procPath instead of through the
    // displayed path.
    item.image = screenPicture(item.opened ? item.opened->procPath() : item.file);
    if (item.image) {
      // path is set only once the picture decodes, so imagePath and a long press report a file
      // only for a picture that was shown.
      item.path = item.file;
    } else {
      // A file that does not decode is forgotten, so later scrolls do not try it again.
      item.file.clear();
      item.opened.reset();
    }
  }
  // Every page, loop copies included, shows its item's current picture, which may be null.
  for (const auto& page : pages_)
    page->setImage(items_[static_cast<std::size_t>(page->index())].image);
}

void PGNativeImageSliderView::loadItem(std::size_t index, const std::string& baseURL) {
  Item& item = items_[index];
  // An item with an empty src stays without a picture.
  if (item.src.empty()) return;
  if (isWebURL(item.src)) {
    auto core = SLXCore::Instance();
    auto loader = core ? core->imageLoader() : nullptr;
    if (!loader) return;
    auto download = std::make_shared<SliderDownload>(
        std::static_pointer_cast<PGNativeImageSliderView>(shared_from_this()), index, generation_);
    // The loader holds its delegate weakly: the download keeps itself until it answers.
    loader->loadImage(item.src, std::nullopt, download, Json{{"keep", true}});
    downloads_.push_back(download);
    return;
  }
  // A local source is resolved against the frame's app context and the base URL passed in.
  auto frame = context();
  auto app = frame ? frame->appContext() : nullptr;
  // Read only where a page may read, as a bitmap's load is.
  auto place = PTPathUtil::pagePlace(item.src, PTPathUtil::Access::kRead, app,
                                     ns::LastLink::kFollow, ns::MissingFolders::kFail, baseURL);
  // A path outside what a page may read, or one that fails to open, leaves the item without a
  // file, so the item shows nothing.
  if (!place) return;
  auto file = ns::openPlace(*place, O_RDONLY);
  if (!file) return;
  // The picture is later read through this descriptor.
  item.opened = std::make_shared<const ns::FileDescriptor>(std::move(*file));
  // file holds the shown path; a non-empty file is what marks the item as ready to decode.
  item.file = place->displayPath();
}

void PGNativeImageSliderView::imageArrived(std::size_t index, unsigned generation,
                                           const std::string& path) {
  // Drops answers for an older list, for an index that no longer exists, and for failed downloads.
  if (generation != generation_ || index >= items_.size() || path.empty()) return;
  items_[index].file = path;
  // A downloaded file is read by its path, so any descriptor is let go.
  items_[index].opened.reset();
  keepPicturesNearCurrent();
}

std::string PGNativeImageSliderView::imagePath(std::size_t index) const {
  return index < items_.size() ? items_[index].path : std::string();
}

// Page to item. With loop, page 0 is the last item and page n+1 the first; e.g. n = 3 gives pages
// 0–4 as items 2, 0, 1, 2, 0. Without loop, the page is clamped into range.
long PGNativeImageSliderView::indexOfPage(long page) const {
  const long n = static_cast<long>(items_.size());
  if (n == 0) return 0;
  if (loop_ && n > 1) return ((page - 1) % n + n) % n;
  return std::clamp(page, 0L, n - 1);
}

long PGNativeImageSliderView::pageOfIndex(long index) const {
  // Item to page: when the loop copies exist, the first real page is page 1.
  return loop_ && items_.size() > 1 ? index + 1 : index;
}

void PGNativeImageSliderView::rebuildPages() {
  for (const auto& page : pages_) page->removeFromSuperview();
  pages_.clear();
  const long n = static_cast<long>(items_.size());
  // Two extra pages hold the loop copies, and a single item never loops.
  const long count = loop_ && n > 1 ? n + 2 : n;
  for (long page = 0; page < count; ++page) {
    auto view = omvi::kit::ImageSliderPage::make(indexOfPage(page));
    view->setZooming(zooming_);
    scroll_->addSubview(view);
    pages_.push_back(view);
  }
  layout();
}

void PGNativeImageSliderView::layout() {
  const cg::Rect bounds = view_->bounds();
  const double width = bounds.width();
  scroll_->setFrame(bounds);
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    // Each page takes the full bounds, side by side, so page i starts at i × width.
    pages_[i]->place({{width * static_cast<double>(i), 0}, bounds.size});
  }
  scroll_->setContentSize({width * static_cast<double>(pages_.size()), bounds.height()});
  // The offset follows current_ after a size change, so the same item stays in view.
  scroll_->setContentOffset({width * static_cast<double>(pageOfIndex(current_)), 0});
  updateIndicator();
}

void PGNativeImageSliderView::setCurrentImageIndex(long index) {
  const long n = static_cast<long>(items_.size());
  // An out-of-range index is clamped, and an empty list stays at 0.
  current_ = n == 0 ? 0 : std::clamp(index, 0L, n - 1);
  scroll_->setContentOffset(
      {view_->bounds().width() * static_cast<double>(pageOfIndex(current_)), 0});
  keepPicturesNearCurrent();
  updateIndicator();
}

long PGNativeImageSliderView::visiblePage() const {
  const double width = view_->bounds().width();
  if (width <= 0) return 0;
  // Gives the page nearest the offset; e.g. offset 610 with width 375 rounds to page 2.
  return std::lround(scroll_->contentOffset().x / width);
}

void PGNativeImageSliderView::updateIndicator() {
  const cg::Rect bounds = view_->bounds();
  const std::size_t n = items_.size();
  // The number shows for any non-empty list and the dots only for two or more items, each only in
  // its own indicator mode.
  number_->setHidden(indicator_ != kIndicatorNumber || n == 0);
  dots_->setHidden(indicator_ != kIndicatorDots || n < 2);
  if (!number_->isHidden()) {
    // The count is shown 1-based, e.g. "3/7".
    number_->setText(std::to_string(current_ + 1) + "/" + std::to_string(n));
    const cg::Size size = number_->sizeThatFits({});
    number_->setFrame(
        {{(bounds.width() - size.width) / 2, bounds.height() - kIndicatorBottom}, size});
  }
  if (dots_->isHidden()) return;
  // The row is n dots plus n−1 gaps; 4 dots give 4×7 + 3×9 = 55 points, centred.
  const double width = static_cast<double>(n) * kDotSide + static_cast<double>(n - 1) * kDotGap;
  dots_->setFrame(
      {{(bounds.width() - width) / 2, bounds.height() - kIndicatorBottom + 4}, {width, kDotSide}});
  // Dot views are added or removed until they match the item count, then all of them are placed
  // again.
  while (dots_->subviews().size() < n) {
    auto dot = std::make_shared<ui::View>();
    dot->layer()->setCornerRadius(kDotSide / 2);
    dots_->addSubview(dot);
  }
  while (dots_->subviews().size() > n) dots_->subviews().back()->removeFromSuperview();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& dot = dots_->subviews()[i];
    dot->setFrame({{static_cast<double>(i) * (kDotSide + kDotGap), 0}, {kDotSide, kDotSide}});
    // The current item's dot is white and the others are white at 40% alpha.
    dot->setBackgroundColor(static_cast<long>(i) == current_ ? ui::Color::whiteColor()
                                                             : ui::Color::colorWithWhite(1, 0.4));
  }
}

void PGNativeImageSliderView::scrollViewDidScroll(ui::ScrollView&) {
  if (items_.empty()) return;
  // current_ follows the nearest page while scrolling, so pictures and the indicator update before
  // the scroll ends.
  const long index = indexOfPage(visiblePage());
  if (index == current_) return;
  current_ = index;
  keepPicturesNearCurrent();
  updateIndicator();
}

void PGNativeImageSliderView::scrollViewDidEndDecelerating(ui::ScrollView&) { settle(); }

void PGNativeImageSliderView::scrollViewDidEndScrollingAnimation(ui::ScrollView&) { settle(); }

// Landing on a loop copy (page 0 or n+1) jumps to the real page of the same item, so the slider
// can keep scrolling either way.
void PGNativeImageSliderView::settle() {
  const long n = static_cast<long>(items_.size());
  if (!loop_ || n < 2) return;
  const long page = visiblePage();
  if (page == 0 || page == n + 1) setCurrentImageIndex(indexOfPage(page));
}

void PGNativeImageSliderView::longPress() {
  // With no items or no delegate, nothing is reported.
  if (items_.empty()) return;
  auto delegate = delegate_.lock();
  if (!delegate) return;
  const Item& item = items_[static_cast<std::size_t>(current_)];
  // Reports the current item's source and its decoded file's path, which stays empty until the
  // picture has decoded.
  delegate->longPressForIndex(current_, item.src, item.path);
}

void PGNativeImageSliderView::exitBroswerMode() {
  // keep holds the slider alive until the removal is done, since the window may drop what it
  // holds.
  auto keep = std::static_pointer_cast<PGNativeImageSliderView>(shared_from_this());
  view_->removeFromSuperview();
  if (auto appWindow = appWindow_.lock()) appWindow->removeNativeView(this);
  appWindow_.reset();
}
