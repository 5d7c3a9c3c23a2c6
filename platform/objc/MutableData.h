#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/objc/Data.h"

namespace objc {

// A boxed byte buffer that can change ("NSMutableData"). Used by one thread at a time, as on the
// device.
class MutableData : public Data {
 public:
  MutableData() = default;
  explicit MutableData(std::vector<std::uint8_t> bytes);

  void appendBytes(const std::vector<std::uint8_t>& bytes);
  // Grows with zero bytes or cuts.
  void setLength(std::size_t length);

  // An immutable Data with the same bytes.
  Id copy() const override;
};

}  // namespace objc
