#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace cg {
class ImageSource;
}
namespace ui {
class Image;
}

// GIF data decoded into an animated image for the picker's preview, with a cap on the frames
// kept (the picker config's `gifPreviewMaxImagesCount`): long GIFs keep every step-th frame and
// play faster. Any thread.
namespace omvi::picker::AnimatedGIF {

// Nothing for nil data or data that is no image; a still image for one frame.
std::shared_ptr<ui::Image> sd_kv_animatedGIFWithData(
    std::optional<std::span<const std::uint8_t>> data);
// The frame's delay in seconds: unclamped, else clamped, else 0.1; below 0.011 gives 0.1.
float sd_frameDurationAtIndex(std::size_t index, const cg::ImageSource& source);

}  // namespace omvi::picker::AnimatedGIF
