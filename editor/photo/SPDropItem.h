/*
 * Declares the interface a drop-down menu row offers (its row view, a selection flag and tap,
 * double-tap and long-press handlers) and SPDropItem, which implements it with per-state colour
 * and icon maps and a row view built once and cached.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/objc/Object.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/View.h"

namespace ui {
class Image;
class ImageView;
class Label;
}  // namespace ui

// One entry of a drop-down menu: its row view, selection and handlers.
class SPDropItemProtocol {
 public:
  using Handler = std::function<void(SPDropItemProtocol& item)>;
  virtual ~SPDropItemProtocol() = default;
  // The menu sizes each cell from this view's frame and adds the view to the cell.
  virtual std::shared_ptr<ui::View> displayView() = 0;
  virtual bool isSelected() const = 0;
  virtual void setSelected(bool selected) = 0;
  virtual const Handler& tapHandler() const = 0;
  virtual void setTapHandler(Handler handler) = 0;
  virtual const Handler& doubleTapHandler() const = 0;
  virtual void setDoubleTapHandler(Handler handler) = 0;
  virtual const Handler& longPressHandler() const = 0;
  virtual void setLongPressHandler(Handler handler) = 0;
};

// A row of an optional icon and a white title on a dark background; colours and icons per
// selection state. Main thread.
class SPDropItem : public objc::Object, public SPDropItemProtocol {
 public:
  // Every row is exactly this wide; the icon and text are fitted inside it.
  static constexpr double kRowWidth = 100;

  // A missing or empty title leaves the row without measured text.
  std::optional<std::string> title;

  // Nothing removes the state's entry.
  void setTitleColor(std::optional<ui::Color> color, bool state);
  void setImage(std::shared_ptr<ui::Image> image, bool state);
  std::optional<ui::Color> colorForState(bool state) const;
  std::shared_ptr<ui::Image> imageForState(bool state) const;

  // Built on first use, then kept.
  std::shared_ptr<ui::View> displayView() override;
  // Null until displayView has built the row, and null when the row has no icon.
  std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
  std::shared_ptr<ui::Label> textLabel() const { return textLabel_.lock(); }

  bool isSelected() const override { return selected_; }
  void setSelected(bool selected) override;
  const Handler& tapHandler() const override { return tap_; }
  void setTapHandler(Handler handler) override { tap_ = std::move(handler); }
  const Handler& doubleTapHandler() const override { return doubleTap_; }
  void setDoubleTapHandler(Handler handler) override { doubleTap_ = std::move(handler); }
  const Handler& longPressHandler() const override { return longPress_; }
  void setLongPressHandler(Handler handler) override { longPress_ = std::move(handler); }

 private:
  bool selected_ = false;
  // Keyed by selection flag: false is the unselected look, true the selected one.
  std::map<bool, ui::Color> titleColorDict_;
  std::map<bool, std::shared_ptr<ui::Image>> imageDict_;
  // Empty by default; the menu calls the tap handler only when it is set.
  Handler tap_, doubleTap_, longPress_;
  // Held strongly so displayView returns the same row each time.
  std::shared_ptr<ui::View> displayView_;
  // Weak because the row view owns its subviews.
  std::weak_ptr<ui::ImageView> imageView_;
  std::weak_ptr<ui::Label> textLabel_;
};
