/*
 * Sends answers to a page callback through a weakly held frame. Moving the reply clears the id
 * from the source, and so does any answer without keep-callback, so a reply answers at most once.
 */
#include "runtime/core/SLXPageCallback.h"

#include <utility>

#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"

SLXPageCallback::SLXPageCallback(std::weak_ptr<SLXCoreAppFrame> frame, std::string callbackId)
    : frame_(std::move(frame)), callbackId_(std::move(callbackId)) {}

SLXPageCallback::SLXPageCallback(SLXPageCallback&& other) noexcept
    : frame_(std::move(other.frame_)), callbackId_(std::exchange(other.callbackId_, {})) {}

SLXPageCallback& SLXPageCallback::operator=(SLXPageCallback&& other) noexcept {
  if (this != &other) {
    frame_ = std::move(other.frame_);
    callbackId_ = std::exchange(other.callbackId_, {});
  }
  return *this;
}

void SLXPageCallback::answer(const SLXPluginResult& result) {
  if (!isOpen()) return;
  // The id is taken before delivery, so the reply closes even when the frame is already gone.
  std::string callbackId = result.keepCallback() ? callbackId_ : std::exchange(callbackId_, {});
  if (auto frame = frame_.lock()) frame->toCallback(callbackId, result.toJSON());
}
