#include "editor/toolkit/MZFilter.h"

#include <mutex>

#include "editor/toolkit/MZContext.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/Filter.h"
#include "platform/graphics/UIImage.h"

namespace {

// One context renders every filtered picture of the process.
const MZContext& sharedContext() {
  static std::once_flag once;
  static std::shared_ptr<MZContext> context;
  std::call_once(once, [] { context = MZContext::contextWithType(MZContextTypeDefault); });
  return *context;
}

}  // namespace

MZFilter::MZFilter() = default;

MZFilter::MZFilter(std::shared_ptr<ci::Filter> filter) : CIFilter_(std::move(filter)) {
  if (CIFilter_) name_ = CIFilter_->displayName();
}

std::shared_ptr<MZFilter> MZFilter::emptyFilter() { return filterWithCIFilter(nullptr); }

std::shared_ptr<MZFilter> MZFilter::filterWithCIFilter(std::shared_ptr<ci::Filter> filter) {
  return std::make_shared<MZFilter>(std::move(filter));
}

std::shared_ptr<MZFilter> MZFilter::filterWithCIFilterName(const std::string& name) {
  auto filter = ci::Filter::filterWithName(name);
  if (!filter) return nullptr;
  filter->setDefaults();
  return filterWithCIFilter(std::move(filter));
}

std::shared_ptr<MZFilter> MZFilter::filterWithAffineTransform(const cg::AffineTransform& transform) {
  auto filter = ci::Filter::filterWithName("CIAffineTransform");
  filter->setValue(transform, "inputTransform");
  return filterWithCIFilter(std::move(filter));
}

std::shared_ptr<MZFilter> MZFilter::filterWithCIImage(ci::ImageRef overlay) {
  auto filter = emptyFilter();
  filter->setOverlayImage(std::move(overlay));
  return filter;
}

std::shared_ptr<MZFilter> MZFilter::filterWithBlock(FilterHandle block) {
  auto filter = emptyFilter();
  filter->setFilterHandle(std::move(block));
  return filter;
}

bool MZFilter::isEmpty() const { return !CIFilter_ && !overlayImage_; }

void MZFilter::resetToDefaults() {
  if (CIFilter_) CIFilter_->setDefaults();
}

ci::ImageRef MZFilter::processOwn(ci::ImageRef image) const {
  if (overlayImage_) image = overlayImage_->imageByCompositingOverImage(image);
  if (filterHandle_) image = filterHandle_(image);
  if (!CIFilter_) return image;
  CIFilter_->setValue(image, ci::kCIInputImageKey);
  return CIFilter_->outputImage();
}

ci::ImageRef MZFilter::imageByProcessingImage(const ci::ImageRef& image, double time) const {
  (void)time;
  if (!enabled_) return image;
  return processOwn(image);
}

std::shared_ptr<ui::Image> MZFilter::UIImageByProcessingUIImage(
    const std::shared_ptr<ui::Image>& image, double time) const {
  if (!image) return nullptr;
  ci::ImageRef result = imageByProcessingImage(ci::Image::imageWithCGImage(image->CGImage()), time);
  if (!result) return nullptr;
  cg::ImageRef pixels = sharedContext().CIContext()->createCGImage(result, result->extent());
  if (!pixels) return nullptr;
  return ui::Image::imageWithCGImage(pixels, image->scale(), image->imageOrientation());
}

std::shared_ptr<ui::Image> MZFilter::UIImageByProcessingAnimatedUIImage(
    const std::shared_ptr<ui::Image>& image) const {
  if (!image || image->images().empty()) return UIImageByProcessingUIImage(image);
  std::vector<std::shared_ptr<ui::Image>> frames;
  const auto& source = image->images();
  for (std::size_t i = 0; i < source.size(); ++i) {
    auto frame = UIImageByProcessingUIImage(source[i], static_cast<double>(i));
    if (!frame) return UIImageByProcessingUIImage(source.front());
    frames.push_back(std::move(frame));
  }
  return ui::Image::animatedImageWithImages(frames, image->duration());
}

void MZFilter::copyInto(MZFilter& copy) const {
  copy.name_ = name_;
  copy.CIFilter_ = CIFilter_ ? CIFilter_->copy() : nullptr;
  copy.enabled_ = enabled_;
  copy.filterHandle_ = filterHandle_;
  copy.overlayImage_ = overlayImage_;
}

std::shared_ptr<MZFilter> MZFilter::copy() const {
  auto made = std::make_shared<MZFilter>(nullptr);
  copyInto(*made);
  return made;
}
