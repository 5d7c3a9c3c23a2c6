/*
 * Allocates zeroed storage in whole max_align_t units and, for object types, keeps a live Id at
 * its start, so assignment, copying out, clearing and destruction go through Id's own operations
 * while other types are handled as raw bytes.
 */
#include "platform/objc/ValueBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/objc/Object.h"

namespace objc {
namespace {

// At least 8 bytes, rounded up to a multiple of max_align_t: with a 16-byte max_align_t, 4 gives
// 16 and 20 gives 32.
std::size_t capacityFor(std::size_t size) {
  const std::size_t bytes = std::max<std::size_t>(size, 8);
  return (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) *
         sizeof(std::max_align_t);
}

}  // namespace

ValueBuffer::ValueBuffer(const EncodedType& type)
    : size_(type.size()),
      capacity_(capacityFor(type.size())),
      object_(type.isObject()),
      storage_(std::make_unique<std::max_align_t[]>(capacity_ / sizeof(std::max_align_t))) {
  std::memset(storage_.get(), 0, capacity_);
  // Constructed after zeroing so that assign, copyTo and destroy always find a real Id.
  if (object_) new (storage_.get()) Id();
}

ValueBuffer::ValueBuffer(const ValueBuffer& other)
    : size_(other.size_),
      capacity_(other.capacity_),
      object_(other.object_),
      storage_(std::make_unique<std::max_align_t[]>(capacity_ / sizeof(std::max_align_t))) {
  std::memset(storage_.get(), 0, capacity_);
  if (object_) {
    // Copy-constructs the Id instead of copying its bytes, so the held object's ownership is
    // handled by Id.
    new (storage_.get()) Id(*static_cast<const Id*>(other.data()));
  } else {
    std::memcpy(storage_.get(), other.storage_.get(), capacity_);
  }
}

ValueBuffer& ValueBuffer::operator=(const ValueBuffer& other) {
  // Copies into a temporary first, so an allocation that throws leaves this buffer unchanged.
  if (this != &other) *this = ValueBuffer(other);
  return *this;
}

ValueBuffer& ValueBuffer::operator=(ValueBuffer&& other) noexcept {
  if (this != &other) {
    // Releases this buffer's Id before taking the other's storage; the moved-from buffer is left
    // with null storage, which destroy skips.
    destroy();
    size_ = other.size_;
    capacity_ = other.capacity_;
    object_ = other.object_;
    storage_ = std::move(other.storage_);
  }
  return *this;
}

ValueBuffer::~ValueBuffer() { destroy(); }

void ValueBuffer::destroy() {
  if (object_ && storage_) static_cast<Id*>(data())->~Id();
  storage_.reset();
}

void ValueBuffer::assign(const void* value) {
  if (object_) {
    *static_cast<Id*>(data()) = *static_cast<const Id*>(value);
  } else {
    std::memcpy(data(), value, size_);
  }
}

void ValueBuffer::copyTo(void* out) const {
  if (object_) {
    *static_cast<Id*>(out) = *static_cast<const Id*>(data());
  } else {
    std::memcpy(out, data(), size_);
  }
}

void ValueBuffer::clear() {
  if (object_) {
    static_cast<Id*>(data())->reset();
  } else {
    // Zeroes the whole capacity, not only size_.
    std::memset(data(), 0, capacity_);
  }
}

}  // namespace objc
