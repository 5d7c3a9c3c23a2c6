#pragma once

#include <cstddef>
#include <vector>

#include "platform/objc/Object.h"

namespace objc {

// A boxed array of objects ("NSArray"). Nil cannot be an element; use Null. Immutable;
// thread-safe (MutableArray is the mutable kind).
class Array : public Object {
 public:
  Array() = default;
  explicit Array(std::vector<Id> items);

  const std::vector<Id>& items() const { return items_; }
  std::size_t count() const { return items_.size(); }
  // nullptr when out of range.
  Id objectAtIndex(std::size_t index) const;

 protected:
  std::vector<Id> items_;
};

}  // namespace objc
