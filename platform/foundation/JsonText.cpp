#include "platform/foundation/JsonText.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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

// Reads plain JSON from `s`..`end` into values; false where the text holds anything else (or is
// not JSON), for Json::parse to read or word.
class PlainReader {
 public:
  PlainReader(const char* s, const char* end) : s_(s), end_(end) {}

  bool readWhole(Json& out) {
    skipSpace();
    if (!readValue(out)) return false;
    skipSpace();
    return s_ == end_;
  }

 private:
  void skipSpace() {
    while (s_ != end_ && (*s_ == ' ' || *s_ == '\t' || *s_ == '\n' || *s_ == '\r')) ++s_;
  }

  bool readLiteral(std::string_view word) {
    if (static_cast<std::size_t>(end_ - s_) < word.size() ||
        std::memcmp(s_, word.data(), word.size()) != 0) {
      return false;
    }
    s_ += word.size();
    return true;
  }

  // A string's bytes up to its closing quote, `s_` past it; false at an escape or a byte the
  // text may not hold.
  bool readString(std::string_view& out) {
    const auto* begin = reinterpret_cast<const unsigned char*>(++s_);
    const auto* s = begin;
    const auto* end = reinterpret_cast<const unsigned char*>(end_);
    while (true) {
      if (end - s >= 8) {
        std::uint64_t word;
        std::memcpy(&word, s, 8);
        if (isPlainWord(word)) {
          s += 8;
          continue;
        }
      }
      if (s == end) return false;
      const unsigned char c = *s;
      if (c == '"') break;
      if (c >= 0x80) {
        const std::size_t length = validSequence(s, static_cast<std::size_t>(end - s));
        if (length == 0) return false;
        s += length;
        continue;
      }
      if (c < 0x20 || c == '\\') return false;
      ++s;
    }
    out =
        std::string_view(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(s - begin));
    s_ = reinterpret_cast<const char*>(s + 1);
    return true;
  }

  bool readValue(Json& out) {
    if (s_ == end_) return false;
    switch (*s_) {
      case '"': {
        std::string_view text;
        if (!readString(text)) return false;
        out = std::string(text);
        return true;
      }
      case '{':
      case '[': {
        // Deep nesting goes to the library, which reads it without recursion: a hostile line
        // must not run this reader out of stack.
        if (depth_ == kDeepest) return false;
        ++depth_;
        const bool read = *s_ == '{' ? readObject(out) : readArray(out);
        --depth_;
        return read;
      }
      case 't':
        out = true;
        return readLiteral("true");
      case 'f':
        out = false;
        return readLiteral("false");
      case 'n':
        out = nullptr;
        return readLiteral("null");
      default:
        return readNumber(out);
    }
  }

  // A number is read by the library, as a text of its own: its kinds of number, its rounding and
  // its limits stay its own. A run that is no number leaves the whole text to the library.
  bool readNumber(Json& out) {
    const char* begin = s_;
    while (s_ != end_ && ((*s_ >= '0' && *s_ <= '9') || *s_ == '-' || *s_ == '+' || *s_ == '.' ||
                          *s_ == 'e' || *s_ == 'E')) {
      ++s_;
    }
    if (s_ == begin) return false;
    // Without exceptions the library answers a number out of range as discarded, like any other
    // failure; the whole text then goes to it and it says so there.
    out = Json::parse(begin, s_, nullptr, false);
    return !out.is_discarded();
  }

  // The items of an array or object up to `close`, each read by `readItem`, `s_` on the opening
  // bracket.
  template <class ReadItem>
  bool readItems(char close, ReadItem readItem) {
    ++s_;
    skipSpace();
    if (s_ != end_ && *s_ == close) {
      ++s_;
      return true;
    }
    while (true) {
      skipSpace();
      if (!readItem()) return false;
      skipSpace();
      if (s_ == end_) return false;
      if (*s_ == close) {
        ++s_;
        return true;
      }
      if (*s_ != ',') return false;
      ++s_;
    }
  }

  bool readArray(Json& out) {
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    // Room for a page call's arguments at once, not by doubling from one.
    items.reserve(4);
    return readItems(']', [&] { return readValue(items.emplace_back()); });
  }

  bool readObject(Json& out) {
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    // Room for a page line's keys at once, not by doubling from one.
    members.reserve(4);
    return readItems('}', [&] {
      std::string_view key;
      if (s_ == end_ || *s_ != '"' || !readString(key)) return false;
      skipSpace();
      if (s_ == end_ || *s_ != ':') return false;
      ++s_;
      skipSpace();
      // A key given twice keeps its first place and its last value, as the library's reading.
      return readValue(members.emplace(key, Json()).first->second);
    });
  }

  static constexpr int kDeepest = 64;
  const char* s_;
  const char* end_;
  int depth_ = 0;
};

// Follows the keys and items of a text, as the library reads it, to the number it cannot hold:
// the library names the number but not where it stands.
class NumberFinder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(number_integer_t) { return value(); }
  bool number_unsigned(number_unsigned_t) { return value(); }
  bool number_float(number_float_t, const string_t&) { return value(); }
  bool string(string_t&) { return value(); }
  bool binary(binary_t&) { return value(); }
  bool start_object(std::size_t) { return open(true); }
  bool key(string_t& name) {
    frames_.back().key = name;
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) {
    if (e.id != 406) return false;
    found_ = true;
    // The library has read the whole number, and no further.
    byte_ = position >= token.size() ? position - token.size() : 0;
    number_ = token;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      const Frame& frame = frames_[i];
      if (!keys_.empty()) keys_ += ' ';
      if (frame.object) {
        keys_ += dump(Json(frame.key));
      } else {
        // Items count when they start; the number never did.
        const std::size_t item = i + 1 == frames_.size() ? frame.items : frame.items - 1;
        keys_ += "[" + std::to_string(item) + "]";
      }
    }
    return false;
  }

  bool found() const { return found_; }
  std::size_t byte() const { return byte_; }
  std::string& number() { return number_; }
  std::string& keys() { return keys_; }

 private:
  struct Frame {
    bool object = false;
    std::string key;
    std::size_t items = 0;
  };

  bool value() {
    if (!frames_.empty()) ++frames_.back().items;
    return true;
  }
  bool open(bool object) {
    value();
    frames_.push_back(Frame{object, {}, 0});
    return true;
  }
  bool close() {
    frames_.pop_back();
    return true;
  }

  std::vector<Frame> frames_;
  bool found_ = false;
  std::size_t byte_ = 0;
  std::string number_;
  std::string keys_;
};

}  // namespace

namespace {
// The bytes each byte takes inside a JSON string: controls as \u00XX, the seven short escapes as
// two, everything else as itself.
constexpr std::array<std::uint8_t, 256> kEscapedWidth = [] {
  std::array<std::uint8_t, 256> width{};
  for (std::size_t c = 0; c < width.size(); ++c) width[c] = c < 0x20 ? 6 : 1;
  for (const char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) {
    width[static_cast<unsigned char>(c)] = 2;
  }
  return width;
}();
}  // namespace

std::size_t escapedSize(std::string_view text) {
  std::size_t size = 0;
  for (const char c : text) size += kEscapedWidth[static_cast<unsigned char>(c)];
  return size;
}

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

NumberOverflow::NumberOverflow(const Json::out_of_range& e, std::size_t byte, std::string number,
                               std::string keys)
    : Json::out_of_range(e), byte_(byte), number_(std::move(number)), keys_(std::move(keys)) {}

std::string NumberOverflow::number() const {
  constexpr std::size_t kShown = 24;
  if (number_.size() <= kShown + 8) return number_;
  return number_.substr(0, kShown) + "... (" + std::to_string(number_.size()) + " characters)";
}

std::string NumberOverflow::description() const {
  return (keys_.empty() ? "" : keys_ + ": ") + number() + " is beyond a double's range";
}

Json parse(std::string_view text) {
  Json value;
  if (PlainReader(text.data(), text.data() + text.size()).readWhole(value)) return value;
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::out_of_range& e) {
    // Read again, only to say where: numbers out of range are rare, and a line that has one is
    // refused.
    NumberFinder finder;
    Json::sax_parse(text.begin(), text.end(), &finder);
    if (!finder.found()) throw;
    throw NumberOverflow(e, finder.byte(), std::move(finder.number()), std::move(finder.keys()));
  }
}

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
