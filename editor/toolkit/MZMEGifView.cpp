#include "editor/toolkit/MZMEGifView.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

#include "editor/toolkit/MZDecodedImage.h"
#include "platform/base/Log.h"
#include "platform/base/Mutex.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Screen.h"

namespace {

constexpr double kDefaultDuration = static_cast<double>(0.1f);

cg::ImageRef frameOf(const std::shared_ptr<cg::ImageSource>& source,
                     const std::shared_ptr<ui::Image>& image, long index) {
  if (source) return source->createImageAtIndex(static_cast<std::size_t>(index));
  if (image && index < static_cast<long>(image->images().size())) {
    return image->images()[static_cast<std::size_t>(index)]->CGImage();
  }
  return nullptr;
}

// Full-size frames read and waiting for their redraw at most: enough to keep every core
// redrawing, few enough that memory holds a handful of them whatever the frame count.
long framesInFlight() {
  static const long limit =
      std::max(2L, static_cast<long>(std::thread::hardware_concurrency()) + 1);
  return limit;
}

}  // namespace

// Frames redrawn ahead of the display, from the one shown when it started to the last. One job at
// a time on the serial queue reads them in order (a GIF frame is composited onto the one before
// it), the redraws run side by side on the shared pool, and each finished redraw lets the next
// frame be read. Every frame shown is cached anyway, so this only does that work sooner. Dropped
// when the content, the size, the content mode or the orientation changes.
struct MZMEGifView::Ahead {
  cg::Size size;
  unsigned long mode = 0;
  int orientation = 0;
  long first = 0;
  long end = 0;
  std::shared_ptr<cg::ImageSource> source;
  std::shared_ptr<ui::Image> image;
  std::shared_ptr<dispatch::SerialQueue> queue;
  std::atomic<bool> cancelled = false;
  base::Mutex mutex;
  std::condition_variable changed;
  long nextToRead = 0;  // guarded by mutex, as are the two below
  long inFlight = 0;
  std::map<long, cg::ImageRef> ready;  // redrawn and not shown yet; nullptr when unreadable

  // Reads frames while few enough wait for their redraw.
  static void readMore(const std::shared_ptr<Ahead>& ahead) {
    ahead->queue->async([ahead] {
      for (;;) {
        long index;
        {
          base::MutexLock lock(ahead->mutex);
          if (ahead->cancelled || ahead->nextToRead >= ahead->end ||
              ahead->inFlight >= framesInFlight())
            return;
          index = ahead->nextToRead++;
          ++ahead->inFlight;
        }
        cg::ImageRef frame = frameOf(ahead->source, ahead->image, index);
        dispatch::globalQueue()->async([ahead, index, frame = std::move(frame)] {
          cg::ImageRef redrawn;
          if (frame && !ahead->cancelled) {
            redrawn = MZCGImageCreateRedrawn(frame, ahead->mode, ahead->orientation,
                                             ahead->size.width, ahead->size.height);
          }
          bool more;
          {
            base::MutexLock lock(ahead->mutex);
            ahead->ready[index] = std::move(redrawn);
            more = ahead->inFlight-- == framesInFlight() && ahead->nextToRead < ahead->end;
          }
          ahead->changed.notify_all();
          if (more) readMore(ahead);
        });
      }
    });
  }
};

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
    cg::ImageRef redrawn =
        MZCGImageCreateRedrawn(frame(), mode, orientation, size.width, size.height);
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
    cg::ImageRef decoded =
        imageSource_ ? MZCGImageCreateDecodedCopy(imageSource_->createImageAtIndex(0)) : nullptr;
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
  auto target =
      std::make_shared<MZMEWeakSelectorTarget>(sharedAs<MZMEGifView>(), &MZMEGifView::displayGif);
  std::weak_ptr<const void> weakView = sharedAs<MZMEGifView>();
  displayLink_ = ca::DisplayLink::create(
      weakView, [target](ca::DisplayLink& link) { target->sendMessageToTarget(link); });
  displayLink_->addToRunLoop();
  prepareAhead();
  playGif();
}

void MZMEGifView::prepareAhead() {
  const cg::Size size = frame().size;
  const auto mode = static_cast<unsigned long>(contentMode());
  const int orientation = static_cast<int>(orientation_);
  if (ahead_ && ahead_->size == size && ahead_->mode == mode && ahead_->orientation == orientation)
    return;
  if (ahead_) ahead_->cancelled = true;
  ahead_ = std::make_shared<Ahead>();
  ahead_->size = size;
  ahead_->mode = mode;
  ahead_->orientation = orientation;
  // The sources are taken along: the view may drop them while the frames are read.
  ahead_->source = imageSource_;
  ahead_->image = image_;
  ahead_->queue = serialQueue_;
  ahead_->first = ahead_->nextToRead = index_;
  ahead_->end = frameCount_;
  Ahead::readMore(ahead_);
}

cg::ImageRef MZMEGifView::redrawnFrameAt(long index) {
  prepareAhead();
  Ahead& ahead = *ahead_;
  if (index >= ahead.first && index < ahead.end) {
    // A frame redrawn ahead is taken once (the caller caches it); an unreadable one stays so.
    base::UniqueMutexLock lock(ahead.mutex);
    // Work dropped by a reset of the process never comes: then the frame is drawn here.
    if (lock.waitFor(ahead.changed, std::chrono::seconds(2),
                     [&] { return ahead.ready.contains(index); })) {
      auto it = ahead.ready.find(index);
      return it->second ? ahead.ready.extract(it).mapped() : nullptr;
    }
  }
  cg::ImageRef frame = frameOf(imageSource_, image_, index);
  return frame ? MZCGImageCreateRedrawn(frame, ahead.mode, ahead.orientation, ahead.size.width,
                                        ahead.size.height)
               : nullptr;
}

void MZMEGifView::unsetupDisplayLink() {
  if (displayLink_) displayLink_->invalidate();
  displayLink_.reset();
  if (ahead_) ahead_->cancelled = true;
  ahead_.reset();
}

void MZMEGifView::playGif() {
  if (displayLink_) displayLink_->setPaused(false);
}

void MZMEGifView::stopGif() {
  if (displayLink_) displayLink_->setPaused(true);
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
    } else if (cg::ImageRef redrawn = redrawnFrameAt(index_)) {
      imageRefs_[index_] = redrawn;
      layer()->setContents(redrawn);
    }
    index_ = index_ + 1 >= frameCount_ ? 0 : index_ + 1;
  }
}
