/*
 * Parses CSS colour text into a ui::Color and prints a colour back as CSS. colorWithCSS trims and
 * lowercases the text once, then tries in turn a '#' hex form, an rgba( or rgb( call whose inside
 * numbers() splits, the word "transparent" and the kNames table. The first form whose shape fits
 * decides: one that fits in shape but not in content gives nothing rather than trying the next.
 */
#include "runtime/core/UIColorCSS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/foundation/Strings.h"

namespace UIColorCSS {
namespace {

struct Named {
  const char* name;
  unsigned rgb;
};

constexpr Named kNames[] = {
    {"black", 0x000000},   {"white", 0xFFFFFF},  {"red", 0xFF0000},    {"green", 0x008000},
    {"blue", 0x0000FF},    {"yellow", 0xFFFF00}, {"gray", 0x808080},   {"grey", 0x808080},
    {"orange", 0xFFA500},  {"purple", 0x800080}, {"silver", 0xC0C0C0}, {"maroon", 0x800000},
    {"lime", 0x00FF00},    {"navy", 0x000080},   {"teal", 0x008080},   {"aqua", 0x00FFFF},
    {"fuchsia", 0xFF00FF}, {"olive", 0x808000},
};

// Lowercase hex only, since colorWithCSS lowercases the text before it gets here.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<ui::Color> fromHex(std::string_view hex) {
  std::vector<int> digits;
  for (char c : hex) {
    int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    digits.push_back(d);
  }
  // Two digits make one channel: "80" is 8·16 + 0 = 128, giving 128/255 ≈ 0.502.
  auto pair = [&](std::size_t i) { return (digits[i] * 16 + digits[i + 1]) / 255.0; };
  switch (digits.size()) {
    case 3:
      // Each short digit is scaled by 17: "a" (10) becomes 170, so "#aaa" means "#aaaaaa".
      return ui::Color::colorWithRed(digits[0] * 17 / 255.0, digits[1] * 17 / 255.0,
                                     digits[2] * 17 / 255.0, 1);
    case 6:
      return ui::Color::colorWithRed(pair(0), pair(2), pair(4), 1);
    case 8:
      return ui::Color::colorWithRed(pair(0), pair(2), pair(4), pair(6));
    // Any other digit count, including none after '#', gives nothing.
    default:
      return std::nullopt;
  }
}

std::optional<std::vector<double>> numbers(std::string_view inside) {
  // Read as a C string below: a NUL would hide what follows it.
  if (inside.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<double> out;
  std::string text(inside);
  const char* p = text.c_str();
  // Spaces and commas before a number are skipped, so "1,,2" reads as two numbers; after a number
  // only spaces may come before a comma or the end, so "1 2" is rejected.
  while (*p) {
    while (*p == ' ' || *p == ',') ++p;
    if (!*p) break;
    char* end = nullptr;
    // strtod reads as much of a number as it can at p; when it reads nothing, the text is not a
    // number.
    double value = std::strtod(p, &end);
    if (end == p) return std::nullopt;
    out.push_back(value);
    p = end;
    while (*p == ' ') ++p;
    if (*p && *p != ',') return std::nullopt;
  }
  // Empty input gives an empty list, which the caller rejects by count.
  return out;
}

}  // namespace

std::optional<ui::Color> colorWithCSS(std::string_view css) {
  const std::string text = ns::str::lowercased(ns::str::trimmingWhitespaceAndNewlines(css));
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') return fromHex(std::string_view(text).substr(1));
  for (const char* function : {"rgba(", "rgb("}) {
    const std::string_view prefix(function);
    // The text must both start with the call name and end in ')'; the numbers are what lies
    // between.
    if (text.rfind(prefix, 0) != 0 || text.back() != ')') continue;
    auto values =
        numbers(std::string_view(text).substr(prefix.size(), text.size() - prefix.size() - 1));
    // Either call name takes three or four numbers.
    if (!values || (values->size() != 3 && values->size() != 4)) return std::nullopt;
    // Channels clamp to 0–255 and alpha to 0–1: "rgba(300, 128, 0, 2)" gives red 1, green ≈ 0.502,
    // blue 0 and alpha 1.
    auto channel = [](double v) { return std::clamp(v, 0.0, 255.0) / 255.0; };
    const double alpha = values->size() == 4 ? std::clamp((*values)[3], 0.0, 1.0) : 1.0;
    return ui::Color::colorWithRed(channel((*values)[0]), channel((*values)[1]),
                                   channel((*values)[2]), alpha);
  }
  if (text == "transparent") return ui::Color::clearColor();
  for (const auto& named : kNames) {
    if (text == named.name) {
      // The packed value splits into bytes: 0xFFA500 gives 255, 165 and 0.
      return ui::Color::colorWithRed(((named.rgb >> 16) & 255) / 255.0,
                                     ((named.rgb >> 8) & 255) / 255.0, (named.rgb & 255) / 255.0,
                                     1);
    }
  }
  return std::nullopt;
}

std::string CSSColor(const ui::Color& color) {
  // Each channel clamps to 0–1 and rounds to the nearest byte: 0.5 gives 127.5, which rounds to
  // 128.
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  char buffer[64];
  // Colours with alpha 1 or more print as six hex digits; others print their alpha with %g, as in
  // "rgba(255,0,0,0.5)".
  if (color.alpha() >= 1) {
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", byte(color.red()), byte(color.green()),
                  byte(color.blue()));
  } else {
    std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%g)", byte(color.red()),
                  byte(color.green()), byte(color.blue()), color.alpha());
  }
  return buffer;
}

}  // namespace UIColorCSS
