#pragma once

#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/base/Mutex.h"
#include "widget-module/omvimoduleOstrandBusinessWidget.h"

namespace widget {

inline void retain(OBWContext* context) {
  if (context && context->retain) context->retain(context);
}

inline void release(OBWContext* context) {
  if (context && context->release) context->release(context);
}

// One replaceable operation. Constant-initialised, so it holds its default from the moment the
// library is loaded without any code running, and trivially destructible, so nothing runs at
// unload either. Reading for a call and replacing are exclusive; the call itself runs outside the
// lock on a retained context, so a replacement neither waits for a slow call nor frees a context
// that a call is using. Any thread.
template <class Operation>
class OperationSlot {
 public:
  constexpr explicit OperationSlot(Operation initial) : operation_(initial) {}

  OperationSlot(const OperationSlot&) = delete;
  OperationSlot& operator=(const OperationSlot&) = delete;

  // The operation in force, its context retained for the caller.
  Operation read() {
    base::MutexLock lock(mutex_);
    retain(operation_.context);
    return operation_;
  }

  // Puts `next` in place; the old context is released after the lock is let go, since releasing
  // may run the context's own code.
  bool replace(Operation next) {
    if (!next.function) return false;
    retain(next.context);
    Operation old;
    {
      base::MutexLock lock(mutex_);
      old = std::exchange(operation_, next);
    }
    release(old.context);
    return true;
  }

 private:
  base::Mutex mutex_;
  Operation operation_ GUARDED_BY(mutex_);
};

static_assert(std::is_trivially_destructible_v<OperationSlot<OBWBoolOperation>>);

}  // namespace widget
