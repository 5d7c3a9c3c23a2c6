#pragma once

#include <cstddef>
#include <memory>

#include "platform/objc/EncodedType.h"

namespace objc {

// Storage for one value of an encoded type, laid out as the uniform calling form expects (see
// Imp.h): at least 8 bytes, 16-byte aligned, zero (or nil) until assigned; for objects and blocks
// it holds a constructed Id. Copies copy the value. Not thread-safe.
class ValueBuffer {
 public:
  explicit ValueBuffer(const EncodedType& type);
  ValueBuffer(const ValueBuffer& other);
  ValueBuffer& operator=(const ValueBuffer& other);
  ValueBuffer(ValueBuffer&& other) noexcept = default;
  ValueBuffer& operator=(ValueBuffer&& other) noexcept;
  ~ValueBuffer();

  void* data() { return storage_.get(); }
  const void* data() const { return storage_.get(); }
  // The value's size (an Id's for objects); the buffer itself may be larger.
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool holdsObject() const { return object_; }

  // Copies a value of this type from `value` (an Id for objects, the bytes otherwise).
  void assign(const void* value);
  // Copies the value out to `out`, which for objects must point to a constructed Id.
  void copyTo(void* out) const;
  // Back to zero or nil.
  void clear();

 private:
  void destroy();

  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool object_ = false;
  std::unique_ptr<std::max_align_t[]> storage_;
};

}  // namespace objc
