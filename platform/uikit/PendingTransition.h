#pragma once

#include <memory>

#include "platform/foundation/OnceFunction.h"

namespace ui {

// The end of an animated controller transition, due when the clock passes its duration. A new
// transition on the same container finishes the running one first, so callbacks never
// interleave. Main thread.
class PendingTransition {
 public:
  // Runs `finish` after `duration` seconds when animated, else at once.
  static std::shared_ptr<PendingTransition> start(double duration, bool animated,
                                                  ns::OnceFunction<void()> finish);
  // Runs the end now if it has not run yet.
  void finishNow();
  bool isFinished() const { return !finish_; }

 private:
  ns::OnceFunction<void()> finish_;
};

}  // namespace ui
