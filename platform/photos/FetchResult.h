#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace ph {

// The objects a fetch found, in order: a snapshot that later changes to the library do not
// touch. Plain value.
template <class T>
class FetchResult {
 public:
  FetchResult() = default;
  explicit FetchResult(std::vector<std::shared_ptr<T>> objects) : objects_(std::move(objects)) {}

  std::size_t count() const { return objects_.size(); }
  // nullptr past the end.
  std::shared_ptr<T> objectAtIndex(std::size_t index) const {
    return index < objects_.size() ? objects_[index] : nullptr;
  }
  std::shared_ptr<T> firstObject() const { return objectAtIndex(0); }
  std::shared_ptr<T> lastObject() const { return objects_.empty() ? nullptr : objects_.back(); }
  // By equality (the same local identifier); -1 when absent.
  long indexOfObject(const T& object) const {
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      if (objects_[i]->isEqual(object)) return static_cast<long>(i);
    }
    return -1;
  }
  bool containsObject(const T& object) const { return indexOfObject(object) >= 0; }
  const std::vector<std::shared_ptr<T>>& objects() const { return objects_; }
  auto begin() const { return objects_.begin(); }
  auto end() const { return objects_.end(); }

 private:
  std::vector<std::shared_ptr<T>> objects_;
};

}  // namespace ph
