/*
 * Keeps one process-wide pasteboard object, made on first use and dropped by the process reset
 * hook, and guards its text and change count with the object's own mutex.
 */
#include "plugins/invocation/PasteboardStandIn.h"

#include <utility>

#include "platform/base/ProcessState.h"
#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"

namespace {

std::mutex& generalMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<PasteboardStandIn>& generalSlot() {
  static std::shared_ptr<PasteboardStandIn> general;
  // The static initializer registers the reset hook once, on the first call.
  static const bool hooked = [] {
    base::ProcessState::addResetHook("PasteboardStandIn.general", [] {
      // Declared before the lock so the dropped instance is destroyed only after the mutex is
      // released.
      std::shared_ptr<PasteboardStandIn> released;
      std::lock_guard lock(generalMutex());
      released = std::move(general);
    });
    return true;
  }();
  (void)hooked;
  return general;
}

}  // namespace

std::shared_ptr<PasteboardStandIn> PasteboardStandIn::generalPasteboard() {
  auto& slot = generalSlot();
  std::lock_guard lock(generalMutex());
  // Made once; after a reset the next call makes a new one.
  if (!slot) {
    // Made through its concrete class, as the device's pasteboard is.
    objc::Class* concrete = objc::getClass("_UIConcretePasteboard");
    slot = std::dynamic_pointer_cast<PasteboardStandIn>(concrete ? concrete->alloc() : nullptr);
    // Falls back to the plain class when the concrete class is not registered or does not yield
    // this type.
    if (!slot) slot = std::make_shared<PasteboardStandIn>();
  }
  return slot;
}

std::optional<std::string> PasteboardStandIn::string() const {
  std::lock_guard lock(mutex_);
  return string_;
}

void PasteboardStandIn::setString(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  string_ = std::move(text);
  // Counts every set, including nil or unchanged text.
  ++changeCount_;
}

bool PasteboardStandIn::hasStrings() const {
  std::lock_guard lock(mutex_);
  // True for any text that is set, even an empty string.
  return string_.has_value();
}

long PasteboardStandIn::changeCount() const {
  std::lock_guard lock(mutex_);
  return changeCount_;
}
