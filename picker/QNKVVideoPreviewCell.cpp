/*
 * Plays one video inside a preview cell: setting a model drops any old player, then fetches the
 * asset's picture and player item, and builds the player, its layer and the play button on the
 * main queue. A generation counter, bumped on each configMoviePlayer, makes late callbacks for an
 * earlier model be ignored. Play, pause, the item's end, the app resigning active and scrolling of
 * the preview all go through playButtonClick or pausePlayerAndShowNaviBar. These keep playing_ in
 * step and call singleTapGestureBlock so the page can toggle its bars.
 */
#include "picker/QNKVVideoPreviewCell.h"

#include "picker/AnimatedGIF.h"
#include "picker/Bundle.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVAssetPreviewCell.h"
#include "picker/QNKVImageManager.h"
#include "platform/avfoundation/Player.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/avfoundation/PlayerLayer.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/Color.h"
#include "platform/photos/Asset.h"
#include "platform/photos/ImageManager.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/TapGestureRecognizer.h"

QNKVVideoPreviewCell::QNKVVideoPreviewCell(const cg::Rect& frame) : QNKVAssetPreviewCell(frame) {
  configSubviews();
}

// The player goes with the cell; pausing here could reach the speaker after it has gone at exit.
QNKVVideoPreviewCell::~QNKVVideoPreviewCell() {
  if (hasEndToken_) ns::NotificationCenter::defaultCenter().removeObserver(endToken_);
}

void QNKVVideoPreviewCell::configSubviews() {
  // The block pauses only if this cell is playing, because pausePlayerAndShowNaviBar checks
  // playing_.
  resignToken_ = ns::NotificationCenter::defaultCenter().addObserver(
      ui::kApplicationWillResignActiveNotification,
      [this](const ns::Notification&) { pausePlayerAndShowNaviBar(); }, this);
}

void QNKVVideoPreviewCell::setModel(std::shared_ptr<QNKVAssetModel> model) {
  // The base cell stores the model first, because configMoviePlayer reads model_.
  QNKVAssetPreviewCell::setModel(std::move(model));
  configMoviePlayer();
}

void QNKVVideoPreviewCell::dropPlayer() {
  // The end observer goes before the player, so an old item's end cannot pause a later player.
  if (hasEndToken_) {
    ns::NotificationCenter::defaultCenter().removeObserver(endToken_);
    hasEndToken_ = false;
  }
  if (player_) player_->pause();
  if (playerLayer_) playerLayer_->removeFromSuperlayer();
  player_.reset();
  playerLayer_.reset();
  playing_ = false;
}

void QNKVVideoPreviewCell::configMoviePlayer() {
  dropPlayer();
  cover_.reset();
  // Bumped even when there is no model: model A sets generation 3, switching to B sets 4, and A's
  // late item then finds 4 != 3 and is dropped.
  const auto generation = ++generation_;
  if (!model_) return;
  auto asset = std::dynamic_pointer_cast<ph::Asset>(model_->asset);
  if (!asset) return;
  auto manager = QNKVImageManager::manager();
  std::weak_ptr<QNKVVideoPreviewCell> weak = sharedAs<QNKVVideoPreviewCell>();
  manager->getPhotoWithAsset(
      asset, [weak, generation](std::shared_ptr<ui::Image> photo, const Json&, bool) {
        auto cell = weak.lock();
        // Degraded pictures are kept too; each delivery replaces the one before.
        if (cell && cell->generation_ == generation) cell->cover_ = std::move(photo);
      });
  manager->getVideoWithAsset(
      asset, [weak, generation](std::shared_ptr<av::PlayerItem> item, const Json&) {
        if (!item) return;
        dispatch::MainQueue::shared()->async([weak, generation, item] {
          auto cell = weak.lock();
          if (!cell || cell->generation_ != generation) return;
          cell->player_ = av::Player::playerWithPlayerItem(item);
          cell->playerLayer_ = av::PlayerLayer::playerLayerWithPlayer(cell->player_);
          cell->playerLayer_->setBackgroundColor(ui::Color::blackColor());
          cell->playerLayer_->setFrame(cell->bounds());
          cell->layer()->addSublayer(cell->playerLayer_);
          cell->configPlayButton();
          QNKVVideoPreviewCell* raw = cell.get();
          cell->endToken_ = ns::NotificationCenter::defaultCenter().addObserver(
              av::kPlayerItemDidPlayToEndTimeNotification, item,
              [raw](const ns::Notification&) { raw->pausePlayerAndShowNaviBar(); }, raw);
          // Marks the token as registered, so dropPlayer or the destructor removes it once.
          cell->hasEndToken_ = true;
        });
      });
}

void QNKVVideoPreviewCell::configPlayButton() {
  // A reused cell's old button is removed, so only one button sits above the new layer.
  if (playButton_) playButton_->removeFromSuperview();
  playButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  playButton_->setImage(omvi::picker::Bundle::imageNamedFromMyBundle("MMVideoPreviewPlay"),
                        ui::kControlStateNormal);
  playButton_->setImage(omvi::picker::Bundle::imageNamedFromMyBundle("MMVideoPreviewPlayHL"),
                        ui::kControlStateHighlighted);
  playButton_->addTarget([this](ui::Control&) { playButtonClick(); },
                         ui::kControlEventTouchUpInside);
  addSubview(playButton_);
  // The new button has no frame until layoutSubviews runs.
  setNeedsLayout();
}

void QNKVVideoPreviewCell::playButtonClick() {
  if (!player_) return;
  if (player_->rate() != 0) {
    pausePlayerAndShowNaviBar();
    return;
  }
  auto item = player_->currentItem();
  if (item) {
    const av::Time duration = item->duration();
    if (duration.isValid() && player_->currentTime().seconds() >= duration.seconds()) {
      player_->seekToTime(av::Time::make(0, 1));
    }
  }
  player_->play();
  // playing_ gates pausePlayerAndShowNaviBar, so only a cell that started playback reports a
  // pause.
  playing_ = true;
  if (playButton_) playButton_->setImage(nullptr, ui::kControlStateNormal);
  ui::Application::sharedApplication()->setStatusBarHidden(true);
  // Tells the page to toggle its bars; pausing calls it again to toggle them back.
  if (singleTapGestureBlock) singleTapGestureBlock();
}

void QNKVVideoPreviewCell::pausePlayerAndShowNaviBar() {
  // An idle cell does nothing, so scrolls and resign-active events leave the page's bars alone.
  if (!player_ || !playing_) return;
  player_->pause();
  playing_ = false;
  if (playButton_) {
    playButton_->setImage(omvi::picker::Bundle::imageNamedFromMyBundle("MMVideoPreviewPlay"),
                          ui::kControlStateNormal);
  }
  if (singleTapGestureBlock) singleTapGestureBlock();
}

void QNKVVideoPreviewCell::photoPreviewCollectionViewDidScroll() { pausePlayerAndShowNaviBar(); }

void QNKVVideoPreviewCell::layoutSubviews() {
  QNKVAssetPreviewCell::layoutSubviews();
  const cg::Size size = bounds().size;
  if (playerLayer_) playerLayer_->setFrame(bounds());
  // The button leaves 64 points at the top and 44 at the bottom; on a 375 by 667 cell it is 375 by
  // 559, starting at y 64.
  if (playButton_) playButton_->setFrame({{0, 64}, {size.width, size.height - 64 - 44}});
}
