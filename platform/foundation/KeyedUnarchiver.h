#pragma once

#include <optional>

#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"

namespace ns {

// Reads what the device's keyed archiver wrote (a binary or XML property list with "$archiver"
// "NSKeyedArchiver", "$top" and "$objects") back as Json: dictionaries become objects (entries
// whose key is not text are left out, as Json cannot hold them), arrays and sets arrays, strings,
// numbers and booleans themselves, data a Json binary value, dates seconds since 1970, NSNull
// null. Only these classes are known, like an unarchiver restricted to property-list classes.
// Thread-safe (no state).
class KeyedUnarchiver {
 public:
  // The root object; nothing when the bytes are not a keyed archive, or when it holds an unknown
  // class, a reference out of range, a cycle, or nesting deeper than kMaxDepth.
  static std::optional<Json> unarchiveObjectWithData(const Data& data);

  static constexpr int kMaxDepth = 512;
};

}  // namespace ns
