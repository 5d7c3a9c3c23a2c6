#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/objc/Object.h"

// A copy of a structure value that a native method returned, owned so that a page can hold it
// by key and pass it back. Immutable; thread-safe.
class PGStruct : public objc::Object {
 public:
  static std::shared_ptr<PGStruct> structWithPtr(std::vector<std::uint8_t> ptr);
  explicit PGStruct(std::vector<std::uint8_t> ptr);

  const void* ptr() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

 private:
  const std::vector<std::uint8_t> bytes_;
};
