#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace ns::json {

// Appends `text` as a JSON string, quotes included, byte for byte as Json::dump writes it (no
// ASCII escaping, invalid UTF-8 replaced by U+FFFD); valid text goes out in runs, not byte by
// byte, so a body of many megabytes costs about a copy.
void appendString(std::string& out, std::string_view text);

// The same, for text known to be UTF-8 and without the quotes, so that a string can be made of
// parts: false at the first byte that is not UTF-8 (`out` then holds part of the text).
bool appendEscaped(std::string& out, std::string_view text);
// The bytes UTF-8 `text` takes escaped, quotes not counted: room made once for a large string.
std::size_t escapedSize(std::string_view text);

// Appends `value` as Json::dump(-1, ' ', false, Json::error_handler_t::replace) writes it, its
// strings through appendString.
void appendDump(std::string& out, const Json& value);

// The same text as a string of its own: what the page and its answers are written with.
std::string dump(const Json& value);

// What parse throws for a number beyond a double's range: the library's own out_of_range (406,
// worded as always), with where the number stands, which the library does not say.
class NumberOverflow : public Json::out_of_range {
 public:
  NumberOverflow(const Json::out_of_range& e, std::size_t byte, std::string number,
                 std::string keys);

  // Where the number starts: bytes of the text before it.
  std::size_t byte() const { return byte_; }
  // The keys and item numbers that lead to the number (`"screen" "width"`, `"args" [1]`); empty
  // for a number alone.
  const std::string& keys() const { return keys_; }
  // The number as written, a long one cut short: "1e400", "12345678901234567890... (400
  // characters)".
  std::string number() const;
  // "KEYS: NUMBER is beyond a double's range".
  std::string description() const;

 private:
  std::size_t byte_;
  std::string number_;
  std::string keys_;
};

// The value of the JSON text `text`, equal to Json::parse's: a text of objects, arrays, literals
// and strings without escapes is read in runs, straight into its values, the rest by Json::parse,
// which also throws its exceptions, worded as always, for any text it cannot read: parse_error
// for a text that is not JSON, NumberOverflow (an out_of_range) for a number beyond a double's
// range.
Json parse(std::string_view text);

}  // namespace ns::json
