/*
 * Plays an animated picture inside a filtered image view, fed either by a multi-frame image or by
 * GIF bytes decoded through an image source. Both setters clear playback with freeData, record
 * frame count and per-frame delays, show the first frame, then start a display link whose ticks
 * reach displayGif through a weak target. displayGif adds elapsed time, moves past every frame
 * whose delay has run out, and counts loops so a nonzero loop count can pause the link.
 */
#include "editor/toolkit/MZFilterGifView.h"

#include <algorithm>
#include <numeric>

#include "editor/toolkit/MZFilter.h"
#include "platform/base/Log.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"

MZFilterGifView::MZFilterGifView(const cg::Rect& frame) : MZFilterImageView(frame) {
  setKitClassName("MZFilterGifView");
}

MZFilterGifView::~MZFilterGifView() {
  freeData();
  // The link leaves the run loop by itself once this view is gone; telling it now could reach a
  // run loop already torn down at process exit.
  displayLink_.reset();
}

// Clears position, timing, loop count and decoded bytes but keeps gifImage_, durations_, the
// display link and loopCount_; durations_ surviving is what lets the two-argument
// setImageByUIImage store delays before this runs.
void MZFilterGifView::freeData() {
  imageSource_.reset();
  index_ = 0;
  timestamp_ = 0;
  frameCount_ = 0;
  loopTimes_ = 0;
  gifData_.reset();
  // With no per-frame delays, every frame lasts this long.
  duration_ = static_cast<double>(0.1f);
}

void MZFilterGifView::setImageByUIImage(const std::shared_ptr<ui::Image>& image) {
  freeData();
  if (image && !image->images().empty()) {
    MZFilterImageView::setImageByUIImage(image->images().front());
    gifImage_ = image;
    frameCount_ = static_cast<long>(image->images().size());
    // Spreads the image's total time evenly, e.g. 2.0 s over 20 frames gives 0.1 s each.
    duration_ = image->duration() / static_cast<double>(frameCount_);
    setupDisplayLink();
  } else {
    // No frames: stop the link and show the image as a plain still.
    unsetupDisplayLink();
    gifImage_.reset();
    MZFilterImageView::setImageByUIImage(image);
  }
}

void MZFilterGifView::setImageByUIImage(const std::shared_ptr<ui::Image>& image,
                                        std::optional<std::vector<double>> durations) {
  durations_ = std::move(durations);
  setImageByUIImage(image);
}

void MZFilterGifView::setGifData(std::optional<std::vector<std::uint8_t>> data) {
  // Compares byte contents, so setting equal data again keeps the current playback.
  if (data == gifData_) return;
  freeData();
  gifData_ = std::move(data);
  if (!gifData_) {
    unsetupDisplayLink();
    return;
  }
  imageSource_ = cg::ImageSource::createWithData(std::span<const std::uint8_t>(*gifData_));
  // A failed decode gives zero frames, and setupDisplayLink below then logs and frees everything.
  frameCount_ = imageSource_ ? static_cast<long>(imageSource_->count()) : 0;
  if (frameCount_ > 0) {
    std::vector<double> durations;
    for (long i = 0; i < frameCount_; ++i) {
      cg::ImageProperties p = imageSource_->propertiesAtIndex(static_cast<std::size_t>(i));
      // Prefers the unclamped delay, then the plain one; a frame reporting zero for both gets 0.1
      // s.
      double d = p.unclampedDelayTime.value_or(0);
      if (d == 0) d = p.delayTime.value_or(0);
      durations.push_back(d != 0 ? d : 0.1);
    }
    durations_ = std::move(durations);
    // Image time 1 for frame 0, the same index + 1 rule displayGif uses.
    setCIImageTime(1);
    setCIImage(frameAtIndex(0));
  }
  setupDisplayLink();
}

ci::ImageRef MZFilterGifView::frameAtIndex(long index) const {
  // Null outside 0 to frameCount_ - 1; decoded data wins over a set image when both exist.
  if (index < 0 || index >= frameCount_) return nullptr;
  if (imageSource_) {
    return ci::Image::imageWithCGImage(
        imageSource_->createImageAtIndex(static_cast<std::size_t>(index)));
  }
  if (gifImage_)
    return ci::Image::imageWithCGImage(
        gifImage_->images()[static_cast<std::size_t>(index)]->CGImage());
  return nullptr;
}

void MZFilterGifView::showFrame(long index) {
  if (imageSource_) {
    setCIImage(frameAtIndex(index));
  } else if (gifImage_) {
    MZFilterImageView::setImageByUIImage(gifImage_->images()[static_cast<std::size_t>(index)]);
  }
}

float MZFilterGifView::frameDurationAtIndex(long index) const {
  if (durations_ && !durations_->empty()) {
    long n = static_cast<long>(durations_->size());
    // Wraps any index into the list, e.g. index -1 with 5 delays reads the delay at index 4.
    return static_cast<float>((*durations_)[static_cast<std::size_t>(((index % n) + n) % n)]);
  }
  return static_cast<float>(duration_);
}

void MZFilterGifView::setupDisplayLink() {
  if (frameCount_ == 0) {
    base::log(base::LogLevel::kError, "Unable to interpret gif data");
    freeData();
    return;
  }
  // A single frame needs no ticks, and an existing link is reused.
  if (displayLink_ || frameCount_ < 2) return;
  // The target holds the view weakly, so the link does not keep the view alive.
  auto target = std::make_shared<MZWeakSelectorTarget<ca::DisplayLink>>(
      sharedAs<MZFilterGifView>(), &MZFilterGifView::displayGif);
  std::weak_ptr<const void> weakView = sharedAs<MZFilterGifView>();
  displayLink_ = ca::DisplayLink::create(
      weakView, [target](ca::DisplayLink& link) { target->sendMessageToTarget(link); });
  displayLink_->addToRunLoop();
  // Without autoplay the link starts paused until playGif.
  if (!autoPlay_) displayLink_->setPaused(true);
}

void MZFilterGifView::unsetupDisplayLink() {
  if (displayLink_) displayLink_->invalidate();
  displayLink_.reset();
}

void MZFilterGifView::playGif() {
  if (displayLink_) displayLink_->setPaused(false);
}

void MZFilterGifView::stopGif() {
  if (displayLink_) displayLink_->setPaused(true);
}

void MZFilterGifView::setAutoPlay(bool autoPlay) {
  autoPlay_ = autoPlay;
  autoPlay ? playGif() : stopGif();
}

void MZFilterGifView::displayGif(ca::DisplayLink& link) {
  // The nominal interval, so dropped ticks slow the animation instead of skipping frames.
  timestamp_ += std::min(link.duration(), 1.0);
  // One long tick can pass several frames: with 0.1 s frames and timestamp 0.25, two frames are
  // shown and 0.05 s carries over.
  while (frameCount_ > 0 && timestamp_ >= frameDurationAtIndex(index_)) {
    timestamp_ -= frameDurationAtIndex(index_);
    index_ = std::min(index_, frameCount_ - 1);
    setCIImageTime(static_cast<double>(index_ + 1));
    showFrame(index_);
    index_ += 1;
    if (index_ == frameCount_) {
      index_ = 0;
      loopTimes_ += 1;
      // loopTimes_ is at least 1 here, so a loopCount_ of 0 never matches and the animation
      // repeats without end.
      if (loopTimes_ == loopCount_) {
        link.setPaused(true);
        return;
      }
    }
  }
}

std::shared_ptr<ui::Image> MZFilterGifView::renderedAnimatedUIImage() {
  std::vector<std::shared_ptr<ui::Image>> frames;
  // Zero frames counts as incomplete, so the still-image path below handles it.
  bool complete = frameCount_ > 0;
  for (long i = 0; i < frameCount_; ++i) {
    ci::ImageRef frame = frameAtIndex(i);
    // Each frame is filtered at time i.
    if (frame && filter()) frame = filter()->imageByProcessingImage(frame, static_cast<double>(i));
    auto rendered = renderedUIImageInCIImage(frame);
    if (!rendered) {
      complete = false;
      continue;
    }
    frames.push_back(std::move(rendered));
  }
  if (complete) {
    // The total is the sum of the per-frame delays when known, else the even delay times the frame
    // count.
    double total = durations_ ? std::accumulate(durations_->begin(), durations_->end(), 0.0)
                              : duration_ * static_cast<double>(frameCount_);
    return ui::Image::animatedImageWithImages(frames, total);
  }
  // If any frame failed to render, falls back to a still of the first filtered frame, or to the
  // view's plain render when there is no frame at all.
  ci::ImageRef first = frameAtIndex(0);
  if (!first) return renderedUIImage();
  if (filter()) first = filter()->imageByProcessingImage(first, 0);
  return renderedUIImageInCIImage(first);
}
