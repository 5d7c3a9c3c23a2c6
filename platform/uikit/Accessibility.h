#pragma once

#include <vector>

#include "platform/objc/Object.h"

namespace ui {

enum class AccessibilityNotification {
  ScreenChanged = 1000,
  LayoutChanged = 1001,
  Announcement = 1008,
};

// Posts to the assistive technologies. Nothing listens here; the posts are kept so that tests
// can see them. Main thread.
class Accessibility {
 public:
  struct Post {
    AccessibilityNotification notification;
    objc::Id argument;
  };

  static void postNotification(AccessibilityNotification notification, objc::Id argument);
  static const std::vector<Post>& posted();
};

}  // namespace ui
