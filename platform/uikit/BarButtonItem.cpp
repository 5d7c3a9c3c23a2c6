/*
 * Builds bar button items from a title, an image, a system item or a custom view, gives the system
 * items their text, and runs the action on a tap.
 */
#include "platform/uikit/BarButtonItem.h"

#include "platform/graphics/UIImage.h"
#include "platform/uikit/View.h"

namespace ui {

BarButtonItem::BarButtonItem(std::optional<std::string> title, BarButtonItemStyle style,
                             Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, Action action)
    : systemItem_(systemItem), action_(std::move(action)) {
  // Only the Done system item gets the Done style; every other one keeps the Plain default.
  if (systemItem == BarButtonSystemItem::Done) style_ = BarButtonItemStyle::Done;
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView)
    : customView_(std::move(customView)) {}

// A set title wins over the system item; system items without text here, such as Add or the two
// spaces, give nullopt.
std::optional<std::string> BarButtonItem::displayTitle() const {
  if (title_) return title_;
  if (!systemItem_) return std::nullopt;
  switch (*systemItem_) {
    case BarButtonSystemItem::Done:
      return "Done";
    case BarButtonSystemItem::Cancel:
      return "Cancel";
    case BarButtonSystemItem::Edit:
      return "Edit";
    case BarButtonSystemItem::Save:
      return "Save";
    case BarButtonSystemItem::Undo:
      return "Undo";
    case BarButtonSystemItem::Redo:
      return "Redo";
    case BarButtonSystemItem::Close:
      return "Close";
    default:
      return std::nullopt;
  }
}

void BarButtonItem::performAction() {
  if (!enabled_ || !action_) return;
  // The item must already be owned by a shared_ptr; this reference and the copied action stay
  // alive even if the action drops the last owner of the item or calls setAction.
  auto keep = shared_from_this();
  auto action = action_;
  action(*this);
}

}  // namespace ui
