#pragma once

#include <string>

#include "platform/foundation/Json.h"

namespace omvi::core {

// Told of the device's keys while a page is shown (a page frame's keyEventDelegate). Key type 0
// is the back key.
class KeyEventDelegate {
 public:
  static constexpr int kKeyTypeBack = 0;

  virtual bool canHandleKeyEvent(const std::string& eventName) = 0;
  // Whether the key was taken.
  virtual bool handleKeyEvent(int keyType, const Json& args) = 0;
  // The page has loaded.
  virtual void handleWebviewLoaded() {}

 protected:
  ~KeyEventDelegate() = default;
};

}  // namespace omvi::core
