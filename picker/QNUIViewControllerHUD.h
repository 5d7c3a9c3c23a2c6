#pragma once

#include <memory>

#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

namespace ui {
class ActivityIndicatorView;
class Button;
class Label;
}  // namespace ui

// A "Processing..." HUD over the key window that hides itself after 15 seconds.
class QNUIViewControllerHUD : public ui::ViewController {
 public:
  void showProgressHUD();
  void hideProgressHUD();
  bool isShown() const;
  void viewDidLayoutSubviews() override;

 private:
  void layoutHUD();

  std::shared_ptr<ui::Button> progressHUD_;
  std::shared_ptr<ui::View> HUDContainer_;
  std::shared_ptr<ui::ActivityIndicatorView> HUDIndicatorView_;
  std::shared_ptr<ui::Label> HUDLabel_;
};
