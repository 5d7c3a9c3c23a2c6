#pragma once

#include "platform/foundation/JsonFwd.h"
#include "platform/objc/Object.h"

namespace ns {

// Page data as the boxed objects native code takes: strings, numbers (integers keep their
// signedness), arrays, dictionaries in insertion order; null becomes the null object.
objc::Id boxJson(const Json& value);

}  // namespace ns
