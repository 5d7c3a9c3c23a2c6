#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/objc/Dictionary.h"

namespace objc {

// A boxed dictionary that can change ("NSMutableDictionary"): a new key goes last, a known key
// keeps its place and takes the new value, nil is stored as Null. Used by one thread at a time, as
// on the device.
class MutableDictionary : public Dictionary {
 public:
  MutableDictionary() = default;
  explicit MutableDictionary(std::vector<Entry> entries);

  void setObjectForKey(Id object, std::string key);
  void removeObjectForKey(std::string_view key);
  void removeAllObjects();

  // An immutable Dictionary with the same entries.
  Id copy() const override;
};

}  // namespace objc
