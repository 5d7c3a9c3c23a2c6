/*
 * Sends a plug-in's answers back to the page's frame, and tells the frame when a reply ends
 * without a last answer. An empty callbackId_ means closed: every answering path clears it, and
 * moves leave the source empty.
 */
#include "runtime/core/PageCallback.h"

#include <utility>

#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"

namespace omvi::core {

PageCallback::PageCallback(std::weak_ptr<SLXCoreAppFrame> frame, std::string callbackId,
                           std::string call)
    : frame_(std::move(frame)), callbackId_(std::move(callbackId)), call_(std::move(call)) {}

// std::exchange empties the source's id, so the moved-from object's destructor finds it closed and
// reports nothing.
PageCallback::PageCallback(PageCallback&& other) noexcept
    : frame_(std::move(other.frame_)),
      callbackId_(std::exchange(other.callbackId_, {})),
      call_(std::move(other.call_)),
      answered_(std::exchange(other.answered_, false)) {}

PageCallback& PageCallback::operator=(PageCallback&& other) noexcept {
  if (this != &other) {
    // The reply being overwritten is reported first, or its open call would vanish without an end.
    reportIfDropped();
    frame_ = std::move(other.frame_);
    callbackId_ = std::exchange(other.callbackId_, {});
    call_ = std::move(other.call_);
    answered_ = std::exchange(other.answered_, false);
  }
  return *this;
}

PageCallback::~PageCallback() { reportIfDropped(); }

void PageCallback::answer(const SLXPluginResult& result) && {
  // Moving into a local makes its destructor run reportIfDropped as this returns; after a
  // keepCallback result the id is still set, so the frame hears that the call ended.
  PageCallback reply = std::move(*this);
  // A result that keeps the callback still ends this reply: the call is over for it.
  reply.deliver(result);
}

void PageCallback::deliver(const SLXPluginResult& result) {
  if (!isOpen()) return;
  answered_ = true;
  std::string callbackId = result.keepCallback() ? callbackId_ : std::exchange(callbackId_, {});
  if (auto frame = frame_.lock()) frame->toCallback(callbackId, result.toJSON());
}

void PageCallback::answerText(std::string resultText) && {
  if (!isOpen()) return;
  answered_ = true;
  std::string callbackId = std::exchange(callbackId_, {});
  if (auto frame = frame_.lock()) frame->toCallbackText(callbackId, std::move(resultText));
}

void PageCallback::dismiss() {
  if (!isOpen()) return;
  if (auto frame = frame_.lock()) frame->dismissCallback(callbackId_);
  callbackId_.clear();
}

void PageCallback::reportIfDropped() {
  if (!isOpen()) return;
  auto frame = frame_.lock();
  if (!frame) return;
#ifndef NDEBUG
  if (!answered_) {
    frame->dropCallback(callbackId_, call_);
    return;
  }
#endif
  // Answered replies reach this line, and in release builds unanswered ones do too, since the drop
  // report exists only in debug.
  frame->callbackCallEnded(callbackId_);
}

}  // namespace omvi::core
