#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/objc/Object.h"

namespace ui {

class Image;
class View;

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

enum class BarButtonSystemItem {
  Done = 0,
  Cancel = 1,
  Edit = 2,
  Save = 3,
  Add = 4,
  FlexibleSpace = 5,
  FixedSpace = 6,
  Compose = 7,
  Reply = 8,
  Action = 9,
  Organize = 10,
  Bookmarks = 11,
  Search = 12,
  Refresh = 13,
  Stop = 14,
  Camera = 15,
  Trash = 16,
  Play = 17,
  Pause = 18,
  Rewind = 19,
  FastForward = 20,
  Undo = 21,
  Redo = 22,
  Close = 24,
};

// A button of a navigation bar or toolbar: a title, an image, a custom view, or a space. The
// bar shows it as a button; tapping that runs the action. Main thread.
class BarButtonItem : public objc::Object {
 public:
  using Action = std::function<void(BarButtonItem&)>;

  BarButtonItem() = default;
  BarButtonItem(std::optional<std::string> title, BarButtonItemStyle style,
                Action action = nullptr);
  BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, Action action = nullptr);
  BarButtonItem(BarButtonSystemItem systemItem, Action action = nullptr);
  explicit BarButtonItem(std::shared_ptr<View> customView);

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    changed();
  }
  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    changed();
  }
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle style) { style_ = style; }
  std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
  const std::shared_ptr<View>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> view) {
    customView_ = std::move(view);
    changed();
  }
  // Fixed spaces: their width.
  double width() const { return width_; }
  void setWidth(double width) {
    width_ = width;
    changed();
  }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
  }
  std::optional<Color> tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> color) {
    tintColor_ = color;
    changed();
  }
  void setAction(Action action) { action_ = std::move(action); }
  bool hasAction() const { return static_cast<bool>(action_); }

  bool isSpace() const {
    return systemItem_ == BarButtonSystemItem::FlexibleSpace ||
           systemItem_ == BarButtonSystemItem::FixedSpace;
  }
  // Told of every change, by the bar that shows the item.
  void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }
  // The text the bar shows for it: the title, or the system item's.
  std::optional<std::string> displayTitle() const;
  // What a tap on its button does.
  void performAction();

 private:
  void changed() {
    if (changeHandler_) changeHandler_();
  }

  std::function<void()> changeHandler_;
  std::optional<std::string> title_;
  std::shared_ptr<Image> image_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  std::optional<BarButtonSystemItem> systemItem_;
  std::shared_ptr<View> customView_;
  double width_ = 0;
  bool enabled_ = true;
  std::optional<Color> tintColor_;
  Action action_;
};

}  // namespace ui
