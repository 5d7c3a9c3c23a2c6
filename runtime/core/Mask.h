#pragma once

#include "platform/objc/Object.h"

// Flags the runtime keeps on any object (a category of the device's root class): a bit set per
// object, released with it. Any thread.
namespace omvi::core::Mask {

void qn_mask_set(objc::Object& object, unsigned long flag);
bool qn_mask_test(const objc::Object& object, unsigned long flag);

}  // namespace omvi::core::Mask
