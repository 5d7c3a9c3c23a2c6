#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"

namespace ns {

// Reads a localised strings table: the text form ("key" = "value"; with comments, UTF-8 or
// UTF-16 with a byte-order mark) or a compiled property list, into a Json object of strings.
// Thread-safe (no state).
class StringsFile {
 public:
  // Nothing when the bytes are not a strings table.
  static std::optional<Json> parse(std::string_view bytes);
  static std::optional<Json> parse(const Data& bytes);
};

}  // namespace ns
