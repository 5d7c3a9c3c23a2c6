#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/View.h"

namespace ui {

class BarButtonItem;
class Button;
class Label;
class NavigationItem;

enum class BarStyle { Default = 0, Black = 1 };

// How a bar looks in one situation (standard, scrolled to the edge).
struct NavigationBarAppearance {
  std::optional<Color> backgroundColor;
  TextAttributes titleTextAttributes;
};

// The bar at the top of a navigation controller: the top item's title (or title view), its bar
// button items as buttons, and a back button titled after the item below when there is one.
// Main thread.
class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;

  explicit NavigationBar(const cg::Rect& frame = {});

  const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
  std::shared_ptr<NavigationItem> topItem() const;
  std::shared_ptr<NavigationItem> backItem() const;
  // Rebuilds the buttons after the items' contents changed.
  void reloadItems();

  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style);
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent) { translucent_ = translucent; }
  std::optional<Color> barTintColor() const { return barTintColor_; }
  void setBarTintColor(std::optional<Color> color);
  void setBackgroundColor(std::optional<Color> color) override;
  const TextAttributes& titleTextAttributes() const { return titleTextAttributes_; }
  void setTitleTextAttributes(const TextAttributes& attributes);
  const std::shared_ptr<Image>& backIndicatorImage() const { return backIndicatorImage_; }
  void setBackIndicatorImage(std::shared_ptr<Image> image) {
    backIndicatorImage_ = std::move(image);
  }
  const std::shared_ptr<Image>& backIndicatorTransitionMaskImage() const {
    return backIndicatorMaskImage_;
  }
  void setBackIndicatorTransitionMaskImage(std::shared_ptr<Image> image) {
    backIndicatorMaskImage_ = std::move(image);
  }
  const std::optional<NavigationBarAppearance>& standardAppearance() const { return standard_; }
  void setStandardAppearance(std::optional<NavigationBarAppearance> appearance);
  const std::optional<NavigationBarAppearance>& scrollEdgeAppearance() const { return scrollEdge_; }
  void setScrollEdgeAppearance(std::optional<NavigationBarAppearance> appearance) {
    scrollEdge_ = std::move(appearance);
  }

  // What the back button does (the navigation controller pops).
  void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

  // The title label and the buttons, after layout.
  const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<Button>& backButton() const { return backButton_; }

  cg::Size sizeThatFits(const cg::Size& size) const override;
  void layoutSubviews() override;
  // How far above its top the bar's background reaches (under the status bar when the bar sits
  // right below it); 0 for none.
  void setBackgroundExtension(double top);
  double backgroundExtension() const { return backgroundExtension_; }

 private:
  void applyBackground();
  void rebuild();
  void invalidate();
  std::shared_ptr<View> viewFor(const std::shared_ptr<BarButtonItem>& item);

  std::vector<std::shared_ptr<NavigationItem>> items_;
  BarStyle barStyle_ = BarStyle::Default;
  bool translucent_ = true;
  std::optional<Color> barTintColor_;
  TextAttributes titleTextAttributes_;
  std::shared_ptr<Image> backIndicatorImage_;
  std::shared_ptr<Image> backIndicatorMaskImage_;
  std::optional<NavigationBarAppearance> standard_;
  std::optional<NavigationBarAppearance> scrollEdge_;
  std::function<void()> backAction_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<View> extension_;
  double backgroundExtension_ = 0;
  std::shared_ptr<Button> backButton_;
  // Left views (the back button among them) and right views, as placed.
  std::vector<std::shared_ptr<View>> leftViews_;
  std::vector<std::shared_ptr<View>> rightViews_;
  std::shared_ptr<View> titleView_;
  bool dirty_ = true;
};

}  // namespace ui
