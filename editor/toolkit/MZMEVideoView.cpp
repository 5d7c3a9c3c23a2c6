/*
 * Wraps one player and its current item for an asset: a new asset removes the old item's status
 * observer and end notification and adds new ones, reusing the player and swapping in the new
 * item. Status changes come back through a weakly held observer and are handled on the main
 * thread, where a ready item is attached to the layer and played; the end notification seeks back
 * to zero and plays again.
 */
#include "editor/toolkit/MZMEVideoView.h"

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/Player.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/avfoundation/PlayerLayer.h"
#include "platform/base/Log.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"

// Hears the item's status for the view ("VideoStatusChanged"), holding it weakly.
class MZMEVideoView::StatusObserver : public av::PlayerItemObserver {
 public:
  explicit StatusObserver(std::weak_ptr<MZMEVideoView> view) : view_(std::move(view)) {}
  void observeValueForKeyPath(const std::string& keyPath,
                              const std::shared_ptr<av::PlayerItem>&) override {
    if (keyPath != av::kPlayerItemStatusKey) return;
    // Status may arrive off the main thread; the view is looked up weakly when the call lands, so
    // a view freed meanwhile is skipped.
    auto handle = [view = view_] {
      if (auto self = view.lock()) self->statusChanged();
    };
    if (dispatch::isMainThread()) {
      handle();
    } else {
      dispatch::MainQueue::shared()->async(handle);
    }
  }

 private:
  std::weak_ptr<MZMEVideoView> view_;
};

MZMEVideoView::MZMEVideoView(const cg::Rect& frame)
    : ui::View(frame, std::make_shared<av::PlayerLayer>()) {
  setKitClassName("MZMEVideoView");
  setBackgroundColor(ui::Color::clearColor());
  playerLayer()->setVideoGravity(av::kLayerVideoGravityResizeAspect);
}

MZMEVideoView::~MZMEVideoView() {
  if (player_) player_->pause();
  unsetupAVPlay();
}

std::shared_ptr<av::PlayerLayer> MZMEVideoView::playerLayer() const {
  return std::static_pointer_cast<av::PlayerLayer>(layer());
}

void MZMEVideoView::setAsset(const std::shared_ptr<av::Asset>& asset) {
  if (asset == asset_) return;
  unsetupAVPlay();
  asset_ = asset;
  setupAVPlay();
}

void MZMEVideoView::setupAVPlay() {
  // Clearing first keeps a repeated call from leaving the observer and end notification registered
  // on the old item.
  unsetupAVPlay();
  if (!asset_) return;
  playerItem_ = av::PlayerItem::playerItemWithAsset(asset_);
  if (!observer_) observer_ = std::make_shared<StatusObserver>(sharedAs<MZMEVideoView>());
  playerItem_->addObserver(observer_, av::kPlayerItemStatusKey);
  if (player_) {
    player_->pause();
    // The player is kept across assets; pausing first stops the old item before the swap.
    player_->replaceCurrentItemWithPlayerItem(playerItem_);
  } else {
    player_ = av::Player::playerWithPlayerItem(playerItem_);
  }
  std::weak_ptr<MZMEVideoView> weak = sharedAs<MZMEVideoView>();
  // The notification is limited to this item, so ends of other items do not loop this view.
  endToken_ = ns::NotificationCenter::defaultCenter().addObserver(
      av::kPlayerItemDidPlayToEndTimeNotification, playerItem_,
      [weak](const ns::Notification&) {
        if (auto self = weak.lock()) self->playerItemDidReachEnd();
      },
      this);
}

void MZMEVideoView::unsetupAVPlay() {
  // The player keeps its current item; only the observers and this view's reference go.
  if (!playerItem_) return;
  playerItem_->removeObserver(observer_.get(), av::kPlayerItemStatusKey);
  ns::NotificationCenter::defaultCenter().removeObserver(endToken_);
  playerItem_.reset();
}

void MZMEVideoView::statusChanged() {
  auto item = player_ ? player_->currentItem() : nullptr;
  auto status = item ? item->status() : av::PlayerItemStatus::Unknown;
  if (status == av::PlayerItemStatus::ReadyToPlay) {
    // The layer gets the player only once the item is ready, so nothing is shown before then.
    playerLayer()->setPlayer(player_);
    player_->play();
  } else if (status == av::PlayerItemStatus::Failed) {
    auto error = item->error();
    base::log(base::LogLevel::kError,
              "AVPlayerStatusFailed:" + (error ? error->description() : std::string("(null)")));
  } else {
    base::log(base::LogLevel::kInfo, "AVPlayerStatusUnknown");
  }
}

void MZMEVideoView::playerItemDidReachEnd() {
  if (!player_) return;
  // Zero tolerances ask for an exact seek to the start.
  player_->seekToTime(av::Time::make(0, 1), av::Time::make(0, 1), av::Time::make(0, 1));
  // The player pauses at the end of its item; playing on keeps the loop going.
  player_->play();
}

bool MZMEVideoView::isPlaying() const { return player_ && player_->rate() > 0; }

av::Time MZMEVideoView::itemDuration() const {
  auto item = player_ ? player_->currentItem() : nullptr;
  return item ? item->duration() : av::Time::make(0, 1);
}

av::Time MZMEVideoView::playableDuration() const {
  auto item = player_ ? player_->currentItem() : nullptr;
  if (!item || item->status() == av::PlayerItemStatus::Failed) return av::Time::make(0, 1);
  double seconds = 0;
  // Loaded ranges are summed rather than measured to their furthest end; e.g. ranges of 2.5 s and
  // 1.25 s give 3.75 × 600 = 2250, returned as 2250/600.
  for (const auto& range : item->loadedTimeRanges()) seconds += range.duration.seconds();
  return av::Time::make(static_cast<std::int64_t>(std::llround(seconds * 600)), 600);
}
