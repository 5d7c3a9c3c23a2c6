#pragma once

#include <cstdint>
#include <memory>

#include "picker/QNKVAssetPreviewCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/View.h"

class QNKVAssetModel;
namespace av {
class Player;
class PlayerLayer;
}  // namespace av
namespace ui {
class Button;
class Image;
}  // namespace ui

// A page playing one video in place, silently on the clock; a tap on the picture plays or
// pauses, and the page's bars follow through `singleTapGestureBlock`.
class QNKVVideoPreviewCell : public QNKVAssetPreviewCell {
 public:
  explicit QNKVVideoPreviewCell(const cg::Rect& frame = {});
  ~QNKVVideoPreviewCell() override;

  const std::shared_ptr<av::Player>& player() const { return player_; }
  const std::shared_ptr<av::PlayerLayer>& playerLayer() const { return playerLayer_; }
  const std::shared_ptr<ui::Button>& playButton() const { return playButton_; }
  const std::shared_ptr<ui::Image>& cover() const { return cover_; }
  bool isPlaying() const { return playing_; }

  void setModel(std::shared_ptr<QNKVAssetModel> model) override;
  void configSubviews() override;
  void configMoviePlayer();
  void configPlayButton();
  void playButtonClick();
  void pausePlayerAndShowNaviBar();
  void photoPreviewCollectionViewDidScroll() override;
  void layoutSubviews() override;

 private:
  void dropPlayer();

  std::shared_ptr<av::Player> player_;
  std::shared_ptr<av::PlayerLayer> playerLayer_;
  std::shared_ptr<ui::Button> playButton_;
  std::shared_ptr<ui::Image> cover_;
  ns::NotificationCenter::Token resignToken_;
  ns::NotificationCenter::Token endToken_;
  bool hasEndToken_ = false;
  // Started by the play button and not paused since; the player pauses itself at the end of
  // its item, and that end still brings the bars and the play image back.
  bool playing_ = false;
  std::uint64_t generation_ = 0;
};
