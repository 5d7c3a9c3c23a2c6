#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A crop preset beyond the crop grid's built-in ones: a width:height ratio and the text between
// the two numbers in its title.
class MZExtraAspectRatioProtocol {
 public:
  virtual ~MZExtraAspectRatioProtocol() = default;

  virtual std::int32_t mz_aspectWidth() const = 0;
  virtual std::int32_t mz_aspectHeight() const = 0;
  // Empty when the preset has none; the grid then writes "x".
  virtual std::optional<std::string> mz_aspectDelimiter() const = 0;
  // Lets the grid swap width and height when it works in the horizontal orientation.
  virtual bool autoAspectRatio() const = 0;
};

// A general-purpose preset; the delimiter is "x" when none is given.
class MZExtraAspectRatio final : public MZExtraAspectRatioProtocol {
 public:
  MZExtraAspectRatio(std::int32_t width, std::int32_t height, std::optional<std::string> delimiter,
                     bool autoAspectRatio);

  static std::shared_ptr<MZExtraAspectRatio> extraAspectRatioWithWidth(std::int32_t width,
                                                                       std::int32_t height,
                                                                       bool autoAspectRatio = true);
  static std::shared_ptr<MZExtraAspectRatio> extraAspectRatioWithWidth(
      std::int32_t width, std::int32_t height, std::optional<std::string> delimiter,
      bool autoAspectRatio);

  std::int32_t mz_aspectWidth() const override { return width_; }
  std::int32_t mz_aspectHeight() const override { return height_; }
  std::optional<std::string> mz_aspectDelimiter() const override { return delimiter_; }
  bool autoAspectRatio() const override { return autoAspectRatio_; }

 private:
  std::int32_t width_;
  std::int32_t height_;
  std::string delimiter_;
  bool autoAspectRatio_;
};
