#pragma once

#include <cstddef>
#include <string>

#include "platform/objc/Object.h"

namespace ph {

// Anything the photo library hands out: assets, albums, folders. Two objects are equal when they
// name the same thing (the same local identifier), whichever fetch made them. Thread-safe.
class Object : public objc::Object {
 public:
  explicit Object(std::string localIdentifier) : localIdentifier_(std::move(localIdentifier)) {}

  const std::string& localIdentifier() const { return localIdentifier_; }
  bool isEqual(const Object& other) const { return localIdentifier_ == other.localIdentifier_; }
  std::size_t hash() const { return std::hash<std::string>()(localIdentifier_); }
  bool operator==(const Object& other) const { return isEqual(other); }

 private:
  std::string localIdentifier_;
};

// For unordered containers of photo-library objects held by pointer.
struct ObjectHash {
  template <class P>
  std::size_t operator()(const P& object) const {
    return object ? object->hash() : 0;
  }
};
struct ObjectEqual {
  template <class P>
  bool operator()(const P& a, const P& b) const {
    return a && b ? a->isEqual(*b) : a == b;
  }
};

}  // namespace ph
