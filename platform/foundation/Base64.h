#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

namespace ns {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks). Decoding is strict, as the
// device's: any character outside the alphabet, misplaced or missing padding, or a length that
// is not a multiple of four refuses the whole text. Thread-safe (no state).
class Base64 {
 public:
  enum class DecodingOptions {
    kStrict,
    // Skips every character outside the alphabet (line breaks, spaces) before decoding.
    kIgnoreUnknownCharacters,
  };

  static std::string encode(const Data& data);
  static std::string encode(std::string_view bytes);
  static std::optional<Data> decode(std::string_view text,
                                    DecodingOptions options = DecodingOptions::kStrict);
};

}  // namespace ns
