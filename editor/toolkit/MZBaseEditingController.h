#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/uikit/ViewController.h"

class MZBrushCache;
namespace ui {
class ActivityIndicatorView;
class Button;
class Label;
class ProgressView;
class View;
}  // namespace ui

// What the photo and the video editors share: the forced orientation, the status bar and the key
// window's level while an editor shows, the OK and cancel colours, a modal progress overlay, short
// notices, and a page sheet that cannot be swiped away under an editor. An editor always sits in
// a navigation controller. Creating one takes a fresh brush cache; destroying it frees that one.
// Main thread.
class MZBaseEditingController : public ui::ViewController {
 public:
  // 1 portrait, 3 and 4 the two landscape orientations.
  explicit MZBaseEditingController(long orientation = 1);
  ~MZBaseEditingController() override;

  long orientation = 1;
  bool isHiddenStatusBar = false;
  ui::Color oKButtonTitleColorNormal;
  ui::Color cancelButtonTitleColorNormal;
  // Kept for subclasses; the editors take their texts from the localised keys.
  std::optional<std::string> oKButtonTitle;
  std::optional<std::string> cancelButtonTitle;
  std::optional<std::string> processHintStr;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  ui::StatusBarStyle preferredStatusBarStyle() const override {
    return ui::StatusBarStyle::Default;
  }
  bool prefersStatusBarHidden() const override { return isHiddenStatusBar; }
  bool shouldAutorotate() const override { return true; }
  ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
  ui::RectEdge preferredScreenEdgesDeferringSystemGestures() const override {
    return ui::kRectEdgeAll;
  }

  // The overlay: a touch-swallowing full-screen layer with a dark box, a spinner and a text (the
  // localised processing hint when `text` is empty), on the key window when `isTop`, else on this
  // view; `needProcess` adds a progress bar, and the box keeps it from then on.
  void showProgressHUDText(const std::optional<std::string>& text, bool isTop, bool needProcess);
  void showProgressHUDText(const std::optional<std::string>& text) {
    showProgressHUDText(text, false, false);
  }
  void showProgressHUD() { showProgressHUDText(std::nullopt, false, false); }
  void showProgressVideoHUD() { showProgressHUDText(std::nullopt, false, true); }
  void setProgress(float progress);
  void hideProgressHUD();

  void showInfoMessage(const std::string& message);
  void showErrorMessage(const std::string& message);

  // The overlay's views, nullptr until first shown.
  std::shared_ptr<ui::Button> progressHUD() const { return progressHUD_; }
  std::shared_ptr<ui::View> hudContainer() const { return hudContainer_; }
  std::shared_ptr<ui::ActivityIndicatorView> hudIndicatorView() const { return hudIndicatorView_; }
  std::shared_ptr<ui::Label> hudLabel() const { return hudLabel_; }
  std::shared_ptr<ui::ProgressView> progressView() const { return progressView_; }
  // Shown as a page sheet on a phone (system 13 on): sized only once it appears, and dismissed
  // by a swipe down unless held.
  bool isPhonePageSheet() const;

  // The brush cache this editor took.
  const std::shared_ptr<MZBrushCache>& brushCache() const { return brushCache_; }

 private:
  void setDropShadowPanEnabled(bool enabled);

  std::shared_ptr<MZBrushCache> brushCache_;
  std::shared_ptr<ui::Button> progressHUD_;
  std::shared_ptr<ui::View> hudContainer_;
  std::shared_ptr<ui::ActivityIndicatorView> hudIndicatorView_;
  std::shared_ptr<ui::Label> hudLabel_;
  std::shared_ptr<ui::ProgressView> progressView_;
};
