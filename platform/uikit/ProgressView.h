#pragma once

#include <optional>

#include "platform/uikit/View.h"

namespace ui {

enum class ProgressViewStyle { Default = 0, Bar = 1 };

// A horizontal bar that fills from the left with the progress (0 to 1): the filled part in the
// progress tint (the tint colour by default), the rest in the track tint. Main thread.
class ProgressView : public View {
 public:
  static constexpr double kHeight = 4;

  explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);
  explicit ProgressView(const cg::Rect& frame);

  ProgressViewStyle progressViewStyle() const { return style_; }
  void setProgressViewStyle(ProgressViewStyle style);
  // Kept within 0 to 1.
  float progress() const { return progress_; }
  void setProgress(float progress);
  void setProgress(float progress, bool animated);
  std::optional<Color> progressTintColor() const { return progressTint_; }
  void setProgressTintColor(std::optional<Color> color);
  std::optional<Color> trackTintColor() const { return trackTint_; }
  void setTrackTintColor(std::optional<Color> color);

  cg::Size sizeThatFits(const cg::Size& size) const override;
  void drawRect(const cg::Rect& rect) override;
  void tintColorDidChange() override { setNeedsDisplay(); }

 private:
  ProgressViewStyle style_;
  float progress_ = 0;
  std::optional<Color> progressTint_;
  std::optional<Color> trackTint_;
};

}  // namespace ui
