/*
 * Turns the first video track of the attached item's asset into pixel buffers in the format asked
 * at creation, decoding only when a frame is asked for. Item times come from the item's play
 * position and rate, so callers can ask for the frame due at a future host time. Shown and
 * upcoming frames, and the time of the last copied frame, live in state that attach and detach
 * reset. A delegate asks for one notice and hears it on its own queue when playback starts, stops
 * or moves.
 */
#include "platform/avfoundation/PlayerItemVideoOutput.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AudioOutput.h"
#include "platform/avfoundation/MediaPipeline.h"
#include "platform/avfoundation/MediaSettings.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Json.h"

namespace av {
// The decoded frame on screen for the last asked time, and the next one after it; a missing
// upcoming means the track ran out.
struct PlayerItemVideoOutput::Frames {
  std::unique_ptr<pipeline::VideoTrackFrames> decoder;
  std::unique_ptr<pipeline::FrameConverter> converter;
  std::optional<pipeline::VideoTrackFrames::Frame> shown, upcoming;
  bool ended = false;
};

// A missing key, a code that is not an unsigned number, or an unknown code keeps the default
// video-range biplanar format.
std::shared_ptr<PlayerItemVideoOutput> PlayerItemVideoOutput::create(const Json* attributes) {
  PixelFormat format = PixelFormat::YCbCr420BiPlanarVideoRange;
  if (attributes && attributes->is_object()) {
    auto it = attributes->find(kCVPixelBufferPixelFormatTypeKey);
    if (it != attributes->end() && it->is_number_unsigned()) {
      const auto code = it->get<std::uint32_t>();
      for (auto known : {PixelFormat::BGRA32, PixelFormat::YCbCr420BiPlanarFullRange,
                         PixelFormat::YCbCr420BiPlanarVideoRange}) {
        if (static_cast<std::uint32_t>(known) == code) format = known;
      }
    }
  }
  return std::make_shared<PlayerItemVideoOutput>(format);
}

PlayerItemVideoOutput::PlayerItemVideoOutput(PixelFormat format) : format_(format) {}
PlayerItemVideoOutput::~PlayerItemVideoOutput() = default;

void PlayerItemVideoOutput::setDelegate(std::weak_ptr<PlayerItemOutputPullDelegate> delegate,
                                        std::shared_ptr<dispatch::Queue> queue) {
  base::MutexLock lock(outputMutex_);
  delegate_ = std::move(delegate);
  queue_ = std::move(queue);
}

std::shared_ptr<PlayerItemOutputPullDelegate> PlayerItemVideoOutput::delegate() const {
  base::MutexLock lock(outputMutex_);
  return delegate_.lock();
}

std::shared_ptr<dispatch::Queue> PlayerItemVideoOutput::delegateQueue() const {
  base::MutexLock lock(outputMutex_);
  return queue_;
}

// The request is one-shot: it is posted at once if the item is already playing, otherwise when the
// next mediaDataChanged arrives.
void PlayerItemVideoOutput::requestNotificationOfMediaDataChangeWithAdvanceInterval(
    double interval) {
  auto playing = item();
  base::MutexLock lock(outputMutex_);
  noticeRequested_ = true;
  advanceInterval_ = interval;
  if (playing && playing->playbackRate() > 0) postWillChangeLocked();
}

double PlayerItemVideoOutput::advanceInterval() const {
  base::MutexLock lock(outputMutex_);
  return advanceInterval_;
}

void PlayerItemVideoOutput::mediaDataChanged() {
  base::MutexLock lock(outputMutex_);
  if (noticeRequested_) postWillChangeLocked();
}

// The request is used up even when no queue or delegate is set, so nothing is posted later for it;
// the weak captures keep the block from holding the delegate or the output alive.
void PlayerItemVideoOutput::postWillChangeLocked() {
  noticeRequested_ = false;
  auto queue = queue_;
  if (!queue || delegate_.expired()) return;
  std::weak_ptr<PlayerItemOutputPullDelegate> weakDelegate = delegate_;
  std::weak_ptr<PlayerItemOutput> weakSelf = weak_from_this();
  queue->async([weakDelegate, weakSelf] {
    auto delegate = weakDelegate.lock();
    auto self = std::static_pointer_cast<PlayerItemVideoOutput>(weakSelf.lock());
    if (delegate && self) delegate->outputMediaDataWillChange(*self);
  });
}

double PlayerItemVideoOutput::currentHostTime() {
  return std::chrono::duration<double>(base::Clock::now()).count();
}

// For example, position 10 s, a host time 0.5 s ahead of now and rate 2 give 11 s, then clamped to
// the duration and to zero.
Time PlayerItemVideoOutput::itemTimeForHostTime(double hostTime) const {
  auto shown = item();
  if (!shown) return Time::zero();
  // The speaker moves the item in steps; bring it to the present first.
  AudioOutput::shared()->renderUntilNow();
  double seconds =
      shown->currentTime().seconds() + (hostTime - currentHostTime()) * shown->playbackRate();
  const Time duration = shown->duration();
  if (duration.isNumeric()) seconds = std::min(seconds, duration.seconds());
  return Time::makeWithSeconds(std::max(0.0, seconds), 600000);
}

// Dropping the frames makes the next advance build a decoder for the new item, and clearing
// lastCopied_ makes its first frame count as new.
void PlayerItemVideoOutput::attach(const std::shared_ptr<PlayerItem>& item) {
  PlayerItemOutput::attach(item);
  base::MutexLock lock(outputMutex_);
  frames_.reset();
  lastCopied_.reset();
}

void PlayerItemVideoOutput::detach() {
  PlayerItemOutput::detach();
  base::MutexLock lock(outputMutex_);
  frames_.reset();
  lastCopied_.reset();
}

// Answers whether there is a frame at or before `seconds`; false with no item, no asset or no
// video track.
bool PlayerItemVideoOutput::advanceLocked(double seconds) {
  auto source = item();
  if (!source || !source->asset()) return false;
  if (!frames_) {
    auto tracks = source->asset()->tracksWithMediaType(kMediaTypeVideo);
    if (tracks.empty()) return false;
    frames_ = std::make_unique<Frames>();
    frames_->decoder = std::make_unique<pipeline::VideoTrackFrames>(tracks.front()->segments());
    const cg::Size size = tracks.front()->naturalSize();
    frames_->converter = std::make_unique<pipeline::FrameConverter>(
        0, pipeline::evenSide(size.width), pipeline::evenSide(size.height), format_);
    frames_->ended = true;  // forces the first seek
  }
  Frames& f = *frames_;
  constexpr double kTolerance = 1e-6;
  // Backwards, or far ahead: decoding from the nearest key frame is quicker than walking.
  const bool behind = !f.shown || seconds < f.shown->time - kTolerance;
  // With upcoming at 5.0 s, asking 7.5 s seeks, while asking 6.9 s walks the frames forward.
  const bool farAhead = f.upcoming && seconds > f.upcoming->time + 2.0;
  if (behind || farAhead || (f.ended && !f.shown)) {
    f.decoder->seek(seconds);
    f.shown = f.decoder->next();
    f.upcoming = f.decoder->next();
    f.ended = !f.upcoming;
  }
  // Leaves shown as the last frame due by `seconds`; the tolerance lets a frame stamped a hair
  // later still count.
  while (f.upcoming && f.upcoming->time <= seconds + kTolerance) {
    f.shown = std::move(f.upcoming);
    f.upcoming = f.decoder->next();
  }
  return f.shown.has_value();
}

bool PlayerItemVideoOutput::hasNewPixelBufferForItemTime(Time itemTime) {
  base::MutexLock lock(outputMutex_);
  if (!advanceLocked(itemTime.seconds())) return false;
  // New when nothing was copied yet, or when the shown frame's time differs from the last copied
  // one.
  return !lastCopied_ || std::abs(*lastCopied_ - frames_->shown->time) > 1e-9;
}

PixelBufferRef PlayerItemVideoOutput::copyPixelBufferForItemTime(Time itemTime, Time* displayTime) {
  base::MutexLock lock(outputMutex_);
  // lastCopied_ changes only after a successful conversion, so a failed copy leaves the frame
  // reported as new.
  if (!advanceLocked(itemTime.seconds())) return nullptr;
  auto converted = frames_->converter->convert(*frames_->shown->frame);
  if (!converted) return nullptr;
  PixelBufferRef buffer = std::move(converted).value();
  lastCopied_ = frames_->shown->time;
  // The display time is the frame's own stamp, which can be earlier than the asked time.
  if (displayTime) *displayTime = Time::makeWithSeconds(frames_->shown->time, 600000);
  return buffer;
}

}  // namespace av
