/*
 * Wraps a PageCallback in shared, mutex-guarded state, so every copy of a stream answers the one
 * page callback in send order.
 */
#include "runtime/core/PageStream.h"

#include <utility>

#include "platform/base/Mutex.h"
#include "runtime/core/SLXPluginResult.h"

namespace omvi::core {

struct PageStream::State {
  explicit State(PageCallback callback) : reply(std::move(callback)) {}
  // Runs when the last copy releases the state, ending a still-open reply silently instead of
  // reporting it dropped.
  ~State() { reply.dismiss(); }

  // Held while an answer is handed on, so that answers from several threads keep their order.
  base::Mutex mutex;
  PageCallback reply;
};

PageStream::PageStream(PageCallback reply) : state_(std::make_shared<State>(std::move(reply))) {}

bool PageStream::isOpen() const {
  if (!state_) return false;
  base::MutexLock lock(state_->mutex);
  return state_->reply.isOpen();
}

void PageStream::send(SLXPluginResult event) const {
  if (!state_) return;
  // Forced before delivery, so an event never clears the reply's id.
  event.setKeepCallback(true);
  base::MutexLock lock(state_->mutex);
  state_->reply.deliver(event);
}

void PageStream::close(SLXPluginResult last) const {
  if (!state_) return;
  last.setKeepCallback(false);
  base::MutexLock lock(state_->mutex);
  state_->reply.deliver(last);
}

void PageStream::close() const {
  if (!state_) return;
  base::MutexLock lock(state_->mutex);
  state_->reply.dismiss();
}

}  // namespace omvi::core
