#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

// The bytes of a file, a digest, a download: what the device holds in NSData.
using Data = std::vector<std::uint8_t>;

inline Data dataFromString(std::string_view text) { return Data(text.begin(), text.end()); }

inline std::string stringFromData(const Data& data) {
  return std::string(data.begin(), data.end());
}

}  // namespace ns
