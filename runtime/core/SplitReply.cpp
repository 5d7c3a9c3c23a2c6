/*
 * Shares one PageCallback among copies through a single mutex-guarded State. The first take() or
 * dismiss() sets the fired flag and moves the reply out, and later calls get an empty reply. The
 * frame, callback id and call text are copied aside so that a debug build can still report a
 * second take(). When the last copy releases the State, an unfired reply is dismissed there only
 * under Unfired::Dismissed.
 */
#include "runtime/core/SplitReply.h"

#include <utility>

#include "platform/base/Mutex.h"
#include "runtime/core/SLXCoreAppFrame.h"

namespace omvi::core {

struct SplitReply::State {
  // Members initialise in declaration order, so frame, callbackId and call are copied from
  // callback before reply moves it.
  State(PageCallback callback, Unfired whenUnfired)
      : frame(callback.frame_),
        callbackId(callback.callbackId_),
        call(callback.call_),
        reply(std::move(callback)),
        unfired(whenUnfired) {}
  ~State() {
    if (unfired == Unfired::Dismissed) reply.dismiss();
  }

  base::Mutex mutex;
  // Kept for the report of a second half firing, once the reply is gone.
  std::weak_ptr<SLXCoreAppFrame> frame;
  std::string callbackId;
  std::string call;
  PageCallback reply;
  Unfired unfired;
  bool fired = false;
};

SplitReply::SplitReply(PageCallback reply, Unfired unfired)
    : state_(std::make_shared<State>(std::move(reply), unfired)) {}

PageCallback SplitReply::take() const {
  if (!state_) return {};
  {
    base::MutexLock lock(state_->mutex);
    if (!state_->fired) {
      state_->fired = true;
      return std::move(state_->reply);
    }
  }
#ifndef NDEBUG
  // Runs outside the lock, once the fired flag has settled the answer.
  if (auto frame = state_->frame.lock()) {
    frame->reportSecondAnswer(state_->callbackId, state_->call);
  }
#endif
  return {};
}

void SplitReply::dismiss() const {
  if (!state_) return;
  PageCallback reply;
  {
    base::MutexLock lock(state_->mutex);
    if (state_->fired) return;
    state_->fired = true;
    reply = std::move(state_->reply);
  }
  // Dismissed outside the lock, after the flag already stops any take().
  reply.dismiss();
}

bool SplitReply::isOpen() const {
  if (!state_) return false;
  base::MutexLock lock(state_->mutex);
  return !state_->fired && state_->reply.isOpen();
}

bool SplitReply::isPending() const {
  if (!state_) return false;
  base::MutexLock lock(state_->mutex);
  return !state_->fired;
}

}  // namespace omvi::core
