#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

class Image;

// A colour as the device keeps it: components in a grey (white, alpha) or an RGB space. Colours of
// different spaces are not equal even when they look the same (a grey white is not an RGB white),
// as the device's colour comparison says. Plain value; a missing colour is an empty optional.
//
// A dynamic colour has a light and a dark appearance. It is kept as is by views and layers and
// resolved where it is used: its components are those of the appearance current on the calling
// thread, which drawing sets from the traits of the view being drawn (light elsewhere). It holds
// a small handle to its pair, so copies stay cheap.
class Color {
 public:
  enum class Space : std::uint8_t { Gray, RGB };
  enum class Appearance : std::uint8_t { Light, Dark };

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

  // `light` in the light appearance, `dark` in the dark one (dynamic parts resolved first). The
  // same pair gives equal colours.
  static Color dynamicColor(const Color& light, const Color& dark);
  bool isDynamic() const { return dynamic_ != 0; }
  // The plain colour of one appearance (a plain colour answers itself).
  Color resolvedColor(Appearance appearance) const {
    return dynamic_ ? variant(appearance) : *this;
  }

  // The appearance dynamic colours take on this thread.
  static Appearance currentAppearance();
  // Sets the current appearance for its lifetime, then puts the one before back.
  class AppearanceScope {
   public:
    explicit AppearanceScope(Appearance appearance);
    ~AppearanceScope();
    AppearanceScope(const AppearanceScope&) = delete;
    AppearanceScope& operator=(const AppearanceScope&) = delete;

   private:
    Appearance previous_;
  };

  // Components of the current appearance.
  Space space() const { return current().space_; }
  double red() const { return current().c_[0]; }
  double green() const {
    const Color& c = current();
    return c.space_ == Space::Gray ? c.c_[0] : c.c_[1];
  }
  double blue() const {
    const Color& c = current();
    return c.space_ == Space::Gray ? c.c_[0] : c.c_[2];
  }
  double alpha() const { return current().c_[3]; }
  // The grey level of a grey colour (an RGB colour answers its red component).
  double white() const { return current().c_[0]; }
  // The tiled image of a pattern colour, else nullptr.
  const std::shared_ptr<const Image>& patternImage() const { return current().pattern_; }

  // A dynamic colour gives a dynamic colour with both appearances at that alpha.
  Color colorWithAlphaComponent(double alpha) const;

  // "#RRGGBB", or "#RRGGBBAA" when the colour is not opaque; upper-case digits.
  std::string hexString() const;

  bool operator==(const Color& other) const = default;

 private:
  const Color& current() const { return dynamic_ ? variant(currentAppearance()) : *this; }
  const Color& variant(Appearance appearance) const;

  Space space_ = Space::Gray;
  // 0 for a plain colour; else 1 + the index of its pair in the process's table. The light
  // colour's space and components are kept here too.
  std::uint32_t dynamic_ = 0;
  double c_[4] = {0, 0, 0, 0};  // grey: white, -, -, alpha; RGB: red, green, blue, alpha
  std::shared_ptr<const Image> pattern_;
};

}  // namespace ui
