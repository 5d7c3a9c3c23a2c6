/*
 * Declares the spinner view and its styles; the style picks the default size and colour, and the
 * view tracks whether it animates and whether stopping hides it.
 */
#pragma once

#include <optional>

#include "platform/uikit/View.h"

namespace ui {

enum class ActivityIndicatorViewStyle {
  WhiteLarge = 0,
  White = 1,
  Gray = 2,
  // The large styles share the 37-point size and the white styles the white colour.
  Medium = 100,
  Large = 101,
};

// The spinning "busy" sign: hidden while stopped unless told otherwise. Main thread.
class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(
      ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::Medium);
  explicit ActivityIndicatorView(const cg::Rect& frame);

  ActivityIndicatorViewStyle style() const { return style_; }
  void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
  Color color() const;
  void setColor(std::optional<Color> color);
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }

  cg::Size sizeThatFits(const cg::Size& size) const override;
  void drawRect(const cg::Rect& rect) override;

 private:
  ActivityIndicatorViewStyle style_;
  // Empty means the style's colour: white for the white styles, gray otherwise.
  std::optional<Color> color_;
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};

}  // namespace ui
