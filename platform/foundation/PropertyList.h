#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace ns {

// Property lists (XML or binary, through libplist) as Json: dictionaries keep their order,
// integers and reals become numbers, data becomes a Json binary value and a date the number of
// seconds since 1970. Thread-safe (no state).
class PropertyList {
 public:
  enum class Format { kXml, kBinary };

  // Nothing when the bytes are neither an XML nor a binary property list.
  static std::optional<Json> parse(std::string_view bytes);
  static std::optional<Json> parse(const Data& bytes);
  static std::optional<Json> readFile(const std::filesystem::path& path);

  // Nothing when the value holds something a property list cannot (null, discarded).
  static std::optional<Data> serialize(const Json& value, Format format);
  // Written atomically: a failed write leaves the old file as it was.
  static Result<void> writeFile(const Json& value, const std::filesystem::path& path,
                                Format format);
};

}  // namespace ns
