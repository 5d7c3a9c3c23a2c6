#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Data.h"

// Text helpers over UTF-8 std::string, counting and cutting the way the device's strings do:
// lengths in UTF-16 units, cuts that never split a character or a user-perceived character
// (grapheme), Unicode case folding, strict decoders. Thread-safe (no state).
namespace ns::str {

// Ill-formed UTF-8 sequences become U+FFFD (one unit each); lone surrogates the same way back.
std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
bool isValidUtf8(std::string_view bytes);
std::optional<std::string> decodeUtf8(std::string_view bytes);
inline std::optional<std::string> decodeUtf8(const Data& bytes) {
  return decodeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
// Decodes bytes of a named charset ("utf-8", "gbk", "gb18030", "iso-8859-1", "utf-16", ...)
// into UTF-8. Nothing for an unknown charset or for bytes that are not valid in it.
std::optional<std::string> decode(std::string_view bytes, std::string_view charset);
inline std::optional<std::string> decode(const Data& bytes, std::string_view charset) {
  return decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                charset);
}

// The device's string length: UTF-16 code units (an emoji outside the BMP counts 2).
std::size_t utf16Length(std::string_view text);
// User-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);
// The longest prefix of at most `maxUnits` UTF-16 units that does not split a character.
std::string prefixUtf16(std::string_view text, std::size_t maxUnits);
// The longest prefix of at most `maxUnits` UTF-16 units made of whole graphemes: the cut falls at
// the start of the grapheme that contains index `maxUnits`.
std::string prefixComposedUtf16(std::string_view text, std::size_t maxUnits);
// The first `count` graphemes.
std::string prefixGraphemes(std::string_view text, std::size_t count);

// Comparison under Unicode case folding; negative, zero or positive.
int caseInsensitiveCompare(std::string_view a, std::string_view b);
// File-name order as the device's Finder sorts: ICU collation of the root locale with runs of
// digits compared as numbers ("b2" before "b10"). Negative, zero or positive.
int localizedStandardCompare(std::string_view a, std::string_view b);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix);
// Locale-independent case mapping, as the device's lowercaseString and uppercaseString.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// Drops white space and line breaks (Unicode separators, tab, LF, VT, FF, CR, NEL) at both ends.
std::string trimmingWhitespaceAndNewlines(std::string_view text);
bool contains(std::string_view text, std::string_view part);

// Escapes every byte of the UTF-8 text that is not in `allowed` as %XX (upper-case hex).
std::string addingPercentEncoding(std::string_view text, const CharacterSet& allowed);
// Nothing when a "%" is not followed by two hex digits or the result is not valid UTF-8.
std::optional<std::string> removingPercentEncoding(std::string_view text);

}  // namespace ns::str
