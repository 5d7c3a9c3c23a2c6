#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"

namespace ns {

// Writes a keyed archive (binary property list, "NSKeyedArchiver" format) that KeyedUnarchiver
// reads back. The root is given as Json: an object with "$class" is an instance of that class
// (its superclass chain under "$classes", else just NSObject), whose other keys are coded
// values: booleans and numbers in place, everything else by reference; other objects are
// dictionaries, arrays are arrays, strings strings, null is nil. Thread-safe (no state).
class KeyedArchiver {
 public:
  static Data archivedDataWithRootObject(const Json& root);
};

}  // namespace ns
