#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/foundation/Json.h"

namespace omvi::core {

// Reading one page value as the type an operation needs, shared by every plug-in. A value of
// another kind gives nothing. No number is ever converted outside its target's range: NaN and
// infinities give nothing, and a finite number beyond the range is clamped to it (the `exact`
// readers refuse it instead). Stateless; any thread.
class Argument {
 public:
  // The longest wait or animation a page can ask for: a century, which any clock can still add
  // to its present time without leaving its range.
  static constexpr double kLongestSeconds = 100.0 * 365 * 24 * 3600;

  static std::optional<std::string> text(const Json& value);
  // A finite number (booleans are not numbers here).
  static std::optional<double> number(const Json& value);
  // The same clamped to [min, max].
  static std::optional<double> number(const Json& value, double min, double max);
  // A finite number, or a text's leading number as leadingNumber reads it (0 when it starts
  // with none); booleans and other kinds give nothing.
  static std::optional<double> numberOrText(const Json& value);
  // A whole number of type T: a fraction is dropped toward zero, and a value beyond T's range
  // becomes T's nearest end.
  template <class T>
  static std::optional<T> integer(const Json& value);
  // A whole number within [min, max], clamped to it.
  template <class T>
  static std::optional<T> integer(const Json& value, T min, T max);
  // A whole number that fits T as it stands (no fraction dropped, nothing clamped); nothing
  // otherwise.
  template <class T>
  static std::optional<T> exactInteger(const Json& value);
  // An object, else null.
  static Json object(const Json& value);
  // An array, else null.
  static Json array(const Json& value);
  // The value under `key` of an object; null when `dictionary` is not one or has no such key.
  static Json member(const Json& dictionary, const std::string& key);
  // The element at `index` of an array, in place; null when `array` is not one or is shorter.
  static const Json& element(const Json& array, std::size_t index);
  // The text at `index` of an array (a plug-in's inner argument list).
  static std::optional<std::string> textAt(const Json& array, std::size_t index);

  // Page values as the device converts them (its boolValue, doubleValue, intValue): a JSON
  // boolean is 1 or 0, a number itself, a text its leading number ("55.9px" reads 55.9, "px"
  // 0) or, as a truth, true when it starts (after blanks, a sign and zeros) with Y, y, T, t or
  // a digit 1 to 9. Other kinds, and numbers that are not finite, give nothing.
  static bool truthOfText(std::string_view text);
  static double leadingNumber(std::string_view text);
  // A text's leading whole number, digits only ("12.7" and "12abc" read 12, "1e3" 1, "x" 0),
  // clamped to 64 bits.
  static std::int64_t leadingInteger(std::string_view text);
  static std::optional<bool> deviceBool(const Json& value);
  static std::optional<double> deviceNumber(const Json& value);
  // Truncated toward zero and clamped to T's range; a text by its leading whole number.
  template <class T>
  static std::optional<T> deviceInteger(const Json& value);

  // A double clamped to T's range and then converted; NaN gives `ifNaN`.
  template <class T>
  static T clampedCast(double value, T ifNaN = T{});
  // A length of time in seconds as a Duration, clamped to [0, Duration::max()] before any
  // conversion; NaN gives zero.
  template <class Duration>
  static Duration seconds(double value);
};

}  // namespace omvi::core

template <class T>
T omvi::core::Argument::clampedCast(double value, T ifNaN) {
  static_assert(std::is_arithmetic_v<T>);
  if (std::isnan(value)) return ifNaN;
  if constexpr (std::is_floating_point_v<T>) {
    if (value > static_cast<double>(std::numeric_limits<T>::max())) {
      return std::numeric_limits<T>::max();
    }
    if (value < static_cast<double>(std::numeric_limits<T>::lowest())) {
      return std::numeric_limits<T>::lowest();
    }
    return static_cast<T>(value);
  } else {
    // The limits of 64-bit types are not doubles: compare against 2^N, which is.
    const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
    const double lower = std::is_signed_v<T> ? -upper : 0.0;
    if (value >= upper) return std::numeric_limits<T>::max();
    if (value <= lower) return std::numeric_limits<T>::min();
    return static_cast<T>(value);
  }
}

template <class T>
std::optional<T> omvi::core::Argument::integer(const Json& value) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return std::numeric_limits<T>::max();
    }
    return static_cast<T>(n);
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (n < 0) return T{0};
      if (static_cast<std::uint64_t>(n) > std::numeric_limits<T>::max()) {
        return std::numeric_limits<T>::max();
      }
    } else {
      if (n > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
      }
      if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
      }
    }
    return static_cast<T>(n);
  }
  auto real = number(value);
  if (!real) return std::nullopt;
  return clampedCast<T>(std::trunc(*real));
}

template <class T>
std::optional<T> omvi::core::Argument::integer(const Json& value, T min, T max) {
  auto n = integer<T>(value);
  if (!n) return std::nullopt;
  return *n < min ? min : (*n > max ? max : *n);
}

template <class T>
std::optional<T> omvi::core::Argument::exactInteger(const Json& value) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  if (value.is_number_integer()) {
    auto n = integer<T>(value);
    if (value.is_number_unsigned()) {
      if (value.get<std::uint64_t>() != static_cast<std::uint64_t>(*n)) return std::nullopt;
    } else if (value.get<std::int64_t>() != static_cast<std::int64_t>(*n)) {
      return std::nullopt;
    }
    return n;
  }
  auto real = number(value);
  if (!real || std::trunc(*real) != *real) return std::nullopt;
  const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
  const double lower = std::is_signed_v<T> ? -upper : 0.0;
  if (*real >= upper || *real < lower) return std::nullopt;
  return static_cast<T>(*real);
}

template <class Duration>
Duration omvi::core::Argument::seconds(double value) {
  if (!(value > 0)) return Duration::zero();
  using Period = typename Duration::period;
  const double ticks = value * static_cast<double>(Period::den) / static_cast<double>(Period::num);
  return Duration(clampedCast<typename Duration::rep>(ticks));
}

template <class T>
std::optional<T> omvi::core::Argument::deviceInteger(const Json& value) {
  if (value.is_number_integer()) return integer<T>(value);
  if (value.is_string())
    return integer<T>(Json(leadingInteger(value.get_ref<const std::string&>())));
  auto real = deviceNumber(value);
  if (!real) return std::nullopt;
  return clampedCast<T>(std::trunc(*real));
}
