#pragma once

#include <memory>
#include <string>

#include "platform/uikit/View.h"

namespace ui {
class ActivityIndicatorView;
class Label;
}  // namespace ui

namespace sdk {

// A progress HUD: a view covering the view it is shown over (the key window, as the camera and
// gallery show it) that holds a rounded dark box with a spinning activity indicator and, when
// given, details text under it (the box widens for it).
// Shown with or without a fade in; hidden without animation, which takes it off its superview.
// Main thread.
class ProgressHUD : public ui::View {
 public:
  static constexpr double kBoxSide = 100;
  static constexpr double kMargin = 16;
  static constexpr double kFadeSeconds = 0.3;

  // A new HUD over `view`, sized to it and in front of everything in it.
  static std::shared_ptr<ProgressHUD> showHUDAddedTo(const std::shared_ptr<ui::View>& view,
                                                     bool animated);
  // Hides the top-most HUD over `view`; false when there is none.
  static bool hideHUDForView(const std::shared_ptr<ui::View>& view, bool animated);
  // The top-most HUD over `view`, or nullptr.
  static std::shared_ptr<ProgressHUD> HUDForView(const std::shared_ptr<ui::View>& view);

  explicit ProgressHUD(const cg::Rect& frame = {});

  void showAnimated(bool animated);
  // Stops the indicator and takes the HUD off its superview (at the end of the fade when
  // animated).
  void hideAnimated(bool animated);
  bool removeFromSuperViewOnHide() const { return removeOnHide_; }
  void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }

  const std::shared_ptr<ui::View>& bezelView() const { return bezel_; }
  const std::shared_ptr<ui::ActivityIndicatorView>& indicator() const { return indicator_; }
  // The details text under the spinner; hidden while empty.
  const std::shared_ptr<ui::Label>& detailsLabel() const { return details_; }
  void setDetailsText(const std::string& text);

  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::View> bezel_;
  std::shared_ptr<ui::ActivityIndicatorView> indicator_;
  std::shared_ptr<ui::Label> details_;
  bool removeOnHide_ = true;
};

}  // namespace sdk
