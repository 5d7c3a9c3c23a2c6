#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ns {

// A random (version 4) UUID, the device's NSUUID. Plain value type.
class Uuid {
 public:
  static Uuid create();

  // Upper-case text with hyphens, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", like UUIDString.
  std::string uuidString() const;
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  bool operator==(const Uuid&) const = default;

 private:
  Uuid() = default;

  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace ns
