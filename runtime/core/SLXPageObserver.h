#pragma once

#include <string>

#include "platform/foundation/JsonFwd.h"

class SLXCoreAppFrame;

// Hears what reaches the pages: every script evaluated in a page and every answer delivered to a
// page callback. The page bridge prints them; tests collect them. Registered with
// SLXCore::addPageObserver; called on the main thread.
class SLXPageObserver {
 public:
  virtual void pageDidEvaluateScript(SLXCoreAppFrame& frame, const std::string& script) {
    (void)frame;
    (void)script;
  }
  // A call of the page names `callbackId`: answers to it follow.
  virtual void pageDidOpenCallback(SLXCoreAppFrame& frame, const std::string& callbackId) {
    (void)frame;
    (void)callbackId;
  }
  // `result` is what the plug-in answered ({"status", "message", "keepCallback"} as a rule; a
  // JSON string when the answer was text that is not JSON).
  virtual void pageDidReceiveCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                                      const Json& result) {
    (void)frame;
    (void)callbackId;
    (void)result;
  }

 protected:
  ~SLXPageObserver() = default;
};
