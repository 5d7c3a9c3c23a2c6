/*
 * Holds what a navigation bar shows for one controller and calls one change handler after every
 * setter, so the bar showing the item can rebuild. Without a handler, changes are only stored.
 * Each side keeps its items in order.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/objc/Object.h"

namespace ui {

class BarButtonItem;
class View;

// What a navigation bar shows for one controller: title (or a title view), the bar button items
// on either side, the back button. Main thread.
class NavigationItem : public objc::Object {
 public:
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    changed();
  }
  const std::shared_ptr<View>& titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> view) {
    titleView_ = std::move(view);
    changed();
  }

  const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
  void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    left_ = std::move(items);
    changed();
  }
  // The first of the left list, or nullptr when it is empty.
  std::shared_ptr<BarButtonItem> leftBarButtonItem() const {
    return left_.empty() ? nullptr : left_.front();
  }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
  const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
  void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    right_ = std::move(items);
    changed();
  }
  // The first of the right list, or nullptr when it is empty.
  std::shared_ptr<BarButtonItem> rightBarButtonItem() const {
    return right_.empty() ? nullptr : right_.front();
  }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);

  const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    back_ = std::move(item);
    changed();
  }
  bool hidesBackButton() const { return hidesBackButton_; }
  void setHidesBackButton(bool hides) {
    hidesBackButton_ = hides;
    changed();
  }

  // Told of every change, by the bar that shows the item.
  void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

 private:
  // Fires even when the new value equals the old one; only one handler is held, so setting another
  // replaces the bar's.
  void changed() {
    if (changeHandler_) changeHandler_();
  }

  std::function<void()> changeHandler_;
  std::optional<std::string> title_;
  std::shared_ptr<View> titleView_;
  std::vector<std::shared_ptr<BarButtonItem>> left_;
  std::vector<std::shared_ptr<BarButtonItem>> right_;
  std::shared_ptr<BarButtonItem> back_;
  bool hidesBackButton_ = false;
};

}  // namespace ui
