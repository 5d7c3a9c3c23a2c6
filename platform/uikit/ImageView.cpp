/*
 * Keeps an image view's layer contents in step with the image it should show. Each setter records
 * its input and calls updateContents, which asks displayedImage for the current frame and converts
 * it into upright layer contents only when it differs from the last one. displayedImage picks a
 * frame of a running animation list, else a frame of an animated still image, else the highlighted
 * or plain image. Frames are chosen by ca::currentMediaTime measured from animationStart_, so the
 * contents change only when updateContents runs again, as through displayLayer.
 */
#include "platform/uikit/ImageView.h"

#include <cmath>

#include "platform/uikit/Animation.h"

namespace ui {
namespace {

// Any mode not listed stretches the contents to fill the bounds.
const char* gravityFor(ViewContentMode mode) {
  switch (mode) {
    case ViewContentMode::ScaleAspectFit:
      return ca::kGravityResizeAspect;
    case ViewContentMode::ScaleAspectFill:
      return ca::kGravityResizeAspectFill;
    case ViewContentMode::Center:
      return ca::kGravityCenter;
    case ViewContentMode::Top:
      return ca::kGravityTop;
    case ViewContentMode::Bottom:
      return ca::kGravityBottom;
    case ViewContentMode::Left:
      return ca::kGravityLeft;
    case ViewContentMode::Right:
      return ca::kGravityRight;
    case ViewContentMode::TopLeft:
      return ca::kGravityTopLeft;
    case ViewContentMode::TopRight:
      return ca::kGravityTopRight;
    case ViewContentMode::BottomLeft:
      return ca::kGravityBottomLeft;
    case ViewContentMode::BottomRight:
      return ca::kGravityBottomRight;
    default:
      return ca::kGravityResize;
  }
}

}  // namespace

ImageView::ImageView(const cg::Rect& frame) : View(frame) {
  setKitClassName("UIImageView");
  setUserInteractionEnabled(false);
}

ImageView::ImageView(std::shared_ptr<Image> image)
    : ImageView(cg::Rect{{0, 0}, image ? image->size() : cg::Size{}}) {
  setImage(std::move(image));
}

void ImageView::setImage(std::shared_ptr<Image> image) {
  // Setting the same image again does not restart an animated image's frames.
  if (image_ == image) return;
  image_ = std::move(image);
  animationStart_ = ca::currentMediaTime();
  updateContents();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
  highlightedImage_ = std::move(image);
  updateContents();
}

void ImageView::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  updateContents();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images) {
  animationImages_ = std::move(images);
  // Clearing the list stops the animation; startAnimating refuses an empty list.
  if (animationImages_.empty()) animating_ = false;
  updateContents();
}

void ImageView::startAnimating() {
  if (animationImages_.empty()) return;
  animating_ = true;
  animationStart_ = ca::currentMediaTime();
  updateContents();
}

void ImageView::stopAnimating() {
  animating_ = false;
  updateContents();
}

bool ImageView::isAnimating() const {
  if (!animating_ || animationImages_.empty()) return false;
  // A repeat count of zero or less plays forever. Without a duration the list plays at 30 images a
  // second, so 15 images with a count of 2 run for 1 second.
  if (animationRepeatCount_ <= 0) return true;
  double duration = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
  return ca::currentMediaTime() - animationStart_ < duration * animationRepeatCount_;
}

std::shared_ptr<Image> ImageView::displayedImage() const {
  if (isAnimating()) {
    double duration = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
    double elapsed = std::fmod(ca::currentMediaTime() - animationStart_, duration);
    // The frame follows the fraction of the cycle elapsed. 0.26 s into a 0.5 s cycle of 15 images
    // gives 7.8, so image 7; the min keeps rounding from passing the last index.
    auto index = static_cast<std::size_t>(elapsed / duration * animationImages_.size());
    return animationImages_[std::min(index, animationImages_.size() - 1)];
  }
  // A highlighted view without a highlighted image shows the plain image.
  std::shared_ptr<Image> still = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
  if (still && !still->images().empty() && still->duration() > 0) {
    const auto& frames = still->images();
    double elapsed = std::fmod(ca::currentMediaTime() - animationStart_, still->duration());
    auto index = static_cast<std::size_t>(elapsed / still->duration() * frames.size());
    return frames[std::min(index, frames.size() - 1)];
  }
  return still;
}

void ImageView::updateContents() {
  auto image = displayedImage();
  // Comparing pointers skips the upright conversion when the frame has not changed.
  if (image == shown_) return;
  shown_ = image;
  if (!image) {
    layer()->setContents(nullptr);
    return;
  }
  auto upright = image->uprightImage();
  layer()->setContents(upright ? upright->CGImage() : nullptr);
  layer()->setContentsScale(image->scale());
}

void ImageView::displayLayer(ca::Layer& layer) {
  // Only this view's own layer is redrawn here.
  if (&layer != this->layer().get()) return;
  updateContents();
}

void ImageView::setContentMode(ViewContentMode mode) {
  View::setContentMode(mode);
  layer()->setContentsGravity(gravityFor(mode));
}

cg::Size ImageView::sizeThatFits(const cg::Size&) const {
  auto image = displayedImage();
  return image ? image->size() : cg::Size{};
}

}  // namespace ui
