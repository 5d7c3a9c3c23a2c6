#pragma once

#include <memory>
#include <string>

class H5PUIToast;

// The runtime's tips to the user about the app itself. Main thread.
class H5PUIUserTip {
 public:
  H5PUIUserTip() = delete;

  // Tells the user that the app was packaged without the module of `feature` ("record"): a tip
  // in the middle of the key window that goes away by itself. nullptr when there is no window.
  static std::shared_ptr<H5PUIToast> showFeatureNotFound(const std::string& feature);
};
