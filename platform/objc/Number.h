#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/objc/Object.h"

namespace objc {

// A boxed number ("NSNumber") that remembers the type it was made from (objCType: 'B', 'c', 'C',
// 's', 'S', 'i', 'I', 'q', 'Q', 'f', 'd'). Conversions between kinds follow C, except that a value
// out of the target's range is clamped instead of being undefined. Immutable; thread-safe.
class Number : public Object {
 public:
  // The integer 0 ('i').
  Number() = default;

  template <class T>
  requires std::is_arithmetic_v<T>
  explicit Number(T value) : type_(codeOf<T>()) {
    if constexpr (std::is_floating_point_v<T>) {
      kind_ = Kind::Double;
      double_ = static_cast<double>(value);
    } else if constexpr (std::is_same_v<T, bool> || std::is_signed_v<T>) {
      kind_ = Kind::Signed;
      signed_ = static_cast<std::int64_t>(value);
    } else {
      kind_ = Kind::Unsigned;
      unsigned_ = static_cast<std::uint64_t>(value);
    }
  }

  char objCType() const { return type_; }
  bool boolValue() const;
  std::int64_t longLongValue() const;
  std::uint64_t unsignedLongLongValue() const;
  double doubleValue() const;
  // Whole numbers in decimal, booleans as 1 or 0, others in the shortest form that reads back.
  std::string description() const override;

 private:
  enum class Kind { Signed, Unsigned, Double };

  template <class T>
  static constexpr char codeOf() {
    if constexpr (std::is_same_v<T, bool>) return 'B';
    if constexpr (std::is_same_v<T, char>) return 'c';
    if constexpr (std::is_floating_point_v<T>) return sizeof(T) == sizeof(float) ? 'f' : 'd';
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      if constexpr (sizeof(T) == 1) return std::is_signed_v<T> ? 'c' : 'C';
      if constexpr (sizeof(T) == 2) return std::is_signed_v<T> ? 's' : 'S';
      if constexpr (sizeof(T) == 4) return std::is_signed_v<T> ? 'i' : 'I';
      return std::is_signed_v<T> ? 'q' : 'Q';
    }
    return 'i';
  }

  char type_ = 'i';
  Kind kind_ = Kind::Signed;
  std::int64_t signed_ = 0;
  std::uint64_t unsigned_ = 0;
  double double_ = 0;
};

}  // namespace objc
