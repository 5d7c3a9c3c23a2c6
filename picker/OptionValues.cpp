/*
 * Converts JSON page values to bool, double or int the way the device's values convert. Strings
 * are read by hand: leadingNumber scans an optional sign, digits, a fraction and an exponent, then
 * parses only that slice. intValue clamps integers directly and routes every other kind through
 * floatValue before truncating.
 */
#include "picker/OptionValues.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/foundation/Json.h"

namespace picker::option_values {

namespace {

// The leading decimal number of a text after blanks, 0 when there is none (as the device does).
double leadingNumber(const std::string& text) {
  // Leading blanks are skipped, but the sign is kept in the slice given to strtod.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  }
  // Text with no digit on either side of the point, such as "", "-." or "px", reads as 0.
  if (!digits) return 0;
  // The exponent is taken only when a digit follows it: "5e" reads 5, and "5e+3" reads 5000.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) {
      while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) ++e;
      i = e;
    }
  }
  // Only the scanned slice is parsed, so "55.9px" becomes "55.9".
  double value = std::strtod(text.substr(start, i - start).c_str(), nullptr);
  // An overflowing text such as "1e999" gives infinity, which becomes 0.
  return std::isfinite(value) ? value : 0;
}

}  // namespace

std::optional<bool> boolValue(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  // Any nonzero number, 0.5 included, is true.
  if (value.is_number()) return value.get<double>() != 0;
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // A sign and leading zeros are skipped, so "", "  ", "-0" and "000" are false.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i == text.size()) return false;
  char c = text[i];
  // The first remaining character decides: "007" is true through '7', "YES" is true, "0.5" stops
  // at '.' and is false.
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::optional<double> floatValue(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return leadingNumber(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<int> intValue(const Json& value) {
  // Integer JSON values are clamped without passing through double.
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      auto number = value.get<unsigned long long>();
      return number > static_cast<unsigned long long>(std::numeric_limits<int>::max())
                 ? std::numeric_limits<int>::max()
                 : static_cast<int>(number);
    }
    long long number = value.get<long long>();
    if (number > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (number < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(number);
  }
  auto number = floatValue(value);
  if (!number) return std::nullopt;
  double truncated = std::trunc(*number);
  // A NaN number gives 0 rather than nothing.
  if (std::isnan(truncated)) return 0;
  // For example, 3e9 gives INT_MAX and -2.7 gives -2.
  if (truncated >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (truncated <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(truncated);
}

}  // namespace picker::option_values
