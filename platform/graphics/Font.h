#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {
struct Error;
}

namespace ui {

// The device's weight scale.
struct FontWeight {
  static constexpr double UltraLight = -0.8;
  static constexpr double Thin = -0.6;
  static constexpr double Light = -0.4;
  static constexpr double Regular = 0;
  static constexpr double Medium = 0.23;
  static constexpr double Semibold = 0.3;
  static constexpr double Bold = 0.4;
  static constexpr double Heavy = 0.56;
  static constexpr double Black = 0.62;
};

// A font: a family found through fontconfig, a size in points, a weight and a slant. The system
// font is DejaVu Sans, so that measurements are the same on every machine. Plain value; any
// thread.
class Font {
 public:
  static constexpr const char* kSystemFamily = "DejaVu Sans";

  static Font systemFontOfSize(double size, double weight = FontWeight::Regular);
  static Font boldSystemFontOfSize(double size);
  static Font italicSystemFontOfSize(double size);
  // A family name ("DejaVu Serif") or a PostScript name ("DejaVuSans-Bold"), any letter case;
  // nullopt when no installed or registered font has it.
  static std::optional<Font> fontWithName(std::string_view name, double size);

  // Families of all installed and registered fonts, sorted.
  static std::vector<std::string> familyNames();
  // Makes a font file usable by name for the rest of the process (until a reset) and answers
  // its family name; nullopt, with the error, for a file that holds no font.
  static std::optional<std::string> registerFontFile(const std::filesystem::path& path,
                                                     ns::Error* error = nullptr);

  Font fontWithSize(double size) const;
  // The same face, slanted or upright.
  Font fontWithItalic(bool italic) const { return Font(family_, size_, weight_, italic); }

  const std::string& familyName() const { return family_; }
  // The PostScript name of the face fontconfig picks for this family, weight and slant.
  std::string fontName() const;
  double pointSize() const { return size_; }
  double weight() const { return weight_; }
  bool isItalic() const { return italic_; }

  double ascender() const;   // above the baseline, positive
  double descender() const;  // below the baseline, negative as on the device
  double lineHeight() const;
  double leading() const;

  bool operator==(const Font& other) const = default;

 private:
  Font(std::string family, double size, double weight, bool italic)
      : family_(std::move(family)), size_(size), weight_(weight), italic_(italic) {}

  std::string family_;
  double size_ = 12;
  double weight_ = FontWeight::Regular;
  bool italic_ = false;
};

}  // namespace ui
