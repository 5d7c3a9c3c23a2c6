/*
 * Brackets the object's lifetime with one beginReleaseWait and one endReleaseWait on the shared
 * pool.
 */
#include "platform/dispatch/ReleaseWait.h"

#include "platform/dispatch/ThreadPool.h"

namespace dispatch {

ReleaseWait::ReleaseWait() { ThreadPool::shared().beginReleaseWait(); }

ReleaseWait::~ReleaseWait() { ThreadPool::shared().endReleaseWait(); }

}  // namespace dispatch
