/*
 * The single-item setters replace the whole side list: null leaves it empty, and the change
 * handler fires either way.
 */
#include "platform/uikit/NavigationItem.h"

#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/View.h"

namespace ui {

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  left_.clear();
  if (item) left_.push_back(std::move(item));
  changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  right_.clear();
  if (item) right_.push_back(std::move(item));
  changed();
}

}  // namespace ui
