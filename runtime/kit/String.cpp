/*
 * Parses JSON without throwing, dumps JSON with the line and paragraph separators escaped, and
 * checks for an http or https prefix; none of the helpers keeps any state.
 */
#include "runtime/kit/String.h"

#include "platform/foundation/Strings.h"

namespace omvi::kit::String {

Json qn_JSONValue(const std::string& text) {
  // With exceptions off, bad input yields a discarded value, which is mapped to null here.
  Json value = Json::parse(text, nullptr, false);
  return value.is_discarded() ? Json() : value;
}

std::string qn_JSONFragment(const Json& value) {
  // Invalid UTF-8 inside strings is replaced instead of making the dump throw.
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Both separators can only stand inside JSON strings, where the escape means the same.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // U+2028 is the bytes E2 80 A8 and U+2029 is E2 80 A9; the check i + 2 < size guarantees all
    // three bytes are present.
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

bool isWebUrlString(const std::string& text) {
  auto starts = [&](std::string_view scheme) {
    return text.size() > scheme.size() &&
           ns::str::equalsIgnoringCase(text.substr(0, scheme.size()), scheme);
  };
  return starts("http://") || starts("https://");
}

}  // namespace omvi::kit::String
