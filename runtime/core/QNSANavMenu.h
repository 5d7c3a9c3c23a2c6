#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RootedFiles.h"
#include "platform/uikit/View.h"

// One row of the app window's menu: its title, the icon it shows (a page's file, held open from
// when the menu was asked for, or a resource name; neither for none) and whether it is checked.
class QNSANavMenuItem {
 public:
  std::string title;
  std::shared_ptr<const ns::FileDescriptor> iconFile;
  std::string iconPath;
  bool checked = false;
};

// What the app window's menu shows: a title row, with a badge dot when `badge`, over the items.
class QNSANavMenuStore {
 public:
  std::string title;
  bool badge = false;
  std::vector<QNSANavMenuItem> items;

  void setItems(std::vector<QNSANavMenuItem> list) { items = std::move(list); }
};

namespace omvi::core {

// The menu on screen: a clear cover over the app window holding a panel at the top right, a
// title row and one row per item. A tap on an item calls `doneBlock` with its index, on the title
// `clickBlock`, anywhere else `dismissBlock`; the menu closes in every case. Main thread.
class NavMenuView : public ui::View {
 public:
  static constexpr double kWidth = 200;
  static constexpr double kRowHeight = 44;
  static constexpr double kIconSide = 24;
  static constexpr double kMargin = 8;

  NavMenuView(const cg::Rect& frame, double top, const QNSANavMenuStore& store);

  std::function<void()> clickBlock;
  std::function<void(long)> doneBlock;
  std::function<void()> dismissBlock;

  const std::shared_ptr<ui::View>& panel() const { return panel_; }
  // Builds the rows; call once it is owned.
  void build();

 private:
  void tapped(const cg::Point& point);

  QNSANavMenuStore store_;
  double top_;
  std::shared_ptr<ui::View> panel_;
};

}  // namespace omvi::core
