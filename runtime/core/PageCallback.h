#pragma once

#include <memory>
#include <string>

class SLXCoreAppFrame;
class SLXPluginResult;

namespace omvi::core {

// The reply to one page call that names a callback: the calling page (held weakly) and the
// callback id. Once only: move-only, and answering consumes it, so the call is answered once by
// construction. A plug-in that streams events turns it into a PageStream; the two halves of a
// success/fail pair share it as a SplitReply. Answers reach the page on the main thread, in order
// (SLXCoreAppFrame::toCallback); nothing happens once the page is gone. Debug builds report a reply
// dropped while its page still waits, never answered (SLXCoreAppFrame::dropCallback), so a lost
// answer shows at once instead of as a wait that never ends. Any thread; one owner at a time.
//
//   auto reply = command->takeCallback();
//   ...
//   std::move(reply).answer(
//       *SLXPluginResult::resultWithStatus_messageAsInt(omvi::core::CommandStatus::OK, 1));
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
  // Empty once answered or dismissed.
  const std::string& callbackId() const { return callbackId_; }
  // Answers the page and ends the reply.
  void answer(const SLXPluginResult& result) &&;
  // Answers with a last result already written as JSON text ({"status", "message",
  // "keepCallback"}), for answers too large to escape on the main thread. Any thread.
  void answerText(std::string resultText) &&;
  // Ends the reply without an answer, for an operation whose page hears nothing on purpose.
  // Nothing once ended.
  void dismiss();

 private:
  friend class PageStream;
  friend class SplitReply;

  // Delivers `result`; the reply stays open while the result keeps the callback.
  void deliver(const SLXPluginResult& result);
  void reportIfDropped();

  std::weak_ptr<SLXCoreAppFrame> frame_;
  std::string callbackId_;
  std::string call_;
  // Answered at least once (a stream that ends by being dropped has told the page).
  bool answered_ = false;
};

}  // namespace omvi::core
