#pragma once

#include <bitset>
#include <string_view>

namespace ns {

// A set of ASCII characters allowed to stand unescaped in a part of a URL. Characters outside
// ASCII are never members: percent-encoding always escapes them. Plain value type.
class CharacterSet {
 public:
  CharacterSet() = default;
  explicit CharacterSet(std::string_view characters);

  static CharacterSet urlQueryAllowed();
  static CharacterSet urlPathAllowed();
  static CharacterSet urlFragmentAllowed();
  static CharacterSet urlHostAllowed();
  static CharacterSet urlUserAllowed();
  static CharacterSet urlPasswordAllowed();
  // ASCII letters and digits.
  static CharacterSet alphanumerics();

  bool contains(char32_t c) const { return c < 128 && bits_.test(c); }
  CharacterSet adding(std::string_view characters) const;
  CharacterSet removing(std::string_view characters) const;

  bool operator==(const CharacterSet&) const = default;

 private:
  std::bitset<128> bits_;
};

}  // namespace ns
