/*
 * UTF-8 text helpers: conversion to and from UTF-16, charset decoding, lengths and prefixes in
 * UTF-16 units or graphemes, case mapping and case-blind comparison, trimming, percent encoding
 * and locale-aware ordering. Most functions walk the text with forEachCodePoint and treat each
 * ill-formed sequence as one U+FFFD, so counts, cuts and conversions agree with each other. ICU
 * does the Unicode work, while ASCII-only input to the case functions takes a plain byte loop.
 * Each call that fills an ICU output buffer starts from a guessed size and retries once with the
 * length ICU reports.
 */
#include "platform/foundation/Strings.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <memory>
#include <vector>

namespace ns::str {
namespace {

// Walks UTF-8 one code point at a time; an ill-formed sequence reads as a negative value and is
// stepped over as ICU delimits it.
struct CodePoint {
  UChar32 value;
  // begin and end are byte offsets into the walked text with end exclusive, so one code point's
  // end is the next one's begin.
  std::size_t begin;
  std::size_t end;
};

// Calls fn for each code point in order and stops as soon as fn returns false; the size is
// narrowed to int32_t as ICU's macros take it.
template <class Fn>
void forEachCodePoint(std::string_view text, Fn&& fn) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t begin = i;
    UChar32 c;
    // U8_NEXT always moves i past at least one byte, so the loop advances even on ill-formed
    // input.
    U8_NEXT(s, i, length, c);
    if (!fn(CodePoint{c, static_cast<std::size_t>(begin), static_cast<std::size_t>(i)})) return;
  }
}

// Code points from U+10000 need a surrogate pair, so U+1F600 counts 2 and U+00E9 counts 1.
std::size_t unitsOf(UChar32 c) { return c >= 0x10000 ? 2 : 1; }

// The byte offset in `text` where UTF-16 index `units` falls (rounded down to a code point).
std::size_t byteOffsetOfUnit(std::string_view text, std::size_t units) {
  std::size_t seen = 0;
  std::size_t offset = 0;
  forEachCodePoint(text, [&](const CodePoint& cp) {
    // An ill-formed sequence counts as U+FFFD (one unit), as toUtf16 writes it. For "a😀" with
    // units 2, 'a' gives seen 1 and offset 1, then the emoji gives next 3 > 2, so the walk stops
    // at offset 1 and never splits the pair.
    const std::size_t next = seen + unitsOf(cp.value < 0 ? 0xFFFD : cp.value);
    if (next > units) return false;
    seen = next;
    offset = cp.end;
    return true;
  });
  // This is 0 for units 0 and the whole byte size when units reaches or passes the text's UTF-16
  // length.
  return offset;
}

using BreakIterator = std::unique_ptr<UBreakIterator, decltype(&ubrk_close)>;

// Grapheme boundaries of `utf16` (UTF-16 indices, from 0 to the length).
std::vector<int32_t> graphemeBoundaries(const std::u16string& utf16) {
  UErrorCode status = U_ZERO_ERROR;
  // An empty locale gives ICU's root rules for character (grapheme) breaks.
  BreakIterator it(
      ubrk_open(UBRK_CHARACTER, "", utf16.data(), static_cast<int32_t>(utf16.size()), &status),
      &ubrk_close);
  std::vector<int32_t> bounds;
  if (U_FAILURE(status)) {
    // Without break data every code point stands alone.
    for (int32_t i = 0; i < static_cast<int32_t>(utf16.size());) {
      bounds.push_back(i);
      // U16_FWD_1 steps over a surrogate pair as one code point, so no bound falls inside a pair.
      U16_FWD_1(utf16.data(), i, static_cast<int32_t>(utf16.size()));
    }
    bounds.push_back(static_cast<int32_t>(utf16.size()));
    return bounds;
  }
  // The first bound is 0 and the last is the text's length, which graphemeCount and
  // prefixGraphemes rely on.
  for (int32_t b = ubrk_first(it.get()); b != UBRK_DONE; b = ubrk_next(it.get())) {
    bounds.push_back(b);
  }
  return bounds;
}

bool isWhitespaceOrNewline(UChar32 c) {
  // Tab through carriage return and NEL are control characters in Unicode's categories, so they
  // are matched here before the category test.
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  // The only ASCII separator is the space: plain text never needs ICU's tables.
  if (c < 0x80) return c == 0x20;
  // Beyond ASCII only the Zs, Zl and Zp categories count, so U+00A0 and U+2028 are trimmed.
  const int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Plain ASCII maps case without ICU: the same answers, and a start that handles only such text
// never loads ICU.
bool isAsciiText(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::u16string foldCase(std::string_view text) {
  const std::u16string source = toUtf16(text);
  // Eight spare units because folding can lengthen text ("ß" folds to "ss"); a larger need is
  // reported by ICU and met on the second attempt.
  std::u16string folded(source.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), source.data(),
                      static_cast<int32_t>(source.size()), U_FOLD_CASE_DEFAULT, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      folded.resize(length);
      continue;
    }
    // Any failure other than overflow gives an empty result.
    folded.resize(U_SUCCESS(status) ? length : 0);
    break;
  }
  return folded;
}

template <class Mapper>
std::string mapCase(std::string_view text, Mapper&& mapper) {
  const std::u16string source = toUtf16(text);
  std::u16string mapped(source.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = mapper(mapped.data(), static_cast<int32_t>(mapped.size()), source.data(),
                                  static_cast<int32_t>(source.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      mapped.resize(length);
      continue;
    }
    mapped.resize(U_SUCCESS(status) ? length : 0);
    break;
  }
  return fromUtf16(mapped);
}

// Accepts both letter cases and gives -1 for anything that is not a hex digit.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  // Each UTF-8 byte yields at most one UTF-16 unit (a four-byte sequence gives two), so the byte
  // count is enough room.
  out.reserve(utf8.size());
  forEachCodePoint(utf8, [&](const CodePoint& cp) {
    // Ill-formed input becomes U+FFFD, so the output is always well-formed UTF-16.
    const UChar32 c = cp.value < 0 ? 0xFFFD : cp.value;
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    return true;
  });
  return out;
}

std::string fromUtf16(std::u16string_view utf16) {
  std::string out;
  // One unit gives at most three bytes and a pair (two units) gives four, so three bytes per unit
  // is enough room.
  out.reserve(utf16.size() * 3);
  const auto length = static_cast<int32_t>(utf16.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(utf16.data(), i, length, c);
    // A lone surrogate cannot be written in UTF-8 and becomes U+FFFD.
    if (U_IS_SURROGATE(c)) c = 0xFFFD;
    uint8_t bytes[4];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(bytes, n, 4, c, error);
    (void)error;  // a scalar value always fits in four bytes
    out.append(reinterpret_cast<const char*>(bytes), n);
  }
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  bool valid = true;
  // Stops at the first ill-formed sequence; an empty text is valid.
  forEachCodePoint(bytes, [&](const CodePoint& cp) {
    valid = cp.value >= 0;
    return valid;
  });
  return valid;
}

std::optional<std::string> decodeUtf8(std::string_view bytes) {
  if (!isValidUtf8(bytes)) return std::nullopt;
  return std::string(bytes);
}

std::optional<std::string> decode(std::string_view bytes, std::string_view charset) {
  // Charset names are compared in lower case, and UTF-8 is only validated, without opening an ICU
  // converter.
  const std::string name = lowercased(charset);
  if (name == "utf-8" || name == "utf8") return decodeUtf8(bytes);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name.c_str(), &status),
                                                               &ucnv_close);
  if (U_FAILURE(status) || !converter) return std::nullopt;
  // The stop callback makes any illegal or unmappable byte fail the conversion instead of being
  // substituted, so the caller gets nullopt.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // A guess of two units per byte plus two; ICU reports the real need when it is larger.
  std::u16string out(bytes.size() * 2 + 2, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    // Clears the converter state that a failed first attempt left.
    ucnv_resetToUnicode(converter.get());
    const int32_t length =
        ucnv_toUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                      static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // One unit more than the reported length leaves room for the terminating NUL that
      // ucnv_toUChars writes when it fits.
      out.resize(length + 1);
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(length);
    return fromUtf16(out);
  }
  return std::nullopt;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  forEachCodePoint(text, [&](const CodePoint& cp) {
    // Counts each ill-formed sequence as one unit, so the result equals toUtf16(text).size().
    units += unitsOf(cp.value < 0 ? 0xFFFD : cp.value);
    return true;
  });
  return units;
}

std::size_t graphemeCount(std::string_view text) {
  if (text.empty()) return 0;
  // The bounds include 0 and the end, so "e" plus U+0301 plus "x" has bounds {0, 2, 3} and counts
  // 2 graphemes.
  return graphemeBoundaries(toUtf16(text)).size() - 1;
}

std::string prefixUtf16(std::string_view text, std::size_t maxUnits) {
  // Cuts only between code points, so a combining mark may be separated from its base;
  // prefixComposedUtf16 keeps graphemes whole.
  return std::string(text.substr(0, byteOffsetOfUnit(text, maxUnits)));
}

std::string prefixComposedUtf16(std::string_view text, std::size_t maxUnits) {
  const std::u16string utf16 = toUtf16(text);
  if (maxUnits >= utf16.size()) return std::string(text);
  std::size_t cut = 0;
  // Keeps the last grapheme bound that is not past maxUnits. For "e" plus U+0301 with maxUnits 1
  // the bounds are {0, 2}, so the cut is 0 and the result is empty.
  for (int32_t bound : graphemeBoundaries(utf16)) {
    if (static_cast<std::size_t>(bound) > maxUnits) break;
    cut = static_cast<std::size_t>(bound);
  }
  return std::string(text.substr(0, byteOffsetOfUnit(text, cut)));
}

std::string prefixGraphemes(std::string_view text, std::size_t count) {
  const std::u16string utf16 = toUtf16(text);
  const std::vector<int32_t> bounds = graphemeBoundaries(utf16);
  // bounds[count] is where the first count graphemes end; when count + 1 reaches the number of
  // bounds, the text has at most count graphemes and is returned whole.
  if (count + 1 >= bounds.size()) return std::string(text);
  return std::string(
      text.substr(0, byteOffsetOfUnit(text, static_cast<std::size_t>(bounds[count]))));
}

int caseInsensitiveCompare(std::string_view a, std::string_view b) {
  // The ASCII path compares lower-cased bytes and, on a common prefix, sorts the shorter text
  // first, returning only -1, 0 or 1.
  if (isAsciiText(a) && isAsciiText(b)) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      const char left = asciiLower(a[i]), right = asciiLower(b[i]);
      if (left != right) return left < right ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  const std::u16string left = toUtf16(a);
  const std::u16string right = toUtf16(b);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t result =
      u_strCaseCompare(left.data(), static_cast<int32_t>(left.size()), right.data(),
                       static_cast<int32_t>(right.size()),
                       U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return caseInsensitiveCompare(a, b) == 0;
}

bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix) {
  if (isAsciiText(text) && isAsciiText(prefix)) {
    return prefix.size() <= text.size() &&
           caseInsensitiveCompare(text.substr(0, prefix.size()), prefix) == 0;
  }
  // Comparing folded text lets folds that change length match: "Straße" folds to "strasse", so it
  // has the prefix "STRASS".
  const std::u16string folded = foldCase(text);
  const std::u16string foldedPrefix = foldCase(prefix);
  return std::u16string_view(folded).substr(0, foldedPrefix.size()) == foldedPrefix;
}

std::string lowercased(std::string_view text) {
  if (isAsciiText(text)) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
  }
  return mapCase(text,
                 [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* status) {
                   // The empty locale means root rules, so no language-specific mappings such as
                   // Turkish dotted and dotless i.
                   return u_strToLower(dest, cap, src, len, "", status);
                 });
}

std::string uppercased(std::string_view text) {
  if (isAsciiText(text)) {
    std::string out(text);
    for (char& c : out) c = asciiUpper(c);
    return out;
  }
  return mapCase(text,
                 [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* status) {
                   return u_strToUpper(dest, cap, src, len, "", status);
                 });
}

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
  std::size_t first = text.size();
  std::size_t last = 0;
  forEachCodePoint(text, [&](const CodePoint& cp) {
    // An ill-formed sequence counts as content and is never trimmed.
    if (cp.value < 0 || !isWhitespaceOrNewline(cp.value)) {
      if (first == text.size()) first = cp.begin;
      last = cp.end;
    }
    return true;
  });
  // first keeps its starting value text.size() only when no content was found, so an empty or
  // all-blank text gives an empty string; " a b\n" gives "a b".
  if (first == text.size()) return {};
  return std::string(text.substr(first, last - first));
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string addingPercentEncoding(std::string_view text, const CharacterSet& allowed) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Encodes byte by byte in upper-case hex, so a space not in `allowed` becomes "%20" and "é"
  // becomes "%C3%A9".
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (allowed.contains(byte)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> removingPercentEncoding(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A '%' needs two more characters after it, so "%4" at the end fails while "%41" decodes to
    // "A".
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // The decoded bytes must form valid UTF-8, otherwise the whole result is nullopt.
  return decodeUtf8(out);
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
  // One collator per thread: an ICU collator must not be used by two threads at once.
  using Collator = std::unique_ptr<UCollator, void (*)(UCollator*)>;
  // The lambda runs once in each thread, on that thread's first call.
  thread_local Collator collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* made = ucol_open("", &status);
    if (made && U_SUCCESS(status)) {
      // Numeric collation orders digit runs by value, so "file2" sorts before "file10".
      ucol_setAttribute(made, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    }
    return Collator(made, [](UCollator* c) {
      if (c) ucol_close(c);
    });
  }();
  // Without a collator, or on an ICU failure, bytes are compared with std::string_view::compare,
  // whose result can be any negative or positive value rather than only -1 or 1.
  if (!collator) return a.compare(b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      ucol_strcollUTF8(collator.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                       static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) return a.compare(b);
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

}  // namespace ns::str
