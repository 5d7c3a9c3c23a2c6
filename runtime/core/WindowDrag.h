#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/graphics/Rect.h"
#include "platform/objc/Object.h"

class PGPlugin;
class SLXAppWindow;
class SLXCoreAppFrame;
namespace ui {
class GestureRecognizer;
class PanGestureRecognizer;
class View;
}  // namespace ui

namespace omvi::core {

// A window the user drags sideways, as a page asked with the window plug-in's `drag`:
//   options {"direction": "left" | "right" ("rtl" and "ltr" too; left by default),
//            "moveMode": "followFinger" (the window follows the finger, the default) | "silent",
//            "action": "hide" (the default) | "close": what a finished drag does to the window}
//   bound view {"view": id of a window or native view, "moveMode": "follow" (it comes in from
//            the side the finger goes away from, the default) | "silent"}
// A drag past half the window's width finishes: the bound view is shown (action 2) and a window
// that followed the finger is hidden (3) or closed (4), each through `drag_view:doAction:` of
// the view's context (the plug-in that asked for windows, a native view's own plug-in). A
// shorter drag puts everything back. Every drag's end is answered, the callback kept, in the
// window whose script asked: {"type": "end", "result": finished, "id", "otherId",
// "direction", "progress": 0-1}. Main thread.
class WindowDrag {
 public:
  WindowDrag(SLXAppWindow& appWindow, const std::shared_ptr<SLXCoreAppFrame>& frame,
             const Json& options, const Json& bindView, std::string triggerWebview,
             std::optional<std::string> callbackId, const std::shared_ptr<PGPlugin>& context);
  ~WindowDrag();
  WindowDrag(const WindowDrag&) = delete;
  WindowDrag& operator=(const WindowDrag&) = delete;

  // Sends `action` to the view's context: a window's is `context`, a native view's its plug-in.
  static void sendAction(const objc::Id& view, int action,
                         const std::shared_ptr<PGPlugin>& context);

 private:
  void moved(ui::PanGestureRecognizer& pan);
  void place(double dx);
  void ended(double dx, bool finished);
  // The bound view and its on-screen view, found again at each drag (it may come and go).
  objc::Id boundObject() const;
  std::shared_ptr<ui::View> boundView() const;

  SLXAppWindow& appWindow_;
  std::weak_ptr<SLXCoreAppFrame> frame_;
  std::string frameId_;
  double sign_ = -1;  // the finger goes left
  bool follows_ = true;
  int windowAction_ = 3;
  std::string boundId_;
  bool boundFollows_ = true;
  std::string triggerWebview_;
  std::optional<std::string> callbackId_;
  std::weak_ptr<PGPlugin> context_;
  std::shared_ptr<ui::PanGestureRecognizer> pan_;
  // Taken when a drag begins.
  cg::Rect start_;
  cg::Rect boundStart_;
  bool boundWasHidden_ = false;
  bool dragging_ = false;
};

}  // namespace omvi::core
