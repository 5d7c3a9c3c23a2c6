#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/objc/Object.h"

namespace objc {

// A boxed byte buffer ("NSData"). Immutable; thread-safe (MutableData is the mutable kind).
class Data : public Object {
 public:
  Data() = default;
  explicit Data(std::vector<std::uint8_t> bytes);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::size_t length() const { return bytes_.size(); }

 protected:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace objc
