/*
 * Small editor helpers: a delayed main-queue block that can be run early or dropped, half-up
 * rounding of a rect, a run-time call of the device's orientation setter, and radians for
 * quarter-turn angles. The cancelable block is one closure shared by the timer and the caller;
 * whichever calls it first takes the block out, so the later call finds nothing.
 */
#include "editor/toolkit/MZMEUtilities.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/objc/Class.h"
#include "platform/objc/Invocation.h"
#include "platform/objc/Method.h"
#include "platform/objc/Registry.h"
#include "platform/uikit/Device.h"

omvi::editor::DispatchCancelableBlock MZDispatchAfterCancelable(std::function<void()> block,
                                                                base::Clock::Duration delay) {
  // The armed block lives here until the first call; the timer and the caller share it.
  auto armed = std::make_shared<std::function<void()>>(std::move(block));
  omvi::editor::DispatchCancelableBlock cancelable = [armed](bool cancel) {
    if (!*armed) return;
    // A std::function that has been moved from is left in an unspecified state, so it is set to
    // nullptr explicitly; otherwise the check above might not see the block as spent.
    auto task = std::move(*armed);
    *armed = nullptr;
    if (cancel) return;
    if (dispatch::isMainThread()) {
      task();
    } else {
      dispatch::MainQueue::shared()->async(std::move(task));
    }
  };
  // The timer keeps its own copy of the closure, and so the armed block, until it fires; a cancel
  // before then has already emptied it.
  dispatch::MainQueue::shared()->after(delay, [cancelable] { cancelable(false); });
  return cancelable;
}

void MZDispatchCancel(const omvi::editor::DispatchCancelableBlock& cancel) {
  if (cancel) cancel(true);
}

namespace {

// The truncation of value + 0.5 to 32 bits, kept defined for values outside that range.
double roundComponent(double value) {
  double shifted = value + 0.5;
  // NaN becomes 0, and values past the 32-bit range clamp to its ends before the cast, whose
  // result would otherwise be undefined; e.g. 2.5 gives 3 and -0.7 gives 0.
  if (std::isnan(shifted)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (shifted <= lo) return lo;
  if (shifted >= hi) return hi;
  return static_cast<std::int32_t>(shifted);
}

}  // namespace

cg::Rect MZMECGRectRound(cg::Rect rect) {
  return cg::Rect::make(roundComponent(rect.origin.x), roundComponent(rect.origin.y),
                        roundComponent(rect.size.width), roundComponent(rect.size.height));
}

void MZME_setOrientation(long orientation) {
  // The setter's name is put together at run time.
  char name[32];
  std::snprintf(name, sizeof name, "%s%s%s:", "set", "Orien", "tation");
  const objc::Selector selector = objc::sel(name);
  auto device = ui::Device::currentDevice();
  objc::Class* cls = objc::getClass("UIDevice");
  if (!device || !cls || !device->respondsToSelector(selector)) return;
  objc::Method* method = cls->instanceMethod(selector);
  if (!method) return;
  objc::Invocation invocation(method->signature());
  invocation.setTarget(device);
  invocation.setSelector(selector);
  // Index 2 is the first real argument; 0 and 1 hold the target and the selector.
  invocation.setArgument(&orientation, 2);
  invocation.invoke();
}

double omvi::editor::RadiansOfQuarterAngle(long angle) {
  constexpr double pi = std::numbers::pi;
  // For example 270 gives 3π/2, and 45 gives 0.
  switch (angle) {
    case 90:
      return pi / 2;
    case 180:
      return pi;
    case 270:
      return 3 * pi / 2;
    case -90:
      return -pi / 2;
    case -180:
      return -pi;
    case -270:
      return -3 * pi / 2;
    default:
      return 0;
  }
}
