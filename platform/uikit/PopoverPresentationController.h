#pragma once

#include <memory>

#include "platform/graphics/Rect.h"
#include "platform/objc/Object.h"

namespace ui {

class BarButtonItem;
class View;

// Directions a popover's arrow may point, as a bit set.
using PopoverArrowDirection = unsigned;
inline constexpr PopoverArrowDirection kPopoverArrowDirectionUp = 1u << 0;
inline constexpr PopoverArrowDirection kPopoverArrowDirectionDown = 1u << 1;
inline constexpr PopoverArrowDirection kPopoverArrowDirectionLeft = 1u << 2;
inline constexpr PopoverArrowDirection kPopoverArrowDirectionRight = 1u << 3;
inline constexpr PopoverArrowDirection kPopoverArrowDirectionAny = 15;

// Where a controller presented as a popover points: a rectangle of a source view, or a bar
// button item. The anchor is kept weakly. Main thread.
class PopoverPresentationController : public objc::Object {
 public:
  std::shared_ptr<View> sourceView() const { return sourceView_.lock(); }
  void setSourceView(const std::shared_ptr<View>& view) { sourceView_ = view; }
  cg::Rect sourceRect() const { return sourceRect_; }
  void setSourceRect(const cg::Rect& rect) { sourceRect_ = rect; }
  std::shared_ptr<BarButtonItem> barButtonItem() const { return barButtonItem_.lock(); }
  void setBarButtonItem(const std::shared_ptr<BarButtonItem>& item) { barButtonItem_ = item; }
  PopoverArrowDirection permittedArrowDirections() const { return arrowDirections_; }
  void setPermittedArrowDirections(PopoverArrowDirection directions) {
    arrowDirections_ = directions;
  }

 private:
  std::weak_ptr<View> sourceView_;
  cg::Rect sourceRect_;
  std::weak_ptr<BarButtonItem> barButtonItem_;
  PopoverArrowDirection arrowDirections_ = kPopoverArrowDirectionAny;
};

}  // namespace ui
