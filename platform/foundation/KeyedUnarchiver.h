#pragma once

#include <optional>
#include <set>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace ns {

// The Cocoa error code of an archive that cannot be read.
inline constexpr long kCoderReadCorruptError = 4864;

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

  // The root object, decoding only the classes in `allowedClasses` (property-list classes by
  // their names, "NSArray", "NSString", ..., and classes of the app's own), as a secure decoder
  // does. An app class's instance becomes an object with its class name under "$class" and each
  // coded key's value. On failure a kCoderReadCorruptError whose description says why (an
  // unknown or disallowed class, a malformed archive).
  static Result<Json> unarchivedObjectOfClasses(const std::set<std::string>& allowedClasses,
                                                const Data& data);

  // The error of an archive that cannot be read, `why` its description; also for a reader that
  // finds the archive holds something else than it reads.
  static Error readCorruptError(std::string why);

  static constexpr int kMaxDepth = 512;
};

}  // namespace ns
