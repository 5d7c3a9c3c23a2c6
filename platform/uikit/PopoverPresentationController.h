#pragma once

#include <algorithm>
#include <memory>

#include "platform/graphics/Rect.h"
#include "platform/objc/Object.h"

namespace ui {

class BarButtonItem;
class PopoverPresentationController;
class View;

// Told when the user took a popover away by tapping outside it.
class PopoverPresentationControllerDelegate {
 public:
  virtual void popoverPresentationControllerDidDismissPopover(
      PopoverPresentationController& popover) = 0;

 protected:
  ~PopoverPresentationControllerDelegate() = default;
};

// Directions a popover's arrow may point, as a bit set.
using PopoverArrowDirection = unsigned;
inline constexpr PopoverArrowDirection kPopoverArrowDirectionUp = 1u << 0;
inline constexpr PopoverArrowDirection kPopoverArrowDirectionDown = 1u << 1;
inline constexpr PopoverArrowDirection kPopoverArrowDirectionLeft = 1u << 2;
inline constexpr PopoverArrowDirection kPopoverArrowDirectionRight = 1u << 3;
inline constexpr PopoverArrowDirection kPopoverArrowDirectionAny = 15;

// Where a controller presented as a popover points: a rectangle of a source view, or a bar
// button item. The anchor and the delegate are kept weakly. A tap outside a popover dismisses it
// without an action and tells the delegate. Main thread.
class PopoverPresentationController : public objc::Object {
 public:
  // Where a popover of `size` goes within `bounds` for `source` (both in window coordinates):
  // centred under the source, or above it when there is no room below, kept on screen.
  static cg::Rect popoverFrame(const cg::Size& size, const cg::Rect& source, const cg::Rect& bounds,
                               double safeTop) {
    const double x = std::clamp(source.midX() - size.width / 2, 10.0,
                                std::max(10.0, bounds.width() - size.width - 10));
    double y = source.maxY() + 10;
    if (y + size.height > bounds.height()) y = std::max(safeTop, source.minY() - size.height - 10);
    return {{x, y}, size};
  }

  std::shared_ptr<PopoverPresentationControllerDelegate> delegate() const {
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<PopoverPresentationControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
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
  std::weak_ptr<PopoverPresentationControllerDelegate> delegate_;
  std::weak_ptr<View> sourceView_;
  cg::Rect sourceRect_;
  std::weak_ptr<BarButtonItem> barButtonItem_;
  PopoverArrowDirection arrowDirections_ = kPopoverArrowDirectionAny;
};

}  // namespace ui
