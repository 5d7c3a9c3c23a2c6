/*
 * Ties each live OutsideWork to one begin/end pair on the shared pool; a moved-from object has
 * active_ false, so only its new owner ends the work.
 */
#include "platform/dispatch/OutsideWork.h"

#include "platform/dispatch/ThreadPool.h"

namespace dispatch {

OutsideWork::OutsideWork() { ThreadPool::shared().beginOutsideWork(); }

OutsideWork::~OutsideWork() {
  if (active_) ThreadPool::shared().endOutsideWork();
}

OutsideWork::OutsideWork(OutsideWork&& other) noexcept : active_(other.active_) {
  other.active_ = false;
}

OutsideWork& OutsideWork::operator=(OutsideWork&& other) noexcept {
  if (this != &other) {
    // Ends the work this object already held first, so its begin is not left unmatched.
    if (active_) ThreadPool::shared().endOutsideWork();
    active_ = other.active_;
    other.active_ = false;
  }
  return *this;
}

}  // namespace dispatch
