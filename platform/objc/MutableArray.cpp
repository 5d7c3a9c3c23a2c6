/*
 * Edits the base array's element vector in place. Nil is replaced with the shared Null object, and
 * an index out of range returns false without changing anything.
 */
#include "platform/objc/MutableArray.h"

#include <memory>
#include <utility>

#include "platform/objc/Null.h"

namespace objc {
namespace {

Id orNull(Id object) { return object ? std::move(object) : Id(Null::null()); }

}  // namespace

MutableArray::MutableArray(std::vector<Id> items) : Array(std::move(items)) {}

void MutableArray::addObject(Id object) { items_.push_back(orNull(std::move(object))); }

// Inserting at index == count appends: with count 3, index 3 goes last, while index 4 returns
// false.
bool MutableArray::insertObjectAtIndex(Id object, std::size_t index) {
  if (index > items_.size()) return false;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), orNull(std::move(object)));
  return true;
}

bool MutableArray::replaceObjectAtIndex(std::size_t index, Id object) {
  if (index >= items_.size()) return false;
  items_[index] = orNull(std::move(object));
  return true;
}

bool MutableArray::removeObjectAtIndex(std::size_t index) {
  if (index >= items_.size()) return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void MutableArray::removeLastObject() {
  if (!items_.empty()) items_.pop_back();
}

void MutableArray::removeAllObjects() { items_.clear(); }

// The copy is a separate Array made from the current elements; the element objects themselves are
// shared, not copied.
Id MutableArray::copy() const { return std::make_shared<Array>(items_); }

}  // namespace objc
