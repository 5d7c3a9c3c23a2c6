/*
 * Percent-encodes byte by byte: a well-formed "%XX" escape is copied as it stands, legal ASCII is
 * kept, and every other byte is written as "%" plus two uppercase hex digits.
 */
#include "runtime/kit/URL.h"

#include <cctype>

namespace omvi::kit::URL {
namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Unreserved and reserved characters of RFC 3986.
bool isLegal(unsigned char c) {
  // Each byte of a multi-byte UTF-8 character is escaped separately.
  if (c >= 0x80) return false;
  if (std::isalnum(c)) return true;
  static constexpr std::string_view kLegal = "-._~:/?#[]@!$&'()*+,;=";
  return kLegal.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string qn_URLEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Two hex digits must follow the "%". A trailing "%4" has only one, so its "%" becomes "%25".
    if (c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
      out += text.substr(i, 3);
      i += 2;
    } else if (c != '%' && isLegal(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      // High and low nibble: a space (0x20) gives kHex[2] and kHex[0], so "%20".
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace omvi::kit::URL
