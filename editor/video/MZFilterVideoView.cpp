/*
 * Shows a player's video through the filter image view. The view watches the player's current item
 * and that item's status, and attaches a pixel-buffer output once the item is ready to play. A
 * display link then pulls each new frame and hands it on as a Core Image image together with its
 * item time. The link pauses while no frames arrive, and the output's main-queue delegate call
 * resumes it. setPlayer and the observer callbacks call shared_from_this, so the view must already
 * be owned by a shared_ptr.
 */
#include "editor/video/MZFilterVideoView.h"

#include <cmath>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/MediaSettings.h"
#include "platform/coreimage/Image.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/uikit/DisplayLink.h"

namespace {
// How many seconds ahead the output warns of new media data once the link is paused; that warning
// unpauses the link in outputMediaDataWillChange.
constexpr double kAdvanceInterval = 0.1;
}  // namespace

MZFilterVideoView::MZFilterVideoView(const cg::Rect& frame) : MZFilterImageView(frame) {
  setKitClassName("MZFilterVideoView");
}

MZFilterVideoView::~MZFilterVideoView() {
  // The player goes first: observers off, output detached, link stopped.
  if (player_) player_->removeObserver(this, av::kPlayerCurrentItemKey);
  // The output is removed at once here, not on the delegate queue as unsetupVideoOutputToItem
  // does.
  if (oldItem_) {
    oldItem_->removeObserver(this, av::kPlayerItemStatusKey);
    if (output_) oldItem_->removeOutput(output_);
  }
  if (output_) output_->setDelegate({}, nullptr);
  if (displayLink_) displayLink_->invalidate();
}

// The flag is kept so that an output made later in setupVideoOutputToItem starts with the same
// setting.
void MZFilterVideoView::setShouldSuppressPlayerRendering(bool suppress) {
  suppress_ = suppress;
  if (output_) output_->setSuppressesPlayerRendering(suppress);
}

bool MZFilterVideoView::isPlaying() const { return player_ && player_->rate() > 0; }

av::Time MZFilterVideoView::itemDuration() const {
  auto item = player_ ? player_->currentItem() : nullptr;
  // With no item the result is value 0 over timescale 0, not a valid zero time.
  return item ? item->duration() : av::Time::make(0, 0);
}

av::Time MZFilterVideoView::playableDuration() const {
  auto item = player_ ? player_->currentItem() : nullptr;
  // A failed item counts as zero. Otherwise the loaded ranges' lengths are added up, so gaps
  // between ranges are not counted.
  if (!item || item->status() == av::PlayerItemStatus::Failed) return av::Time::zero();
  av::Time sum = av::Time::zero();
  for (const auto& range : item->loadedTimeRanges()) sum = sum + range.duration;
  return sum;
}

void MZFilterVideoView::suspendDisplay() {
  // Pausing the link and asking for an early warning means the link runs only while frames are
  // arriving.
  if (output_) output_->requestNotificationOfMediaDataChangeWithAdvanceInterval(kAdvanceInterval);
  if (displayLink_) displayLink_->setPaused(true);
}

void MZFilterVideoView::setPlayer(std::shared_ptr<av::Player> player) {
  // Passing the same player again returns early, so observers are never added twice.
  if (player == player_) return;
  suspendDisplay();
  if (player_) player_->removeObserver(this, av::kPlayerCurrentItemKey);
  player_ = std::move(player);
  if (player_) {
    // Only with a player: clearing it is what an owner's destructor does.
    auto self = std::static_pointer_cast<MZFilterVideoView>(shared_from_this());
    player_->addObserver(self, av::kPlayerCurrentItemKey, av::kKeyValueObservingOptionNew);
    // The link is made once and kept across player changes. It starts paused and runs only after
    // an output is attached.
    if (!displayLink_) {
      std::weak_ptr<MZFilterVideoView> weak = self;
      // The link holds the view only weakly, so it does not keep the view alive.
      displayLink_ = ca::DisplayLink::create(weak, [weak](ca::DisplayLink& link) {
        if (auto view = weak.lock()) view->willRenderFrame(link);
      });
      displayLink_->addToRunLoop();
      suspendDisplay();
    }
  } else if (displayLink_) {
    // With no player the link is torn down; a later player gets a new one.
    displayLink_->invalidate();
    displayLink_.reset();
  }
  reattachObservers();
}

void MZFilterVideoView::reattachObservers() {
  // The old item loses its status observer and output before any new item is watched, so at most
  // one item is observed at a time.
  if (oldItem_) {
    oldItem_->removeObserver(this, av::kPlayerItemStatusKey);
    unsetupVideoOutputToItem(oldItem_);
    oldItem_.reset();
  }
  auto item = player_ ? player_->currentItem() : nullptr;
  if (!item) return;
  oldItem_ = item;
  auto self = std::static_pointer_cast<MZFilterVideoView>(shared_from_this());
  item->addObserver(self, av::kPlayerItemStatusKey, av::kKeyValueObservingOptionNew);
  setupVideoOutputToItem(item);
}

void MZFilterVideoView::observeValueForKeyPath(const std::string& keyPath,
                                               const std::shared_ptr<av::Player>& object) {
  // This runs when the player switches items; notices from any other player are ignored.
  if (keyPath == av::kPlayerCurrentItemKey && object == player_) reattachObservers();
}

void MZFilterVideoView::observeValueForKeyPath(const std::string& keyPath,
                                               const std::shared_ptr<av::PlayerItem>&) {
  if (keyPath != av::kPlayerItemStatusKey) return;
  // A status change may arrive off the main thread. The output is set up on the main thread, and
  // the weak pointer lets the view be destroyed before the hop runs.
  std::weak_ptr<MZFilterVideoView> weak =
      std::static_pointer_cast<MZFilterVideoView>(shared_from_this());
  auto attach = [weak] {
    auto view = weak.lock();
    if (view && view->player_) view->setupVideoOutputToItem(view->player_->currentItem());
  };
  if (dispatch::isMainThread()) {
    attach();
  } else {
    dispatch::MainQueue::shared()->async(attach);
  }
}

void MZFilterVideoView::setupVideoOutputToItem(const std::shared_ptr<av::PlayerItem>& item) {
  // Once an output exists, later calls do nothing. An item that is not ready yet is set up on a
  // later status change instead.
  if (!item || !displayLink_ || output_ || item->status() != av::PlayerItemStatus::ReadyToPlay)
    return;
  const Json attributes = {
      {av::kCVPixelBufferPixelFormatTypeKey,
       static_cast<std::uint32_t>(av::PixelFormat::YCbCr420BiPlanarFullRange)}};
  output_ = av::PlayerItemVideoOutput::create(&attributes);
  output_->setDelegate(std::static_pointer_cast<MZFilterVideoView>(shared_from_this()),
                       dispatch::MainQueue::shared());
  output_->setSuppressesPlayerRendering(suppress_);
  item->addOutput(output_);
  // Frames are pulled from now on.
  displayLink_->setPaused(false);

  // The turn comes from the first video track; without one, the identity transform and a zero size
  // are used.
  cg::AffineTransform transform = cg::AffineTransform::identity();
  cg::Size natural{0, 0};
  if (auto tracks = item->asset()->tracksWithMediaType(av::kMediaTypeVideo); !tracks.empty()) {
    transform = tracks.front()->preferredTransform();
    natural = tracks.front()->naturalSize();
  }
  // The engine's y axis points up, so a quarter turn shows the other way round unless it is
  // turned over; both quarter turns need it to come out upright.
  if ((transform.b == 1 && transform.c == -1) || (transform.b == -1 && transform.c == 1)) {
    transform = transform.rotatedBy(M_PI);
  }
  if (autoRotate_) {
    // For example, a 1920x1080 track with the identity transform gives w 1920 and h 1080, so it is
    // landscape. In a 375x667 portrait view it is turned a further quarter.
    const double w = std::abs(transform.a * natural.width + transform.c * natural.height);
    const double h = std::abs(transform.b * natural.width + transform.d * natural.height);
    const cg::Size view = frame().size;
    // A zero height counts as portrait.
    const bool videoLandscape = h > 0 && w / h > 1;
    const bool viewLandscape = view.height > 0 && view.width / view.height > 1;
    if (videoLandscape != viewLandscape) transform = transform.rotatedBy(M_PI / 2);
  }
  setPreferredCIImageTransform(transform);
}

void MZFilterVideoView::unsetupVideoOutputToItem(const std::shared_ptr<av::PlayerItem>& item) {
  if (!item || !output_) return;
  auto outputs = item->outputs();
  // The output is removed only if the item still holds it, and on its delegate queue when it has
  // one.
  if (std::find(outputs.begin(), outputs.end(), output_) != outputs.end()) {
    auto output = output_;
    if (auto queue = output->delegateQueue()) {
      queue->async([item, output] { item->removeOutput(output); });
    } else {
      item->removeOutput(output);
    }
  }
  // The view drops its reference at once even if removal is still queued; the queued block keeps
  // the item and the output alive.
  output_->setDelegate({}, nullptr);
  output_.reset();
}

void MZFilterVideoView::outputMediaDataWillChange(av::PlayerItemVideoOutput&) {
  // This is the early warning asked for in suspendDisplay.
  if (displayLink_) displayLink_->setPaused(false);
}

void MZFilterVideoView::willRenderFrame(ca::DisplayLink& link) {
  // The frame is asked for at the next refresh, which is this refresh's timestamp plus one frame's
  // duration.
  renderVideo(link.timestamp() + link.duration());
}

void MZFilterVideoView::renderVideo(double hostTime) {
  if (!output_) return;
  const av::Time itemTime = output_->itemTimeForHostTime(hostTime);
  // Refreshes with no new frame are skipped, so the same image is not set again.
  if (!output_->hasNewPixelBufferForItemTime(itemTime)) return;
  av::PixelBufferRef buffer = output_->copyPixelBufferForItemTime(itemTime);
  if (!buffer) return;
  setCIImageTime(itemTime.seconds());
  setCIImage(ci::Image::imageWithCVPixelBuffer(buffer));
}
