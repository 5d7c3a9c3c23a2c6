#pragma once

#include <string>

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
  // `result` is the JSON text the plug-in answered (an SLXPluginResult's, as a rule).
  virtual void pageDidReceiveCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                                      const std::string& result) {
    (void)frame;
    (void)callbackId;
    (void)result;
  }

 protected:
  ~SLXPageObserver() = default;
};
