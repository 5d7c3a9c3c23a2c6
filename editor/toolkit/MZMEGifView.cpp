#include "editor/toolkit/MZMEGifView.h"

#include <algorithm>
#include <numeric>

#include "editor/toolkit/MZDecodedImage.h"
#include "platform/base/Log.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Screen.h"

namespace {

constexpr double kDefaultDuration = static_cast<double>(0.1f);

}  // namespace

MZMEGifView::MZMEGifView(const cg::Rect& frame)
    : ui::View(frame),
      duration_(kDefaultDuration),
      orientation_(ui::ImageOrientation::Up),
      serialQueue_(dispatch::SerialQueue::create("MZMEGifViewSerial")) {
  setKitClassName("MZMEGifView");
  setBackgroundColor(ui::Color::clearColor());
}

MZMEGifView::~MZMEGifView() {
  freeData();
  // The link leaves the run loop by itself once this view is gone; telling it now could reach a
  // run loop already torn down at process exit.
  displayLink_.reset();
}

void MZMEGifView::freeData() {
  unsetupDisplayLink();
  ++generation_;
  orientation_ = ui::ImageOrientation::Up;
  image_.reset();
  data_.reset();
  frameCount_ = 0;
  duration_ = kDefaultDuration;
  imageSource_.reset();
  index_ = 0;
  timestamp_ = 0;
  durations_.reset();
  imageRefs_.clear();
}

void MZMEGifView::redrawStill(std::function<cg::ImageRef()> frame) {
  const cg::Size size = this->frame().size;
  const auto mode = static_cast<unsigned long>(contentMode());
  const int orientation = static_cast<int>(orientation_);
  const std::uint64_t generation = generation_;
  std::weak_ptr<MZMEGifView> weak = sharedAs<MZMEGifView>();
  serialQueue_->async([weak, frame = std::move(frame), size, mode, orientation, generation] {
    cg::ImageRef redrawn = MZCGImageCreateRedrawn(frame(), mode, orientation, size.width, size.height);
    dispatch::MainQueue::shared()->async([weak, redrawn, generation] {
      auto self = weak.lock();
      if (!self || self->generation_ != generation) return;
      self->layer()->setContents(redrawn);
    });
  });
}

void MZMEGifView::setImage(const std::shared_ptr<ui::Image>& image) {
  if (image == image_) return;
  freeData();
  image_ = image;
  if (!image) return;
  orientation_ = image->imageOrientation();
  if (image->images().size() < 2) {
    cg::ImageRef still = image->CGImage();
    if (!still && !image->images().empty()) still = image->images().front()->CGImage();
    redrawStill([still] { return still; });
    return;
  }
  frameCount_ = static_cast<long>(image->images().size());
  const double each = image->duration() / static_cast<double>(frameCount_);
  // A zero duration would show every frame within one tick, for ever.
  if (each > 0) duration_ = each;
  setupDisplayLink();
}

void MZMEGifView::setData(std::optional<std::vector<std::uint8_t>> data) {
  if (data == data_) return;
  freeData();
  data_ = std::move(data);
  if (!data_) return;
  imageSource_ = cg::ImageSource::createWithData(std::span<const std::uint8_t>(*data_));
  frameCount_ = imageSource_ ? static_cast<long>(imageSource_->count()) : 0;
  if (frameCount_ > 0) {
    orientation_ = ui::imageOrientationFromExif(imageSource_->propertiesAtIndex(0).orientation);
  }
  if (frameCount_ == 0) base::log(base::LogLevel::kError, "Unable to interpret gif data");
  if (frameCount_ < 2) {
    if (frameCount_ == 1) {
      auto source = imageSource_;
      redrawStill([source] { return source->createImageAtIndex(0); });
    }
    return;
  }
  std::vector<double> durations;
  for (long i = 0; i < frameCount_; ++i) {
    cg::ImageProperties p = imageSource_->propertiesAtIndex(static_cast<std::size_t>(i));
    double d = p.unclampedDelayTime.value_or(0);
    if (d == 0) d = p.delayTime.value_or(0);
    durations.push_back(d != 0 ? d : 0.1);
  }
  durations_ = std::move(durations);
  setupDisplayLink();
}

std::shared_ptr<ui::Image> MZMEGifView::image() {
  if (image_ || !data_) return image_;
  const double scale = ui::Screen::mainScreen()->scale();
  if (frameCount_ < 2) {
    cg::ImageRef decoded = imageSource_ ? MZCGImageCreateDecodedCopy(imageSource_->createImageAtIndex(0)) : nullptr;
    image_ = decoded ? ui::Image::imageWithCGImage(decoded, scale)
                     : ui::Image::imageWithData(std::span<const std::uint8_t>(*data_), scale);
    return image_;
  }
  std::vector<std::shared_ptr<ui::Image>> frames;
  double total = 0;
  for (long i = 0; i < frameCount_; ++i) {
    cg::ImageRef frame = imageSource_->createImageAtIndex(static_cast<std::size_t>(i));
    if (!frame) continue;
    frames.push_back(ui::Image::imageWithCGImage(frame, scale, orientation_));
    total += frameDurationAtIndex(i);
  }
  if (total == 0) total = static_cast<double>(frameCount_) * 0.1;
  image_ = ui::Image::animatedImageWithImages(frames, total);
  return image_;
}

float MZMEGifView::frameDurationAtIndex(long index) const {
  if (durations_ && !durations_->empty()) {
    long n = static_cast<long>(durations_->size());
    return static_cast<float>((*durations_)[static_cast<std::size_t>(((index % n) + n) % n)]);
  }
  return static_cast<float>(duration_);
}

void MZMEGifView::setupDisplayLink() {
  if (displayLink_ || frameCount_ < 2) return;
  auto target = std::make_shared<MZMEWeakSelectorTarget>(sharedAs<MZMEGifView>(), &MZMEGifView::displayGif);
  std::weak_ptr<const void> weakView = sharedAs<MZMEGifView>();
  displayLink_ = ca::DisplayLink::create(
      weakView, [target](ca::DisplayLink& link) { target->sendMessageToTarget(link); });
  displayLink_->addToRunLoop();
  playGif();
}

void MZMEGifView::unsetupDisplayLink() {
  if (displayLink_) displayLink_->invalidate();
  displayLink_.reset();
}

void MZMEGifView::playGif() {
  if (displayLink_) displayLink_->setPaused(false);
}

void MZMEGifView::stopGif() {
  if (displayLink_) displayLink_->setPaused(true);
}

cg::ImageRef MZMEGifView::frameAt(long index) const {
  if (imageSource_) return imageSource_->createImageAtIndex(static_cast<std::size_t>(index));
  if (image_ && index < static_cast<long>(image_->images().size())) {
    return image_->images()[static_cast<std::size_t>(index)]->CGImage();
  }
  return nullptr;
}

void MZMEGifView::displayGif(ca::DisplayLink& link) {
  if (frameCount_ == 0) {
    base::log(base::LogLevel::kError, "Unable to interpret gif data");
    freeData();
    return;
  }
  // The nominal interval, so a stall slows the animation down instead of jumping ahead.
  timestamp_ += std::min(link.duration(), 1.0);
  while (frameCount_ > 0 && timestamp_ >= frameDurationAtIndex(index_)) {
    timestamp_ -= frameDurationAtIndex(index_);
    auto cached = imageRefs_.find(index_);
    if (cached != imageRefs_.end()) {
      layer()->setContents(cached->second);
    } else if (cg::ImageRef frame = frameAt(index_)) {
      const cg::Size size = this->frame().size;
      cg::ImageRef redrawn = MZCGImageCreateRedrawn(frame, static_cast<unsigned long>(contentMode()),
                                                    static_cast<int>(orientation_), size.width, size.height);
      if (redrawn) {
        imageRefs_[index_] = redrawn;
        layer()->setContents(redrawn);
      }
    }
    index_ = index_ + 1 >= frameCount_ ? 0 : index_ + 1;
  }
}
