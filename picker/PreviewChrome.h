#pragma once

// What the picker's pages share: colours given in 0–255 components, the bars' colours, the
// standalone done button's colour, and the photo-library asset behind a model.

#include <memory>

#include "picker/QNKVAssetModel.h"
#include "platform/graphics/Color.h"
#include "platform/photos/Asset.h"

namespace omvi::picker {

inline ui::Color rgbColor(int r, int g, int b) {
  return ui::Color::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1);
}

inline ui::Color previewBarColor(double alpha) {
  return ui::Color::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, alpha);
}

// The GIF preview's and the video player's bars, which let the picture show through.
inline ui::Color translucentBarColor() { return previewBarColor(0.7); }

inline ui::Color standaloneDoneColor() {
  return ui::Color::colorWithRed(83 / 255.0, 179 / 255.0, 17 / 255.0, 1);
}

// Null for a model without one (a camera shot not saved yet).
inline std::shared_ptr<ph::Asset> photoAssetOf(const std::shared_ptr<QNKVAssetModel>& model) {
  return model ? std::dynamic_pointer_cast<ph::Asset>(model->asset) : nullptr;
}

}  // namespace omvi::picker
