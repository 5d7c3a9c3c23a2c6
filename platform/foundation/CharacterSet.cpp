/*
 * Builds sets of ASCII characters as 128-bit masks. Each URL-part set starts from letters, digits,
 * the unreserved marks and the sub-delimiters, then adds or removes that part's own characters.
 * adding and removing return new sets and leave the receiver unchanged.
 */
#include "platform/foundation/CharacterSet.h"

namespace ns {
namespace {

constexpr std::string_view kAlphanumerics =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kUnreserved = "-._~";
constexpr std::string_view kSubDelims = "!$&'()*+,;=";

CharacterSet unreservedAndSubDelims() {
  return CharacterSet(kAlphanumerics).adding(kUnreserved).adding(kSubDelims);
}

}  // namespace

CharacterSet::CharacterSet(std::string_view characters) {
  for (char c : characters) {
    auto byte = static_cast<unsigned char>(c);
    // Bytes of 128 and above, such as every byte of a UTF-8 encoded non-ASCII character, are
    // skipped, so they never join a set.
    if (byte < 128) bits_.set(byte);
  }
}

CharacterSet CharacterSet::adding(std::string_view characters) const {
  CharacterSet result = *this;
  result.bits_ |= CharacterSet(characters).bits_;
  return result;
}

CharacterSet CharacterSet::removing(std::string_view characters) const {
  CharacterSet result = *this;
  result.bits_ &= ~CharacterSet(characters).bits_;
  return result;
}

CharacterSet CharacterSet::alphanumerics() { return CharacterSet(kAlphanumerics); }

CharacterSet CharacterSet::urlQueryAllowed() { return unreservedAndSubDelims().adding(":@/?"); }

// Same members as urlQueryAllowed.
CharacterSet CharacterSet::urlFragmentAllowed() { return unreservedAndSubDelims().adding(":@/?"); }

// The device leaves ";" out of paths: it once separated path parameters.
CharacterSet CharacterSet::urlPathAllowed() {
  // So in "a;b/c" the "/" stays as it is, while ";" gets escaped.
  return unreservedAndSubDelims().adding(":@/").removing(";");
}

// The colon and brackets keep a bracketed address such as "[::1]" unescaped.
CharacterSet CharacterSet::urlHostAllowed() { return unreservedAndSubDelims().adding(":[]"); }

CharacterSet CharacterSet::urlUserAllowed() { return unreservedAndSubDelims(); }

CharacterSet CharacterSet::urlPasswordAllowed() { return unreservedAndSubDelims(); }

}  // namespace ns
