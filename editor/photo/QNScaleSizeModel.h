#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editor/photo/MZExtraAspectRatio.h"

// The preset of crop-to-size mode: the requested width and height reduced to their smallest ratio.
class QNScaleSizeModel final : public MZExtraAspectRatioProtocol {
 public:
  // Width and height divided by their greatest common divisor; both arguments are given width
  // first. When the smaller of the two is below 1 the value comes back unchanged.
  static std::int32_t aspectWidth(std::int32_t width, std::int32_t height);
  static std::int32_t aspectHeight(std::int32_t width, std::int32_t height);

  std::int32_t qn_aspectWidth = 0;
  std::int32_t qn_aspectHeight = 0;
  std::optional<std::string> qn_aspectDelimiter;
  bool qn_autoAspectRatio = false;

  std::int32_t mz_aspectWidth() const override { return qn_aspectWidth; }
  std::int32_t mz_aspectHeight() const override { return qn_aspectHeight; }
  std::optional<std::string> mz_aspectDelimiter() const override { return qn_aspectDelimiter; }
  bool autoAspectRatio() const override { return qn_autoAspectRatio; }
};
