/*
 * Implements the Argument readers. The strict readers accept only a JSON value of the wanted kind
 * and a finite number. The device-style readers convert booleans, numbers and texts the way
 * leadingNumber, leadingInteger and truthOfText scan a text from its start. The scanners stop at
 * the first character that does not fit and never fail, so an unreadable text reads as 0 or false.
 */
#include "runtime/core/Argument.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

std::optional<std::string> omvi::core::Argument::text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<double> omvi::core::Argument::number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double n = value.get<double>();
  // NaN and infinities are refused here, so every reader built on this one sees only finite
  // values.
  if (!std::isfinite(n)) return std::nullopt;
  return n;
}

std::optional<double> omvi::core::Argument::number(const Json& value, double min, double max) {
  auto n = number(value);
  if (!n) return std::nullopt;
  // Clamping comes after the finiteness check: 1e300 with [0, 10] gives 10, while a non-number
  // still gives nothing.
  return std::clamp(*n, min, max);
}

Json omvi::core::Argument::object(const Json& value) { return value.is_object() ? value : Json(); }

Json omvi::core::Argument::array(const Json& value) { return value.is_array() ? value : Json(); }

Json omvi::core::Argument::member(const Json& dictionary, const std::string& key) {
  if (!dictionary.is_object()) return Json();
  auto it = dictionary.find(key);
  return it == dictionary.end() ? Json() : *it;
}

const Json& omvi::core::Argument::element(const Json& array, std::size_t index) {
  // The static null lets a missing element be returned by reference, just like a present one.
  static const Json kNull;
  if (!array.is_array() || index >= array.size()) return kNull;
  return array[index];
}

std::optional<std::string> omvi::core::Argument::textAt(const Json& array, std::size_t index) {
  return text(element(array, index));
}

namespace {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool omvi::core::Argument::truthOfText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  // Blanks, signs and zeros alone, or nothing at all, are false: both "" and "  -000" read false.
  if (i == text.size()) return false;
  const char c = text[i];
  // Only the first significant character counts. "true", "Yes" and "007" are true; "no" is false,
  // and so is "0.5", because the '.' follows the zeros.
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

double omvi::core::Argument::leadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < text.size() && isDigit(text[i])) ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, digits = true;
  }
  // A sign or a point with no digit, such as "-" or ".", reads 0. "5." and ".5" have digits and
  // read 5 and 0.5.
  if (!digits) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    // An exponent counts only when a digit follows its optional sign. In "2e" or "2e+px" the 'e'
    // is left out and the value is 2.
    if (e < text.size() && isDigit(text[e])) {
      while (e < text.size() && isDigit(text[e])) ++e;
      i = e;
    }
  }
  // strtod reads only the scanned span. The span is copied into a string first, since a
  // string_view need not end in a null.
  const double value = std::strtod(std::string(text.substr(start, i - start)).c_str(), nullptr);
  // A span that overflows, such as "1e999", gives infinity, which reads as 0.
  return std::isfinite(value) ? value : 0;
}

std::int64_t omvi::core::Argument::leadingInteger(std::string_view text) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    const int digit = text[i] - '0';
    // Saturates: once another digit would pass kMax, the value stays kMax. A long run of digits
    // therefore reads kMax, or -kMax when negative, never the type's minimum.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return negative ? -value : value;
}

std::optional<bool> omvi::core::Argument::deviceBool(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_string()) return truthOfText(value.get_ref<const std::string&>());
  auto n = number(value);
  if (!n) return std::nullopt;
  // Any finite non-zero number is true, so 0.1 is true.
  return *n != 0;
}

std::optional<double> omvi::core::Argument::numberOrText(const Json& value) {
  if (value.is_string()) return leadingNumber(value.get_ref<const std::string&>());
  return number(value);
}

std::optional<double> omvi::core::Argument::deviceNumber(const Json& value) {
  // Unlike numberOrText, a boolean reads as 1 or 0 here instead of giving nothing.
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_string()) return leadingNumber(value.get_ref<const std::string&>());
  return number(value);
}
