#pragma once

#include <cstddef>
#include <vector>

#include "platform/objc/Array.h"

namespace objc {

// A boxed array that can change ("NSMutableArray"). Nil is stored as Null; an index out of range
// changes nothing (the device would raise). Used by one thread at a time, as on the device.
class MutableArray : public Array {
 public:
  MutableArray() = default;
  explicit MutableArray(std::vector<Id> items);

  void addObject(Id object);
  // `index` may be count() (appends); false when beyond.
  bool insertObjectAtIndex(Id object, std::size_t index);
  bool replaceObjectAtIndex(std::size_t index, Id object);
  bool removeObjectAtIndex(std::size_t index);
  void removeLastObject();
  void removeAllObjects();

  // An immutable Array with the same elements.
  Id copy() const override;
};

}  // namespace objc
