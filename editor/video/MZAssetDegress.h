#pragma once

#include <memory>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/Size.h"

namespace av {
class Asset;
}
namespace ns {
struct Error;
}

// Orientation helpers of `AVAsset(MZAssetDegress)`: the rotation of an asset's first video
// track, its display size and its first frame. Any thread.
namespace MZAssetDegress {

// 90, 180 or 270 for the quarter-turn display transforms, else 0 (also without video).
int mz_degressFromVideo(const av::Asset& asset);
// The natural size under the display transform; zero (after a log line) without video.
cg::Size videoNaturalSize(const av::Asset& asset);
// The frame one tick after zero, upright, within `size` pixels, redrawn into an sRGB bitmap;
// nullptr (after a log line) with the generator's error.
cg::ImageRef mz_firstImageWithSize(const std::shared_ptr<av::Asset>& asset, cg::Size size,
                                   ns::Error* error);
// Within the main screen's size in pixels.
cg::ImageRef mz_firstImage(const std::shared_ptr<av::Asset>& asset, ns::Error* error);

}  // namespace MZAssetDegress
