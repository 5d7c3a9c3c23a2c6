/*
 * Turns a length written by a page into a number. JSON numbers are used as they are. A string is
 * trimmed, loses one trailing "%" or "px" (in any case), is trimmed again, and must then be a
 * plain decimal. A percentage is scaled by the reference, and every failure gives kUnparsed.
 */
#include "runtime/core/PTParse.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/foundation/Json.h"

namespace {

constexpr double kUnparsed = -1;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The trim runs again after the unit is removed, so " 12 px " reads as 12.
std::string_view parseTrimmed(std::string_view text) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A plain decimal: optional sign, digits with at most one point, at least one digit. Exponents,
// "inf" and "nan" are not lengths.
bool parseDecimal(std::string_view text, double& out) {
  // The sign is taken off by hand because std::from_chars does not accept a leading '+'. The sign
  // is applied again after parsing.
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  bool digit = false;
  bool point = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Rejects a lone "." or "-", which passes the character check without any digit.
  if (!digit) return false;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
  out = negative ? -value : value;
  return true;
}

}  // namespace

double PT_Parse_GetMeasurement(const Json& value, double reference) {
  if (value.is_number()) {
    double number = value.get<double>();
    return std::isfinite(number) ? number : kUnparsed;
  }
  if (!value.is_string()) return kUnparsed;
  std::string_view text = parseTrimmed(value.get_ref<const std::string&>());
  bool percent = false;
  if (!text.empty() && text.back() == '%') {
    percent = true;
    text.remove_suffix(1);
  } else if (text.size() >= 2 && equalsIgnoringCase(text.substr(text.size() - 2), "px")) {
    text.remove_suffix(2);
  }
  double number = 0;
  if (!parseDecimal(parseTrimmed(text), number)) return kUnparsed;
  // "50%" with reference 320 gives 160; "50px" and "50" both give 50.
  return percent ? reference * number / 100 : number;
}
