/*
 * Records each accessibility post in a process-wide list, in order, instead of delivering it; a
 * process reset clears the list.
 */
#include "platform/uikit/Accessibility.h"

#include <mutex>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainThread.h"

namespace ui {
namespace {

std::vector<Accessibility::Post>& posts() {
  static std::vector<Accessibility::Post> list;
  static std::once_flag once;
  // The reset hook is registered once, on first use of the list.
  std::call_once(
      once, [] { base::ProcessState::addResetHook("ui.Accessibility", [] { posts().clear(); }); });
  return list;
}

}  // namespace

void Accessibility::postNotification(AccessibilityNotification notification, objc::Id argument) {
  DISPATCH_ASSERT_MAIN_THREAD();
  posts().push_back({notification, std::move(argument)});
}

const std::vector<Accessibility::Post>& Accessibility::posted() { return posts(); }

}  // namespace ui
