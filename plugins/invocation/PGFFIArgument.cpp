/*
 * Implements one libffi call argument. Its type encoding picks a row of the size table, and
 * allocateStorage sizes a zeroed buffer from that row or from the structure's layout. fromValue
 * then converts a script value into the buffer through from(), and ffi_type() names the matching
 * libffi type. storage() gives either the buffer or, for structures passed by pointer and out
 * arguments, the address of the buffer pointer. The static helpers walk structure encodings member
 * by member, and alignPtr and advancePtr move an offset through them. Number conversions go
 * through truncatedSigned, truncatedUnsigned and toFloat, so no out-of-range double is cast
 * directly.
 */
#include "plugins/invocation/PGFFIArgument.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/base/Log.h"
#include "platform/objc/EncodedType.h"
#include "platform/objc/Number.h"
#include "platform/objc/Selector.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"

namespace {

using omvi::invocation::toFloat;

// One row of the type table: the encoding character, its native size and alignment in bytes, and
// the libffi type.
struct TypeInfo {
  char code;
  long size;
  long alignment;
  ffi_type* type;
};

// The libffi types of the one-character encodings, with their sizes in native calls: the same as
// objc::EncodedType's Layout::kNative ("l" and "L" 64 bits, objects as pointers).
const TypeInfo kTypes[] = {
    {'c', 1, 1, &ffi_type_sint8},   {'B', 1, 1, &ffi_type_sint8},   {'C', 1, 1, &ffi_type_uint8},
    {'s', 2, 2, &ffi_type_sint16},  {'S', 2, 2, &ffi_type_uint16},  {'i', 4, 4, &ffi_type_sint32},
    {'I', 4, 4, &ffi_type_uint32},  {'l', 8, 8, &ffi_type_sint64},  {'L', 8, 8, &ffi_type_uint64},
    {'q', 8, 8, &ffi_type_sint64},  {'Q', 8, 8, &ffi_type_uint64},  {'f', 4, 4, &ffi_type_float},
    {'d', 8, 8, &ffi_type_double},  {'@', 8, 8, &ffi_type_pointer}, {'#', 8, 8, &ffi_type_pointer},
    {':', 8, 8, &ffi_type_pointer}, {'*', 8, 8, &ffi_type_pointer}, {'^', 8, 8, &ffi_type_pointer},
    {'v', 1, -1, &ffi_type_void},
};

// A linear search of the small table; nullptr for a character it lacks, which the callers turn
// into -1 or nullptr.
const TypeInfo* infoOf(char code) {
  for (const TypeInfo& info : kTypes) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

void logWarning(const std::string& line) { base::log(base::LogLevel::kWarning, line); }

// A Number gives its double directly; any other object is sent doubleValue, and 0 is used when the
// send yields no value.
double doubleOf(const objc::Id& value) {
  if (auto number = std::dynamic_pointer_cast<objc::Number>(value)) return number->doubleValue();
  return objc::send<double>(value, objc::sel("doubleValue")).value_or(0);
}

// The same as doubleOf for truth values: a Number answers directly, other objects are sent
// boolValue, and false is used without a result.
bool boolOf(const objc::Id& value) {
  if (auto number = std::dynamic_pointer_cast<objc::Number>(value)) return number->boolValue();
  return objc::send<bool>(value, objc::sel("boolValue")).value_or(false);
}

// Truncated toward zero and held in 64 bits: NaN gives 0, values beyond the range the nearest
// bound, so no conversion is left undefined.
std::int64_t truncatedSigned(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is the first double past int64's maximum; for example 1e19 gives INT64_MAX.
  if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // -2^63 itself is representable, so only values below it clamp to INT64_MIN.
  if (value < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// The unsigned counterpart: NaN gives 0, values at or past 2^64 give UINT64_MAX, and 3.9 gives 3.
std::uint64_t truncatedUnsigned(double value) {
  if (std::isnan(value)) return 0;
  // Negative values wrap as the signed integer would.
  if (value < 0) return static_cast<std::uint64_t>(truncatedSigned(value));
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// Copies the value's bytes, so the buffer needs no alignment for T.
template <class T>
void write(void* storage, T value) {
  std::memcpy(storage, &value, sizeof value);
}

}  // namespace

namespace omvi::invocation {

// Only finite values beyond FLT_MAX are mapped by hand: 1e39 gives +inf and -1e39 gives -inf,
// while 1e38 converts normally and NaN or infinities go through the cast.
float toFloat(double value) {
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    return value > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

}  // namespace omvi::invocation

PGFFIArgument::PGFFIArgument() = default;

// Frees the buffer and drops the kept value when the argument goes away.
PGFFIArgument::~PGFFIArgument() { cleanUp(); }

bool PGFFIArgument::setTypeEncoding(char typeEncoding) {
  // Checked against the table before anything changes, so a bad character leaves the previous type
  // and buffer as they were.
  if (sizeOfTypeEncoding(typeEncoding) < 0) {
    logWarning(std::string("Bad type encoding ") + typeEncoding);
    return false;
  }
  typeEncoding_ = typeEncoding;
  allocateStorage();
  return true;
}

void PGFFIArgument::allocateStorage() {
  // Nothing is allocated until a type has been set.
  if (typeEncoding_ == 0) {
    logWarning("No type encoding set in " + description());
    return;
  }
  long size = 0;
  if (typeEncoding_ == '{') {
    const long structure = sizeOfStructure(structureTypeEncoding_);
    if (structure < 0) {
      logWarning(std::string("Can't handle type ") + typeEncoding_);
      return;
    }
    size = structure + 4;
  } else {
    size = sizeOfTypeEncoding(typeEncoding_);
    if (size < 0) {
      logWarning(std::string("Can't handle type ") + typeEncoding_);
      return;
    }
    // For example a "c" return value gets 8 bytes rather than 1.
    if (isReturnValue_) size = std::max(size, 8L);
  }
  // Rounds up to whole max_align_t units so the buffer is aligned for any scalar: with 16-byte
  // units, a 20-byte structure takes 2 units (32 bytes) while storageSize_ records 20.
  const std::size_t words =
      (static_cast<std::size_t>(size) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  // At least one unit, so even a type of size 0 gets a non-null pointer.
  bytes_.assign(std::max<std::size_t>(words, 1), std::max_align_t{});
  // Zeroed, so bytes that a conversion does not write read as 0.
  std::memset(bytes_.data(), 0, bytes_.size() * sizeof(std::max_align_t));
  storageSize_ = static_cast<std::size_t>(size);
  ptr_ = bytes_.data();
}

void* PGFFIArgument::storage() {
  // In these forms the caller gets the address of ptr_, so what is passed is a pointer to the
  // buffer.
  if ((typeEncoding_ == '{' && !pointerTypeEncoding_.empty()) || isOutArgument_) return &ptr_;
  return ptr_;
}

bool PGFFIArgument::fromValue(const objc::Id& value) {
  // Without a buffer there is nothing to convert into: false before allocation or after cleanUp.
  if (!ptr_) return false;
  // Kept first, so any object pointer or C string written into the buffer points into a value this
  // argument holds alive.
  value_ = value;
  // The structure encoding takes precedence over the pointer encoding; only the "^" case reads it.
  const std::string& full =
      !structureTypeEncoding_.empty() ? structureTypeEncoding_ : pointerTypeEncoding_;
  return from(value_, typeEncoding_, full, ptr_);
}

::ffi_type* PGFFIArgument::ffi_type() const {
  if (typeEncoding_ == 0) return nullptr;
  // Any pointer encoding makes the argument a pointer, whatever its one-character type.
  if (!pointerTypeEncoding_.empty()) return &ffi_type_pointer;
  return ffi_typeForTypeEncoding(typeEncoding_);
}

// The type and flags stay as they were, so allocateStorage can build the buffer again.
void PGFFIArgument::cleanUp() {
  structureTypeEncoding_.clear();
  pointerTypeEncoding_.clear();
  bytes_.clear();
  bytes_.shrink_to_fit();
  storageSize_ = 0;
  ptr_ = nullptr;
  value_.reset();
}

long PGFFIArgument::sizeOfTypeEncoding(char typeEncoding) {
  const TypeInfo* info = infoOf(typeEncoding);
  return info ? info->size : -1;
}

long PGFFIArgument::alignmentOfTypeEncoding(char typeEncoding) {
  const TypeInfo* info = infoOf(typeEncoding);
  return info ? info->alignment : -1;
}

::ffi_type* PGFFIArgument::ffi_typeForTypeEncoding(char typeEncoding) {
  const TypeInfo* info = infoOf(typeEncoding);
  return info ? info->type : nullptr;
}

bool PGFFIArgument::from(const objc::Id& value, char typeEncoding,
                         std::string_view fullTypeEncoding, void* storage) {
  if (!storage) return false;
  switch (typeEncoding) {
    case '@':
    case '#':
      // Only the raw pointer is written; the object stays alive only while the caller holds it, as
      // fromValue does through value_.
      write<const void*>(storage, value.get());
      return true;
    case '*': {
      auto text = std::dynamic_pointer_cast<objc::String>(value);
      if (!text) return false;
      // Points into the String's own text, so it is valid only while that String lives.
      write<const char*>(storage, text->value().c_str());
      return true;
    }
    case ':': {
      auto text = std::dynamic_pointer_cast<objc::String>(value);
      if (!text) return false;
      // The selector is made from the string's text.
      write(storage, objc::sel(text->value()));
      return true;
    }
    case 'B':
      // Stored as one byte, 1 or 0.
      write<std::uint8_t>(storage, boolOf(value) ? 1 : 0);
      return true;
    case 'c':
    case 'C':
      // Signed and unsigned narrow types share the signed truncation and then wrap: 300.7
      // truncates to 300 and is stored as 44 in a byte, and -1 is stored as 255.
      write(storage, static_cast<std::uint8_t>(truncatedSigned(doubleOf(value))));
      return true;
    case 's':
    case 'S':
      write(storage, static_cast<std::uint16_t>(truncatedSigned(doubleOf(value))));
      return true;
    case 'i':
    case 'I':
      write(storage, static_cast<std::uint32_t>(truncatedSigned(doubleOf(value))));
      return true;
    // "l" is 8 bytes in this table, so it takes the same 64-bit path as "q".
    case 'l':
    case 'q':
      write(storage, truncatedSigned(doubleOf(value)));
      return true;
    case 'L':
    case 'Q':
      write(storage, truncatedUnsigned(doubleOf(value)));
      return true;
    case 'f':
      write(storage, toFloat(doubleOf(value)));
      return true;
    case 'd':
      write(storage, doubleOf(value));
      return true;
    // Only a pointer whose full encoding begins with "^{OpaqueJSValue" is accepted, and it is
    // always written as a null pointer.
    case '^':
      if (!fullTypeEncoding.starts_with("^{OpaqueJSValue")) return false;
      write<const void*>(storage, nullptr);
      return true;
    default:
      return false;
  }
}

// For example offset 5 with "d" (alignment 8) becomes 8, offset 8 stays 8, and "v" (alignment -1)
// leaves the offset unchanged.
void PGFFIArgument::alignPtr(std::size_t& offset, char encoding) {
  const long alignment = alignmentOfTypeEncoding(encoding);
  if (alignment <= 0) return;
  const auto a = static_cast<std::size_t>(alignment);
  if (offset % a != 0) offset = (offset / a + 1) * a;
}

// Sizes of zero or below add nothing.
void PGFFIArgument::advancePtr(std::size_t& offset, char encoding) {
  const long size = sizeOfTypeEncoding(encoding);
  if (size > 0) offset += static_cast<std::size_t>(size);
}

// Scans left to right and counts braces. A "{" skips the structure name up to "=", the members of
// nested structures join one flat list, and the walk stops at the "}" that balances the first "{".
// For example "{CGRect={CGPoint=dd}{CGSize=dd}}" gives d, d, d, d with parsedCount 32.
std::optional<std::vector<std::string>> PGFFIArgument::typeEncodingsFromStructureTypeEncoding(
    std::string_view encoding, std::size_t* parsedCount) {
  std::vector<std::string> members;
  int opened = 0;
  int closed = 0;
  bool balanced = false;
  std::size_t pos = 0;
  while (pos < encoding.size()) {
    const char c = encoding[pos];
    if (c == '{') {
      ++opened;
      ++pos;
      while (pos < encoding.size() && encoding[pos] != '=' && encoding[pos] != '}') ++pos;
      if (pos < encoding.size() && encoding[pos] == '=') ++pos;
      continue;
    }
    if (c == '=') {
      ++pos;
      continue;
    }
    if (c == '}') {
      ++closed;
      ++pos;
      if (opened == closed && pos > 1) {
        balanced = true;
        break;
      }
      continue;
    }
    if (c == '"') {
      // A member name of the extended form is not a member.
      auto end = encoding.find('"', pos + 1);
      pos = end == std::string_view::npos ? encoding.size() : end + 1;
      continue;
    }
    if (c == '^') {
      // A pointer with its pointee is one member; a pointee structure goes whole.
      if (!objc::EncodedType::parsePrefix(encoding, pos, objc::EncodedType::Layout::kNative)) {
        // A pointer the parser cannot read ends the walk, but its "^" member is still added.
        pos = encoding.size();
      }
      members.emplace_back("^");
      continue;
    }
    members.emplace_back(1, c);
    ++pos;
  }
  if (parsedCount) *parsedCount = pos;
  // Only input that runs out with unequal counts fails; an encoding with no braces at all, such as
  // "di", passes as two members.
  if (!balanced && opened != closed) {
    logWarning("Could not parse structure type encodings for " + std::string(encoding));
    return std::nullopt;
  }
  return members;
}

// Takes its layout from the shared parser in native layout: "{CGPoint=dd}" gives 16, and "{x=ci}"
// gives 8, with padding after the char.
long PGFFIArgument::sizeOfStructure(std::string_view encoding) {
  if (encoding.empty() || encoding.front() != '{') return -1;
  std::size_t pos = 0;
  auto type = objc::EncodedType::parsePrefix(encoding, pos, objc::EncodedType::Layout::kNative);
  // A structure without members has no layout to pass.
  if (!type || type->members().empty()) return -1;
  return static_cast<long>(type->size());
}
