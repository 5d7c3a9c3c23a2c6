/*
 * Renders a photo into brush pattern images and colours with Core Image, and loads those colours
 * into the brush cache off the main thread. A picture is first stood upright by
 * MZBB_preferredTransform, then scaled to the wanted size, optionally re-oriented and filtered,
 * and rendered with the brushes' shared context. The colour form wraps that image as a pattern.
 * LoadPatternColor renders on a background queue and hands the result to the cache and callbacks
 * on the main queue, and LoadFilterPatternColor builds the filter step from a named filter.
 */
#include "editor/toolkit/MZBBPattern.h"

#include <numbers>

#include "editor/toolkit/MZBrush.h"
#include "editor/toolkit/MZBrushCache.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/Filter.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/UIImage.h"

namespace UIImage_MZBlurryBrush {

cg::AffineTransform MZBB_preferredTransform(const ui::Image& image) {
  using O = ui::ImageOrientation;
  O o = image.imageOrientation();
  // Up needs no change. Other orientations work in pixels, so a 100 × 50 point image at scale 2
  // gives w = 200 and h = 100.
  if (o == O::Up) return cg::AffineTransform::identity();
  double w = image.size().width * image.scale();
  double h = image.size().height * image.scale();
  constexpr double pi = std::numbers::pi;
  cg::AffineTransform t;
  // The first switch rotates and shifts so the turned pixels stay in the positive quadrant. The
  // second then mirrors horizontally, and for Left and Right the upright width is the stored
  // height, so that mirror shifts by h rather than w.
  switch (o) {
    case O::Down:
    case O::DownMirrored:
      t = t.translatedBy(w, h).rotatedBy(pi);
      break;
    case O::Left:
    case O::LeftMirrored:
      t = t.translatedBy(w, 0).rotatedBy(pi / 2);
      break;
    case O::Right:
    case O::RightMirrored:
      t = t.translatedBy(0, h).rotatedBy(-pi / 2);
      break;
    default:
      break;
  }
  switch (o) {
    case O::UpMirrored:
    case O::DownMirrored:
      t = t.translatedBy(w, 0).scaledBy(-1, 1);
      break;
    case O::LeftMirrored:
    case O::RightMirrored:
      t = t.translatedBy(h, 0).scaledBy(-1, 1);
      break;
    default:
      break;
  }
  return t;
}

std::shared_ptr<ui::Image> MZBB_patternGaussianImageWithSize(const ui::Image& image, cg::Size size,
                                                             int orientation,
                                                             const MZBBFilterHandler& handler) {
  const auto& context = MZBrush::sharedContext();
  ci::ImageRef picture = ci::Image::imageWithCGImage(image.CGImage());
  // The negated comparisons turn away NaN sizes as well as zero or negative ones.
  if (!context || !picture || !(size.width > 0) || !(size.height > 0)) return nullptr;
  picture = picture->imageByApplyingTransform(MZBB_preferredTransform(image));
  cg::Rect extent = picture->extent();
  if (extent.isEmpty()) return nullptr;
  // Each axis is scaled on its own. A 4000 × 3000 extent with size 400 × 400 scales by 0.1 and
  // about 0.133, so the picture is stretched to fill the size.
  picture = picture->imageByApplyingTransform(
      cg::AffineTransform::makeScale(size.width / extent.width(), size.height / extent.height()));
  if (orientation >= 1 && orientation <= 8)
    picture = picture->imageByApplyingOrientation(orientation);
  ci::ImageRef output = picture;
  // A missing handler, a null filter or a filter with no output all fall back to the unfiltered
  // picture.
  if (handler) {
    if (auto filter = handler(picture)) {
      if (auto filtered = filter->outputImage()) output = filtered;
    }
  }
  // Cropping to the picture's extent cuts off anything a filter such as a blur spreads beyond the
  // edges.
  cg::ImageRef rendered = context->createCGImage(output, picture->extent());
  if (!rendered) return nullptr;
  return ui::Image::imageWithCGImage(rendered);
}

std::shared_ptr<ui::Image> MZBB_patternGaussianImageWithSize(const ui::Image& image, cg::Size size,
                                                             const MZBBFilterHandler& handler) {
  return MZBB_patternGaussianImageWithSize(image, size, 0, handler);
}

std::optional<ui::Color> MZBB_patternGaussianColorWithSize(const ui::Image& image, cg::Size size,
                                                           const MZBBFilterHandler& handler) {
  auto pattern = MZBB_patternGaussianImageWithSize(image, size, 4, handler);
  if (!pattern) return std::nullopt;
  return ui::Color::colorWithPatternImage(pattern);
}

}  // namespace UIImage_MZBlurryBrush

void omvi::editor::LoadPatternColor(const std::string& key, std::shared_ptr<ui::Image> image,
                                    cg::Size canvasSize, bool useCache,
                                    UIImage_MZBlurryBrush::MZBBFilterHandler handler,
                                    std::function<void(const ui::Color&)> stored,
                                    ns::OnceFunction<void(bool)> complete) {
  auto cache = MZBrushCache::share();
  // Dropping the entry first makes the lookup below miss, so when an image is given the colour is
  // rebuilt.
  if (!useCache) cache->removeObjectForKey(key);
  bool cached = cache->objectForKey(key).has_value();
  if (cached || !image) {
    // complete gets true when a colour was already cached and false when there is no photo.
    if (complete) std::move(complete)(cached);
    return;
  }
  dispatch::globalQueue(dispatch::Priority::Background)
      ->async([=, complete = std::move(complete)]() mutable {
        auto color =
            UIImage_MZBlurryBrush::MZBB_patternGaussianColorWithSize(*image, canvasSize, handler);
        dispatch::MainQueue::shared()->async([=, complete = std::move(complete)]() mutable {
          // The cache and the stored callback are touched only on the main queue. A failed render
          // leaves the cache untouched and reports false.
          if (color) {
            cache->setForceObject(*color, key);
            if (stored) stored(*color);
          }
          if (complete) std::move(complete)(color.has_value());
        });
      });
}

void omvi::editor::LoadFilterPatternColor(const std::string& key, const std::string& filterName,
                                          const std::string& parameter, double value,
                                          std::shared_ptr<ui::Image> image, cg::Size canvasSize,
                                          bool useCache, ns::OnceFunction<void(bool)> complete) {
  omvi::editor::LoadPatternColor(
      key, std::move(image), canvasSize, useCache,
      [filterName, parameter, value](const ci::ImageRef& input) {
        // An unknown filter name yields a null filter, which the renderer treats as no filter.
        auto filter = ci::Filter::filterWithName(filterName);
        if (!filter) return filter;
        // Defaults are set first so the image and the chosen parameter override them.
        filter->setDefaults();
        filter->setValue(input, ci::kCIInputImageKey);
        filter->setValue(value, parameter);
        return filter;
      },
      nullptr, std::move(complete));
}
