#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/foundation/JsonFwd.h"

class SLXCoreAppFrame;

namespace omvi::core {

// Hears what reaches the pages: every script evaluated in a page and every answer delivered to a
// page callback, and warnings about calls that go on without an argument of the wrong shape.
// The page bridge prints them; tests collect them. Registered with SLXCore::addPageObserver;
// called on the main thread, but for warnings, which come on the calling thread.
class PageObserver {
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
  // A call under `callbackId` ended without a last answer, on purpose (the other half of a
  // two-way choice, a listener whose sheet closed): it no longer holds the id open.
  virtual void pageDidDismissCallback(SLXCoreAppFrame& frame, const std::string& callbackId) {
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

  // The same for an answer the plug-in writes as JSON text itself (SLXCoreAppFrame::
  // toCallbackWritten): `write` appends it to its argument. By default it is written, parsed and
  // heard as pageDidReceiveCallback; an observer that keeps text writes it straight into it.
  virtual void pageDidReceiveWrittenCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                                             bool keepCallback, std::size_t sizeHint,
                                             const std::function<void(std::string&)>& write);
  // The same for a last answer whose JSON text was written away from the main thread
  // (SLXCoreAppFrame::toCallbackText); by default parsed and heard as pageDidReceiveCallback.
  virtual void pageDidReceiveTextCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                                          std::string resultText);
  // The operation `call` dropped its reply to `callbackId` without ever answering: the page will
  // never hear back. Reported by debug builds only.
  virtual void pageDidDropCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                                   const std::string& call) {
    (void)frame;
    (void)callbackId;
    (void)call;
  }

  // The operation `call` answered `callbackId` from both halves of a split reply
  // (omvi::core::SplitReply): the second answer was lost. Reported by debug builds only.
  virtual void pageDidAnswerTwice(SLXCoreAppFrame& frame, const std::string& callbackId,
                                  const std::string& call) {
    (void)frame;
    (void)callbackId;
    (void)call;
  }

  // A listener of the page under `callbackId` was handed a message as a script evaluated in the
  // page (SLXCoreAppFrame::evaluateForCallback): an answer on that id that keeps it open.
  virtual void pageDidDeliverToCallback(SLXCoreAppFrame& frame, const std::string& callbackId) {
    (void)frame;
    (void)callbackId;
  }

  // A call's argument had the wrong shape and the call went on without it
  // (PGMethod::warnArgument says what the text holds).
  virtual void pageCallDidWarn(const std::string& warning) { (void)warning; }

 protected:
  ~PageObserver() = default;
};

}  // namespace omvi::core
