/*
 * Keeps each object's bit set as an associated Number under the address of kMaskKey. One mutex
 * serializes every read and update, so concurrent sets of different bits both land.
 */
#include "runtime/core/Mask.h"

#include <memory>
#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/objc/Number.h"

namespace omvi::core::Mask {

namespace {

const char kMaskKey = 0;

base::Mutex& maskMutex() {
  static base::Mutex mutex;
  return mutex;
}

unsigned long maskOf(const objc::Object& object) {
  auto number = std::dynamic_pointer_cast<objc::Number>(object.associatedObject(&kMaskKey));
  return number ? static_cast<unsigned long>(number->unsignedLongLongValue()) : 0;
}

}  // namespace

void qn_mask_set(objc::Object& object, unsigned long flag) {
  base::MutexLock lock(maskMutex());
  object.setAssociatedObject(&kMaskKey, std::make_shared<objc::Number>(maskOf(object) | flag),
                             objc::AssociationPolicy::Retain);
}

bool qn_mask_test(const objc::Object& object, unsigned long flag) {
  base::MutexLock lock(maskMutex());
  // Every bit of flag must be set: with mask 0b101, flag 0b100 tests true and 0b110 false. Flag 0
  // always tests false.
  return (maskOf(object) & flag) == flag && flag != 0;
}

}  // namespace omvi::core::Mask
