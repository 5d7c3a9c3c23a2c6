#pragma once

#include <memory>
#include <string>

#include "editor/toolkit/MZEasyNoticeBarConfig.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewControllerTypes.h"

namespace ns {
class Bundle;
}
namespace ui {
class Image;
class ImageView;
class Label;
}  // namespace ui

// A white bar with an icon and a message that springs down from the top of the key window and
// leaves by itself. One shows at a time. Main thread.
class MZEasyNoticeBar : public ui::View {
 public:
  static constexpr double kSpringDuration = 0.65;
  static constexpr double kLeaveDuration = 0.25;

  // A bar for `config` shown for 2 s.
  static void showAnimationWithConfig(const std::shared_ptr<MZEasyNoticeBarConfig>& config);
  // Removes every notice bar standing directly on the key window.
  static void hideAll();

  explicit MZEasyNoticeBar(std::shared_ptr<MZEasyNoticeBarConfig> config);
  explicit MZEasyNoticeBar(const cg::Rect& frame = {});

  const std::shared_ptr<MZEasyNoticeBarConfig>& config() const { return config_; }
  std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
  std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
  // The application's status-bar style before this bar appeared; put back when it goes.
  ui::StatusBarStyle currentStatusBarStyle() const { return currentStatusBarStyle_; }

  // Drops in from the top and leaves `seconds` after it arrived.
  void showWithDuration(double seconds);
  void updateLayoutSubviews();

  // "QNMediaEditingController.bundle", kept once found; the app bundle while it is missing.
  static std::shared_ptr<ns::Bundle> mz_noticeBarBundle();
  // The image in that file of the bundle; nullptr when missing.
  static std::shared_ptr<ui::Image> mz_noticeBarImageNamed(const std::string& fileName);

  void willMoveToSuperview(ui::View* newSuperview) override;

 private:
  void customInit();

  std::shared_ptr<MZEasyNoticeBarConfig> config_;
  std::weak_ptr<ui::Label> titleLabel_;
  std::weak_ptr<ui::ImageView> imageView_;
  ui::StatusBarStyle currentStatusBarStyle_ = ui::StatusBarStyle::Default;
  bool shown_ = false;
};
