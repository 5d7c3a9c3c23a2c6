#include "platform/foundation/JsonText.h"

#include <cstdint>
#include <cstring>

#include "platform/foundation/Json.h"

namespace ns::json {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// A zero-byte test per byte; borrows can only flag bytes above a byte truly flagged, so a word
// with no flag has none of the bytes looked for.
constexpr std::uint64_t zeroBytes(std::uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// Eight bytes that go out as they are: ASCII, no control character, quote or backslash.
bool isPlainWord(std::uint64_t w) {
  const std::uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;
  return ((w & kHighs) | control | zeroBytes(w ^ (kOnes * '"')) | zeroBytes(w ^ (kOnes * '\\'))) ==
         0;
}

// Bytes of the UTF-8 sequence at `s` (at most `left`), or 0 when it is not valid there.
std::size_t validSequence(const unsigned char* s, std::size_t left) {
  const unsigned char c = s[0];
  std::size_t length = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (length > left) return 0;
  const unsigned char c1 = s[1];
  // No overlong forms, no surrogates, nothing above U+10FFFF.
  if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
      (c == 0xF4 && c1 > 0x8F)) {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if ((s[k] & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Escapes valid UTF-8 into `out`; false (and `out` partly written) at the first invalid byte.
bool appendEscaped(std::string& out, std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if (isPlainWord(word)) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = s[i];
    if (c >= 0x80) {
      const std::size_t length = validSequence(s + i, n - i);
      if (length == 0) return false;
      i += length;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(escaped, sizeof escaped);
      }
    }
    run = ++i;
  }
  out.append(text.data() + run, n - run);
  return true;
}

}  // namespace

void appendString(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.reserve(start + text.size() + text.size() / 16 + 2);
  out.push_back('"');
  if (appendEscaped(out, text)) {
    out.push_back('"');
    return;
  }
  // Text that is not UTF-8: the library's own replacement rules.
  out.resize(start);
  out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendDump(std::string& out, const Json& value) {
  if (value.is_string()) return appendString(out, value.get_ref<const std::string&>());
  if (value.is_object()) {
    out.push_back('{');
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out.push_back(',');
      first = false;
      appendString(out, it.key());
      out.push_back(':');
      appendDump(out, it.value());
    }
    out.push_back('}');
    return;
  }
  if (value.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const Json& item : value) {
      if (!first) out.push_back(',');
      first = false;
      appendDump(out, item);
    }
    out.push_back(']');
    return;
  }
  out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump(const Json& value) {
  std::string out;
  appendDump(out, value);
  return out;
}

}  // namespace ns::json
