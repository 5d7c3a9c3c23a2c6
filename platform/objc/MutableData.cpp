/*
 * Edits the base Data's byte vector in place, and copies it into an immutable Data.
 */
#include "platform/objc/MutableData.h"

#include <memory>
#include <utility>

namespace objc {

MutableData::MutableData(std::vector<std::uint8_t> bytes) : Data(std::move(bytes)) {}

void MutableData::appendBytes(const std::vector<std::uint8_t>& bytes) {
  if (&bytes == &bytes_) {
    // Appending itself: the source would move while it is read.
    std::vector<std::uint8_t> copy = bytes;
    bytes_.insert(bytes_.end(), copy.begin(), copy.end());
    return;
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void MutableData::setLength(std::size_t length) { bytes_.resize(length); }

// The result holds its own vector, so later appends here leave it unchanged.
Id MutableData::copy() const { return std::make_shared<Data>(bytes_); }

}  // namespace objc
