/*
 * Builds crop presets. The constructor keeps the width, height and auto flag as given and uses "x"
 * only when no delimiter is passed. Both factories return a shared instance; the shorter one
 * passes no delimiter.
 */
#include "editor/photo/MZExtraAspectRatio.h"

#include <utility>

MZExtraAspectRatio::MZExtraAspectRatio(std::int32_t width, std::int32_t height,
                                       std::optional<std::string> delimiter, bool autoAspectRatio)
    : width_(width),
      height_(height),
      delimiter_(delimiter ? std::move(*delimiter) : std::string("x")),
      autoAspectRatio_(autoAspectRatio) {}

std::shared_ptr<MZExtraAspectRatio> MZExtraAspectRatio::extraAspectRatioWithWidth(
    std::int32_t width, std::int32_t height, bool autoAspectRatio) {
  return extraAspectRatioWithWidth(width, height, std::nullopt, autoAspectRatio);
}

std::shared_ptr<MZExtraAspectRatio> MZExtraAspectRatio::extraAspectRatioWithWidth(
    std::int32_t width, std::int32_t height, std::optional<std::string> delimiter,
    bool autoAspectRatio) {
  return std::make_shared<MZExtraAspectRatio>(width, height, std::move(delimiter), autoAspectRatio);
}
