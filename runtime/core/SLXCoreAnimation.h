#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/OnceFunction.h"

namespace ui {
class View;
}

// Told when a window animation ends. `context` is what the caller handed in (a callback id, or
// empty).
class SLXCoreAnimationDelegate {
 public:
  virtual void animationDidEnd(bool finished, const std::string& context) = 0;
  virtual void webViewAnimationDidEnd(const std::string& webviewId, const std::string& viewUUID,
                                      bool finished, const std::string& context) = 0;

 protected:
  ~SLXCoreAnimationDelegate() = default;
};

// Runs the window animations of the runtime on the process clock. Animation names: "none",
// "fade-in", "fade-out", "slide-in-right", "slide-out-right"; an unknown name (or none) animates
// nothing. Delegates are held weakly: one that goes away, or is untracked, is never called. Main
// thread.
class SLXCoreAnimation {
 public:
  static SLXCoreAnimation& Instance();

  // A delegate is called only while tracked: from the animation (or delayed show) it was handed
  // to until untracked.
  void trackDelegate(const std::weak_ptr<SLXCoreAnimationDelegate>& delegate);
  void unTrackDelegate(const SLXCoreAnimationDelegate* delegate);
  bool isTracked(const std::weak_ptr<SLXCoreAnimationDelegate>& delegate);

  // Brings `view` in (`showing`) or out with the named animation over `seconds`, then runs `done`
  // and tells the delegate. The view's frame and alpha are back to where they were at the end.
  void animate(const std::shared_ptr<ui::View>& view, const std::string& type, double seconds,
               bool showing, std::weak_ptr<SLXCoreAnimationDelegate> delegate,
               const std::string& context, ns::OnceFunction<void(bool finished)> done);

  // Tells the delegate at once (when it is still tracked).
  void tell(const std::weak_ptr<SLXCoreAnimationDelegate>& delegate, bool finished,
            const std::string& context);

 private:
  base::Mutex mutex_;
  std::vector<std::weak_ptr<SLXCoreAnimationDelegate>> tracked_ GUARDED_BY(mutex_);
};
