#pragma once

#include <memory>

#include "platform/uikit/ViewController.h"
#include "platform/uikit/ViewControllerTypes.h"

class QNKVAssetModel;
class QNKVImagePickerController;
namespace av {
class Player;
class PlayerLayer;
}  // namespace av
namespace ui {
class Button;
class Image;
class View;
}  // namespace ui

// The picker's page for choosing one video: it plays full screen, silently on the clock, with a
// play button and a bottom bar whose Done (enabled once the video's picture has arrived, and
// only once) hands the picture and the asset to the picker's delegate. Main thread.
class QNKVVideoPlayerController : public ui::ViewController {
 public:
  ~QNKVVideoPlayerController() override;

  std::shared_ptr<QNKVAssetModel> model;
  bool needShowStatusBar = false;

  const std::shared_ptr<av::Player>& player() const { return player_; }
  const std::shared_ptr<av::PlayerLayer>& playerLayer() const { return playerLayer_; }
  const std::shared_ptr<ui::Button>& playButton() const { return playButton_; }
  const std::shared_ptr<ui::Image>& cover() const { return cover_; }
  const std::shared_ptr<ui::View>& toolBar() const { return toolBar_; }
  const std::shared_ptr<ui::Button>& doneButton() const { return doneButton_; }

  void configMoviePlayer();
  void configPlayButton();
  void configBottomToolBar();
  void playButtonClick();
  void pausePlayerAndShowNaviBar();
  void doneButtonClick();
  void callDelegateMethod();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

 private:
  std::shared_ptr<QNKVImagePickerController> picker() const;

  std::shared_ptr<av::Player> player_;
  std::shared_ptr<av::PlayerLayer> playerLayer_;
  std::shared_ptr<ui::Button> playButton_;
  std::shared_ptr<ui::Image> cover_;
  std::shared_ptr<ui::View> toolBar_;
  std::shared_ptr<ui::Button> doneButton_;
  ui::StatusBarStyle originStatusBarStyle_ = ui::StatusBarStyle::Default;
  bool done_ = false;
};
