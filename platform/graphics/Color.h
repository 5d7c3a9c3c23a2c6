#pragma once

#include <memory>
#include <optional>
#include <string_view>

namespace ui {

class Image;

// A colour as the device keeps it: components in a grey (white, alpha) or an RGB space. Colours of
// different spaces are not equal even when they look the same (a grey white is not an RGB white),
// as the device's colour comparison says. Plain value; a missing colour is an empty optional.
class Color {
 public:
  enum class Space { Gray, RGB };

  Color() = default;  // black, alpha 0 in the grey space: the clear colour

  // A colour that paints the image tiled, repeated from the origin of the space it is drawn in;
  // each tile is laid down as the device draws images into a rectangle (see
  // cg::Context::drawImage), so in a top-down space it shows upside down. Opaque.
  static Color colorWithPatternImage(std::shared_ptr<const Image> image);

  static Color colorWithRed(double red, double green, double blue, double alpha);
  static Color colorWithWhite(double white, double alpha);
  // "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA" (the "#" optional, any letter case).
  static std::optional<Color> colorWithHexString(std::string_view text);

  static Color blackColor() { return colorWithWhite(0, 1); }
  static Color darkGrayColor() { return colorWithWhite(1.0 / 3, 1); }
  static Color lightGrayColor() { return colorWithWhite(2.0 / 3, 1); }
  static Color whiteColor() { return colorWithWhite(1, 1); }
  static Color grayColor() { return colorWithWhite(0.5, 1); }
  static Color clearColor() { return colorWithWhite(0, 0); }
  static Color redColor() { return colorWithRed(1, 0, 0, 1); }
  static Color greenColor() { return colorWithRed(0, 1, 0, 1); }
  static Color blueColor() { return colorWithRed(0, 0, 1, 1); }
  static Color cyanColor() { return colorWithRed(0, 1, 1, 1); }
  static Color yellowColor() { return colorWithRed(1, 1, 0, 1); }
  static Color magentaColor() { return colorWithRed(1, 0, 1, 1); }
  static Color orangeColor() { return colorWithRed(1, 0.5, 0, 1); }
  static Color purpleColor() { return colorWithRed(0.5, 0, 0.5, 1); }
  static Color brownColor() { return colorWithRed(0.6, 0.4, 0.2, 1); }

  Space space() const { return space_; }
  double red() const { return c_[0]; }
  double green() const { return space_ == Space::Gray ? c_[0] : c_[1]; }
  double blue() const { return space_ == Space::Gray ? c_[0] : c_[2]; }
  double alpha() const { return c_[3]; }
  // The grey level of a grey colour (an RGB colour answers its red component).
  double white() const { return c_[0]; }
  // The tiled image of a pattern colour, else nullptr.
  const std::shared_ptr<const Image>& patternImage() const { return pattern_; }

  Color colorWithAlphaComponent(double alpha) const;

  // "#RRGGBB", or "#RRGGBBAA" when the colour is not opaque; upper-case digits.
  std::string hexString() const;

  bool operator==(const Color& other) const = default;

 private:
  Space space_ = Space::Gray;
  double c_[4] = {0, 0, 0, 0};  // grey: white, -, -, alpha; RGB: red, green, blue, alpha
  std::shared_ptr<const Image> pattern_;
};

}  // namespace ui
