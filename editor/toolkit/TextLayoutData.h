#pragma once

#include <optional>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Rect.h"
#include "platform/graphics/Size.h"

// Keys of the text-background attributes, as stored in archives.
inline constexpr const char* MZCGContextDrawTextBackgroundTypeName =
    "MZCGContextDrawTextBackgroundTypeName";
inline constexpr const char* MZCGContextDrawTextBackgroundRadiusName =
    "MZCGContextDrawTextBackgroundRadiusName";
inline constexpr const char* MZCGContextDrawTextBackgroundColorName =
    "MZCGContextDrawTextBackgroundColorName";
inline constexpr const char* MZCGContextDrawTextBackgroundLineUsedRectsName =
    "MZCGContextDrawTextBackgroundLineUsedRectsName";
inline constexpr const char* MZCGContextDrawTextBackgroundTextContainerSizeName =
    "MZCGContextDrawTextBackgroundTextContainerSizeName";

namespace omvi::editor {

// The text-background attributes: every entry may be absent.
struct TextLayoutData {
  std::optional<long> type;
  std::optional<double> radius;  // corner factor: radius = factor x line height
  std::optional<ui::Color> color;
  std::optional<std::vector<cg::Rect>> lineUsedRects;  // top to bottom, container coordinates
  std::optional<cg::Size> textContainerSize;

  // The archived dictionary; values of the wrong type read back as absent.
  Json archive() const;
  static TextLayoutData fromArchive(const Json& dictionary);
  bool operator==(const TextLayoutData& other) const = default;
};

}  // namespace omvi::editor
