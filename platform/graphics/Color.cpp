#include "platform/graphics/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace ui {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int toByte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

}  // namespace

Color Color::colorWithRed(double red, double green, double blue, double alpha) {
  Color c;
  c.space_ = Space::RGB;
  c.c_[0] = red;
  c.c_[1] = green;
  c.c_[2] = blue;
  c.c_[3] = alpha;
  return c;
}

Color Color::colorWithPatternImage(std::shared_ptr<const Image> image) {
  Color c = colorWithWhite(0, 1);
  c.pattern_ = std::move(image);
  return c;
}

Color Color::colorWithWhite(double white, double alpha) {
  Color c;
  c.c_[0] = white;
  c.c_[3] = alpha;
  return c;
}

std::optional<Color> Color::colorWithHexString(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  int digits[8];
  if (text.size() != 3 && text.size() != 4 && text.size() != 6 && text.size() != 8) {
    return std::nullopt;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    digits[i] = hexDigit(text[i]);
    if (digits[i] < 0) return std::nullopt;
  }
  double v[4] = {0, 0, 0, 1};
  bool shortForm = text.size() <= 4;
  size_t count = shortForm ? text.size() : text.size() / 2;
  for (size_t i = 0; i < count; ++i) {
    int byte = shortForm ? digits[i] * 17 : digits[2 * i] * 16 + digits[2 * i + 1];
    v[i] = byte / 255.0;
  }
  return colorWithRed(v[0], v[1], v[2], v[3]);
}

Color Color::colorWithAlphaComponent(double alpha) const {
  Color c = *this;
  c.c_[3] = alpha;
  return c;
}

std::string Color::hexString() const {
  char buf[16];
  if (toByte(alpha()) == 255) {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", toByte(red()), toByte(green()), toByte(blue()));
  } else {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", toByte(red()), toByte(green()),
                  toByte(blue()), toByte(alpha()));
  }
  return buf;
}

}  // namespace ui
