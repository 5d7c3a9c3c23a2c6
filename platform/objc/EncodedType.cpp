/*
 * Parses Objective-C type encodings by recursive descent into EncodedType trees that carry size,
 * alignment and members. parseAt handles one type and delegates structures and unions to
 * parseAggregate, which calls parseAt back for each member. A Place value tells each level whether
 * it is top level, a member or a pointee, which decides where 'v', '?', '@' and opaque tags are
 * allowed. Layout selects uniform or native buffer sizes. Depth and total size are bounded, and
 * any malformed text yields nullopt rather than a partial type.
 */
#include "platform/objc/EncodedType.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/objc/Selector.h"

namespace objc {

class Class;
class Object;

namespace {

// Deep enough for any real structure; stops hostile text from exhausting the stack.
constexpr int kMaxDepth = 64;
// No value passed by the calling form comes near this; refusing larger ones keeps a malformed
// encoding from asking for a huge buffer.
constexpr std::size_t kMaxSize = std::size_t{1} << 20;

// strchr would match the string's terminator for '\0', so that character is excluded first.
bool isQualifier(char c) { return c != '\0' && std::strchr("rnNoORVA", c) != nullptr; }

// Rounds up to a multiple of the alignment: alignUp(5, 4) = (5 + 3) / 4 * 4 = 8.
std::size_t alignUp(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

struct Scalar {
  char code;
  std::size_t size;
  std::size_t alignment;
};

// Buffer sizes of the uniform calling form on this (LP64) platform.
constexpr Scalar kScalars[] = {
    {'c', 1, 1},
    {'C', 1, 1},
    {'B', 1, 1},
    {'s', 2, 2},
    {'S', 2, 2},
    {'i', 4, 4},
    {'I', 4, 4},
    {'l', 4, 4},
    {'L', 4, 4},
    {'q', 8, 8},
    {'Q', 8, 8},
    {'f', 4, 4},
    {'d', 8, 8},
    {'*', sizeof(const char*), alignof(const char*)},
    {'#', sizeof(Class*), alignof(Class*)},
    {':', sizeof(Selector), alignof(Selector)},
};

}  // namespace

// Trailing text is rejected: for "i4" the parse stops at position 1 of 2, so nullopt.
std::optional<EncodedType> EncodedType::parse(std::string_view text, Layout layout) {
  std::size_t pos = 0;
  auto type = parsePrefix(text, pos, layout);
  if (!type || pos != text.size()) return std::nullopt;
  return type;
}

std::optional<EncodedType> EncodedType::parsePrefix(std::string_view text, std::size_t& pos,
                                                    Layout layout) {
  while (pos < text.size() && isQualifier(text[pos])) ++pos;
  return parseAt(text, pos, Place::TopLevel, layout, 0);
}

std::optional<EncodedType> EncodedType::parseAt(std::string_view text, std::size_t& pos,
                                                Place place, Layout layout, int depth) {
  // The depth bound also catches deep nesting such as many "^^^^" or "[1[1[1" in a row.
  if (depth > kMaxDepth || pos >= text.size()) return std::nullopt;
  const std::size_t start = pos;
  const char c = text[pos];
  EncodedType type;
  type.code_ = c;

  bool known = false;
  for (const Scalar& scalar : kScalars) {
    if (scalar.code == c) {
      type.size_ = scalar.size;
      type.alignment_ = scalar.alignment;
      // Native calls widen 'l'/'L' to 64 bits and hold classes, selectors and C strings as bare
      // pointers, overriding the table's uniform sizes.
      if (layout == Layout::kNative && (c == 'l' || c == 'L')) {
        type.size_ = sizeof(std::int64_t);
        type.alignment_ = alignof(std::int64_t);
      } else if (layout == Layout::kNative && (c == '#' || c == ':' || c == '*')) {
        type.size_ = sizeof(void*);
        type.alignment_ = alignof(void*);
      }
      ++pos;
      known = true;
      break;
    }
  }
  if (!known) {
    switch (c) {
      // A 'v' keeps size 0, which is why it is refused as a member that must occupy bytes.
      case 'v':
        // void is only a return type or a pointee.
        if (place == Place::Member) return std::nullopt;
        ++pos;
        break;
      // '?' is accepted only behind '^', as in "^?", never on its own or as a member.
      case '?':
        // Unknown type, as in a function pointer "^?".
        if (place != Place::Pointee) return std::nullopt;
        ++pos;
        break;
      case '@': {
        if (layout == Layout::kNative) {
          type.size_ = sizeof(void*);
          type.alignment_ = alignof(void*);
        } else {
          // Objects cannot live inside a C structure that is copied byte by byte.
          if (place == Place::Member) return std::nullopt;
          type.size_ = sizeof(std::shared_ptr<Object>);
          type.alignment_ = alignof(std::shared_ptr<Object>);
        }
        ++pos;
        // "@?" marks a block; any extended signature after it is skipped by counting '<' and '>'
        // so that nested pairs balance, and an unclosed one fails.
        if (pos < text.size() && text[pos] == '?') {
          type.block_ = true;
          ++pos;
          // Extended block signature "@?<v@?i>".
          if (pos < text.size() && text[pos] == '<') {
            int open = 0;
            do {
              if (text[pos] == '<') ++open;
              if (text[pos] == '>') --open;
              ++pos;
            } while (open > 0 && pos < text.size());
            if (open != 0) return std::nullopt;
          }
        } else if (pos < text.size() && text[pos] == '"') {
          // A quoted class name, as in "@\"NSString\"", is skipped; it does not change the buffer,
          // which stays an Id or pointer.
          auto close = text.find('"', pos + 1);
          if (close == std::string_view::npos) return std::nullopt;
          pos = close + 1;
        }
        break;
      }
      case '^': {
        ++pos;
        auto pointee = parseAt(text, pos, Place::Pointee, layout, depth + 1);
        if (!pointee) return std::nullopt;
        // A pointer is always pointer-sized; the pointee is kept only as its single member.
        type.size_ = sizeof(void*);
        type.alignment_ = alignof(void*);
        type.members_.push_back(std::move(*pointee));
        break;
      }
      case '[': {
        ++pos;
        std::size_t digits = pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
        // At most nine digits, so stoul cannot overflow; "[]" or "[i]" without a count fails.
        if (pos == digits || pos - digits > 9) return std::nullopt;
        type.count_ = std::stoul(std::string(text.substr(digits, pos - digits)));
        auto element = parseAt(text, pos, Place::Member, layout, depth + 1);
        if (!element || pos >= text.size() || text[pos] != ']') return std::nullopt;
        ++pos;
        // Refuses a count whose total would pass kMaxSize; "[4i]" gives size 16 and alignment 4.
        if (element->size_ != 0 && type.count_ > kMaxSize / element->size_) return std::nullopt;
        type.size_ = element->size_ * type.count_;
        type.alignment_ = element->alignment_;
        type.members_.push_back(std::move(*element));
        break;
      }
      case '{':
      case '(': {
        auto aggregate = parseAggregate(text, pos, place, layout, depth);
        if (!aggregate) return std::nullopt;
        type = std::move(*aggregate);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  // The text starts at `start`, after any qualifiers parsePrefix skipped, so "ri" records "i".
  type.encoding_ = std::string(text.substr(start, pos - start));
  return type;
}

std::optional<EncodedType> EncodedType::parseAggregate(std::string_view text, std::size_t& pos,
                                                       Place place, Layout layout, int depth) {
  const char open = text[pos];
  const char close = open == '{' ? '}' : ')';
  EncodedType type;
  type.code_ = open;
  ++pos;
  const std::size_t nameStart = pos;
  while (pos < text.size() && text[pos] != '=' && text[pos] != close) ++pos;
  if (pos >= text.size()) return std::nullopt;
  type.name_ = std::string(text.substr(nameStart, pos - nameStart));
  // A tag with no '=' has no layout, so it is allowed only as a pointee.
  if (text[pos] == close) {
    // "{CGPath}": an opaque tag, only usable behind a pointer.
    ++pos;
    if (place != Place::Pointee) return std::nullopt;
    return type;
  }
  ++pos;  // '='
  std::size_t offset = 0;
  std::size_t largest = 0;
  while (pos < text.size() && text[pos] != close) {
    // Member names of the extended form: {CGPoint="x"d"y"d}.
    if (text[pos] == '"') {
      auto end = text.find('"', pos + 1);
      if (end == std::string_view::npos) return std::nullopt;
      pos = end + 1;
      continue;
    }
    auto member = parseAt(text, pos, Place::Member, layout, depth + 1);
    if (!member) return std::nullopt;
    type.alignment_ = std::max(type.alignment_, member->alignment_);
    // "{?=ci}": 'c' ends at offset 1, 'i' aligns to 4 and ends at 8, so size 8 and alignment 4;
    // "(?=cd)" takes the largest member, 8.
    if (open == '{') {
      offset = alignUp(offset, member->alignment_) + member->size_;
    } else {
      largest = std::max(largest, member->size_);
    }
    type.members_.push_back(std::move(*member));
  }
  if (pos >= text.size()) return std::nullopt;
  ++pos;  // closing brace
  // Tail padding: "{?=ic}" ends at offset 5 and rounds to 8.
  type.size_ = alignUp(open == '{' ? offset : largest, type.alignment_);
  if (type.size_ > kMaxSize) return std::nullopt;
  return type;
}

// Any two object or block types match each other but no non-object type. Other types need only the
// same code and size, so pointers to different pointees match; structures and unions must also
// share the tag.
bool EncodedType::isCompatible(const EncodedType& other) const {
  if (isObject() || other.isObject()) return isObject() && other.isObject();
  if (code_ != other.code_ || size_ != other.size_) return false;
  if (code_ == '{' || code_ == '(') return name_ == other.name_;
  return true;
}

}  // namespace objc
