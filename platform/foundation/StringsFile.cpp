/*
 * Turns the bytes of a strings table into a Json object of string values. Input that opens like a
 * property list goes to PropertyList and passes only when every value is a string. Anything else
 * is decoded to UTF-16 by decodeText and read once through by Parser, which keeps a single
 * position and gives nothing at the first syntax error.
 */
#include "platform/foundation/StringsFile.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Strings.h"

namespace ns {
namespace {

// With a UTF-16 byte-order mark, the following bytes are read in pairs in the order the mark names
// (FF FE puts the low byte first). Otherwise the text is UTF-8, minus a UTF-8 mark that would else
// open the first key.
std::u16string decodeText(std::string_view bytes) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 &&
      ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    const bool little = byte(0) == 0xFF;
    std::u16string out;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const unsigned a = byte(i);
      const unsigned b = byte(i + 1);
      out.push_back(static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b)));
    }
    return out;
  }
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    bytes.remove_prefix(3);
  }
  return str::toUtf16(bytes);
}

// Parser of the text form of a dictionary of strings.
class Parser {
 public:
  explicit Parser(std::u16string text) : text_(std::move(text)) {}

  // Entries are "key" = "value"; or a bare "key"; whose value is the key itself, and a later
  // duplicate replaces an earlier one: `a = b; c;` gives {"a": "b", "c": "c"}. An opening brace
  // requires its closing one, after which only space and comments may follow.
  std::optional<Json> parse() {
    Json table = Json::object();
    skipSpace();
    const bool braced = peek() == u'{';
    if (braced) ++pos_;
    for (;;) {
      if (!skipSpace()) return std::nullopt;
      if (atEnd()) break;
      if (braced && peek() == u'}') {
        ++pos_;
        if (!skipSpace() || !atEnd()) return std::nullopt;
        return table;
      }
      auto key = readString();
      if (!key) return std::nullopt;
      if (!skipSpace()) return std::nullopt;
      std::u16string value = *key;
      if (peek() == u'=') {
        ++pos_;
        if (!skipSpace()) return std::nullopt;
        auto read = readString();
        if (!read) return std::nullopt;
        value = *read;
        if (!skipSpace()) return std::nullopt;
      }
      if (peek() != u';') return std::nullopt;
      ++pos_;
      table[str::fromUtf16(*key)] = str::fromUtf16(value);
    }
    // The text ended while a brace was still open.
    if (braced) return std::nullopt;
    return table;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  char16_t peek() const { return atEnd() ? u'\0' : text_[pos_]; }
  char16_t at(std::size_t i) const { return i < text_.size() ? text_[i] : u'\0'; }

  // Skips white space and comments; false on an unterminated comment.
  bool skipSpace() {
    while (!atEnd()) {
      const char16_t c = peek();
      if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' ||
          c == 0xFEFF) {
        ++pos_;
      } else if (c == u'/' && at(pos_ + 1) == u'*') {
        const auto end = text_.find(u"*/", pos_ + 2);
        if (end == std::u16string::npos) return false;
        pos_ = end + 2;
      } else if (c == u'/' && at(pos_ + 1) == u'/') {
        while (!atEnd() && peek() != u'\n') ++pos_;
      } else {
        break;
      }
    }
    return true;
  }

  static bool isUnquoted(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'$' || c == u'+' || c == u'/' || c == u':' || c == u'.' || c == u'-';
  }

  static int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  // A quoted string ends at the first unescaped quote and fails if the text ends first. An
  // unquoted one is a run of isUnquoted characters and fails when empty, as at a stray ";".
  std::optional<std::u16string> readString() {
    if (peek() != u'"') {
      const std::size_t start = pos_;
      while (!atEnd() && isUnquoted(peek())) ++pos_;
      if (pos_ == start) return std::nullopt;
      return text_.substr(start, pos_ - start);
    }
    ++pos_;
    std::u16string out;
    for (;;) {
      if (atEnd()) return std::nullopt;
      const char16_t c = text_[pos_++];
      if (c == u'"') return out;
      if (c != u'\\') {
        out.push_back(c);
        continue;
      }
      if (atEnd()) return std::nullopt;
      const char16_t e = text_[pos_++];
      switch (e) {
        case u'n':
          out.push_back(u'\n');
          break;
        case u't':
          out.push_back(u'\t');
          break;
        case u'r':
          out.push_back(u'\r');
          break;
        case u'a':
          out.push_back(u'\a');
          break;
        case u'b':
          out.push_back(u'\b');
          break;
        case u'f':
          out.push_back(u'\f');
          break;
        case u'v':
          out.push_back(u'\v');
          break;
        case u'U':
        case u'u': {
          unsigned value = 0;
          int digits = 0;
          while (digits < 4 && hexDigit(peek()) >= 0) {
            value = value * 16 + static_cast<unsigned>(hexDigit(text_[pos_++]));
            ++digits;
          }
          if (digits == 0) return std::nullopt;
          out.push_back(static_cast<char16_t>(value));
          break;
        }
        default:
          // Takes up to three octal digits: "\101" gives "A", and "\08" gives NUL followed by "8".
          if (e >= u'0' && e <= u'7') {
            unsigned value = e - u'0';
            for (int digits = 1; digits < 3 && peek() >= u'0' && peek() <= u'7'; ++digits) {
              value = value * 8 + (text_[pos_++] - u'0');
            }
            out.push_back(static_cast<char16_t>(value));
          } else {
            out.push_back(e);  // \" \\ \' and any other character stand for themselves
          }
      }
    }
  }

  std::u16string text_;
  std::size_t pos_ = 0;
};

bool isStringTable(const Json& value) {
  if (!value.is_object()) return false;
  for (const auto& item : value) {
    if (!item.is_string()) return false;
  }
  return true;
}

}  // namespace

std::optional<Json> StringsFile::parse(std::string_view bytes) {
  // Other input, an empty one included, goes to the text parser, and empty text reads as an empty
  // table.
  if (bytes.starts_with("bplist") || bytes.starts_with("<?xml") || bytes.starts_with("<plist")) {
    auto table = PropertyList::parse(bytes);
    if (!table || !isStringTable(*table)) return std::nullopt;
    return table;
  }
  return Parser(decodeText(bytes)).parse();
}

std::optional<Json> StringsFile::parse(const Data& bytes) {
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace ns
