/*
 * Keeps one process-wide Pasteboard in a function-local slot guarded by its own mutex. The
 * pasteboard is made on first request and dropped by a process reset hook. Each instance guards
 * its text and change counter with its own mutex.
 */
#include "platform/uikit/Pasteboard.h"

#include <utility>

#include "platform/base/ProcessState.h"
#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"

namespace ui {

namespace {

base::Mutex& generalMutex() {
  static base::Mutex mutex;
  return mutex;
}

std::shared_ptr<Pasteboard>& generalSlot() {
  static std::shared_ptr<Pasteboard> general;
  // The reset hook is registered only once, the first time the slot is reached.
  static const bool hooked = [] {
    base::ProcessState::addResetHook("Pasteboard.general", [] {
      // Declared before the lock, so the old pasteboard is destroyed after the mutex is unlocked.
      std::shared_ptr<Pasteboard> released;
      base::MutexLock lock(generalMutex());
      released = std::move(general);
    });
    return true;
  }();
  (void)hooked;
  return general;
}

}  // namespace

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() {
  auto& slot = generalSlot();
  base::MutexLock lock(generalMutex());
  if (!slot) {
    // Made through its concrete class, as the device's pasteboard is.
    objc::Class* concrete = objc::getClass("_UIConcretePasteboard");
    slot = std::dynamic_pointer_cast<Pasteboard>(concrete ? concrete->alloc() : nullptr);
    // If the concrete class is not registered, or its instance is not a Pasteboard, a plain
    // Pasteboard is made instead.
    if (!slot) slot = std::make_shared<Pasteboard>();
  }
  return slot;
}

std::optional<std::string> Pasteboard::string() const {
  base::MutexLock lock(mutex_);
  return string_;
}

void Pasteboard::setString(std::optional<std::string> text) {
  base::MutexLock lock(mutex_);
  string_ = std::move(text);
  // The count grows on every call, even when the text is the same or is cleared.
  ++changeCount_;
}

bool Pasteboard::hasStrings() const {
  base::MutexLock lock(mutex_);
  return string_.has_value();
}

long Pasteboard::changeCount() const {
  base::MutexLock lock(mutex_);
  return changeCount_;
}

}  // namespace ui
