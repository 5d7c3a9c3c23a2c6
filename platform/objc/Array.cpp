/*
 * Holds an immutable vector of objects in which every nil entry is replaced at construction by
 * `Null::null()`; indexing past the end returns nullptr.
 */
#include "platform/objc/Array.h"

#include <algorithm>
#include <utility>

#include "platform/objc/Null.h"

namespace objc {
namespace {

std::vector<Id> withoutNil(std::vector<Id> items) {
  std::replace(items.begin(), items.end(), Id(), std::static_pointer_cast<Object>(Null::null()));
  return items;
}

}  // namespace

Array::Array(std::vector<Id> items) : items_(withoutNil(std::move(items))) {}

Id Array::objectAtIndex(std::size_t index) const {
  return index < items_.size() ? items_[index] : nullptr;
}

}  // namespace objc
