#pragma once

#include <memory>
#include <string>

class SLXCoreAppFrame;
class SLXPluginResult;

namespace omvi::core {

// The reply to one page call that names a callback: the calling page (held weakly) and the
// callback id. Move-only, and an answer without keep-callback consumes it, so the call is answered
// once by construction; a plug-in that streams events answers with keep-callback and keeps the
// reply. Answers reach the page on the main thread, in order (SLXCoreAppFrame::toCallback);
// nothing happens once the page is gone. Debug builds report a reply dropped while its page still
// waits, never answered (SLXCoreAppFrame::dropCallback), so a lost answer shows at once instead of
// as a wait that never ends. Any thread; one owner at a time.
//
//   auto reply = command->takeCallback();
//   ...
//   reply.answer(*SLXPluginResult::resultWithStatus_messageAsInt(omvi::core::CommandStatus::OK,
//   1));
class PageCallback {
 public:
  PageCallback() = default;
  // `call` names the operation ("FEATURE.OPERATION") for the report of a dropped reply.
  PageCallback(std::weak_ptr<SLXCoreAppFrame> frame, std::string callbackId, std::string call = {});
  PageCallback(PageCallback&& other) noexcept;
  PageCallback& operator=(PageCallback&& other) noexcept;
  PageCallback(const PageCallback&) = delete;
  PageCallback& operator=(const PageCallback&) = delete;
  ~PageCallback();

  // Whether an answer can still be given.
  bool isOpen() const { return !callbackId_.empty(); }
  // Empty once answered without keep-callback.
  const std::string& callbackId() const { return callbackId_; }
  // Answers the page; closes the reply unless the result keeps the callback. Answering a closed
  // reply does nothing.
  void answer(const SLXPluginResult& result);
  // Closes the reply without an answer, for an operation whose page hears nothing on purpose.
  void dismiss();
  // The reply in a shared holder, for the copyable tasks of queues and completions; reported
  // as dropped when the last holder lets it go unanswered.
  std::shared_ptr<PageCallback> shared() &&;

 private:
  void reportIfDropped();

  std::weak_ptr<SLXCoreAppFrame> frame_;
  std::string callbackId_;
  std::string call_;
  // Answered at least once (a stream that ends by being dropped has told the page).
  bool answered_ = false;
};

}  // namespace omvi::core
