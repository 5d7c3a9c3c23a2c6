#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/View.h"

namespace ui {

class BarButtonItem;

// A bar of items laid out left to right: fixed spaces take their width, flexible spaces share
// what is left, the other items show as buttons (or their custom views). Main thread.
class Toolbar : public View {
 public:
  static constexpr double kHeight = 44;

  explicit Toolbar(const cg::Rect& frame = {});

  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style);
  std::optional<Color> barTintColor() const { return barTintColor_; }
  void setBarTintColor(std::optional<Color> color);
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent) { translucent_ = translucent; }

  // The view standing for each item (nullptr for spaces), after layout.
  const std::vector<std::shared_ptr<View>>& itemViews() const { return itemViews_; }

  cg::Size sizeThatFits(const cg::Size& size) const override;
  void layoutSubviews() override;

 private:
  void applyBackground();
  void rebuild();

  std::vector<std::shared_ptr<BarButtonItem>> items_;
  std::vector<std::shared_ptr<View>> itemViews_;
  BarStyle barStyle_ = BarStyle::Default;
  std::optional<Color> barTintColor_;
  bool translucent_ = true;
  bool dirty_ = true;
};

}  // namespace ui
