#pragma once

#include <memory>
#include <string>

class SLXCoreAppFrame;
class SLXPluginResult;

// The reply to one page call that names a callback: the calling page (held weakly) and the
// callback id. Move-only, and an answer without keep-callback consumes it, so the call is answered
// once by construction; a plug-in that streams events answers with keep-callback and keeps the
// reply. Answers reach the page on the main thread, in order (SLXCoreAppFrame::toCallback);
// nothing happens once the page is gone. Any thread; one owner at a time.
//
//   auto reply = command->takeCallback();
//   ...
//   reply.answer(*SLXPluginResult::resultWithStatus_messageAsInt(SLXCommandStatusOK, 1));
class SLXPageCallback {
 public:
  SLXPageCallback() = default;
  SLXPageCallback(std::weak_ptr<SLXCoreAppFrame> frame, std::string callbackId);
  SLXPageCallback(SLXPageCallback&& other) noexcept;
  SLXPageCallback& operator=(SLXPageCallback&& other) noexcept;
  SLXPageCallback(const SLXPageCallback&) = delete;
  SLXPageCallback& operator=(const SLXPageCallback&) = delete;
  ~SLXPageCallback() = default;

  // Whether an answer can still be given.
  bool isOpen() const { return !callbackId_.empty(); }
  // Empty once answered without keep-callback.
  const std::string& callbackId() const { return callbackId_; }
  // Answers the page; closes the reply unless the result keeps the callback. Answering a closed
  // reply does nothing.
  void answer(const SLXPluginResult& result);

 private:
  std::weak_ptr<SLXCoreAppFrame> frame_;
  std::string callbackId_;
};
