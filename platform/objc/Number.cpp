/*
 * Converts a tagged number between signed, unsigned and double forms. Each accessor switches on
 * the stored kind and follows C conversion, but clamps values outside the target's range.
 * Description prints the stored kind directly, narrowing doubles recorded as 'f' back to float
 * first.
 */
#include "platform/objc/Number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace objc {

bool Number::boolValue() const {
  switch (kind_) {
    case Kind::Signed:
      return signed_ != 0;
    case Kind::Unsigned:
      return unsigned_ != 0;
    case Kind::Double:
      return double_ != 0;
  }
  return false;
}

std::int64_t Number::longLongValue() const {
  switch (kind_) {
    case Kind::Signed:
      return signed_;
    case Kind::Unsigned:
      // An unsigned value above INT64_MAX, such as 2^64-1, clamps to INT64_MAX instead of wrapping
      // to -1.
      return unsigned_ > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? std::numeric_limits<std::int64_t>::max()
                 : static_cast<std::int64_t>(unsigned_);
    case Kind::Double:
      // NaN has no integer value and gives 0.
      if (std::isnan(double_)) return 0;
      // 2^63 is exact in a double; anything at or above it does not fit.
      if (double_ >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
      // -2^63 itself fits, so only values below it clamp to the minimum.
      if (double_ < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(double_);
  }
  return 0;
}

std::uint64_t Number::unsignedLongLongValue() const {
  switch (kind_) {
    case Kind::Signed:
      // As C converts: two's complement wrap-around.
      return static_cast<std::uint64_t>(signed_);
    case Kind::Unsigned:
      return unsigned_;
    case Kind::Double:
      if (std::isnan(double_)) return 0;
      // A negative double goes through longLongValue and then wraps: -1.5 truncates to -1 and
      // becomes 2^64-1.
      if (double_ < 0) return static_cast<std::uint64_t>(longLongValue());
      // 2^64 is exact in a double; anything at or above it saturates to UINT64_MAX.
      if (double_ >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
      return static_cast<std::uint64_t>(double_);
  }
  return 0;
}

double Number::doubleValue() const {
  switch (kind_) {
    case Kind::Signed:
      return static_cast<double>(signed_);
    case Kind::Unsigned:
      return static_cast<double>(unsigned_);
    case Kind::Double:
      return double_;
  }
  return 0;
}

std::string Number::description() const {
  char buffer[64];
  std::to_chars_result result{};
  switch (kind_) {
    case Kind::Signed:
      result = std::to_chars(buffer, buffer + sizeof buffer, signed_);
      break;
    case Kind::Unsigned:
      result = std::to_chars(buffer, buffer + sizeof buffer, unsigned_);
      break;
    case Kind::Double:
      if (type_ == 'f') {
        // Printing as float gives the float's shortest form, so 0.1f prints "0.1" rather than
        // "0.10000000149011612".
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(double_));
      } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, double_);
      }
      break;
  }
  return std::string(buffer, result.ptr);
}

}  // namespace objc
