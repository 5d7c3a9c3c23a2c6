#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ui {
class Image;
}

// Shrinking large photos before they are stored: the gallery's exports without the full-size
// choice and the camera's photos unless originals only were asked for. Pure functions; any thread.
namespace omvi::picker::ImageExport {

// The image itself when a side is below 1080 points; else redrawn upright so that its shorter
// side is exactly 1080 pixels, aspect kept.
std::shared_ptr<ui::Image> imageWithOriginalImage(const std::shared_ptr<ui::Image>& image);
// The image drawn upright into exactly width x height pixels (scale 1).
std::shared_ptr<ui::Image> imageCompressWithImage(const std::shared_ptr<ui::Image>& image,
                                                  double targetHeight, double targetWidth);
// imageWithOriginalImage, through JPEG at `quality` (0-1) and decoded again, so it carries the
// loss.
std::shared_ptr<ui::Image> imageWithOriginalImage(const std::shared_ptr<ui::Image>& image,
                                                  double quality);
std::optional<std::vector<std::uint8_t>> dataWithOriginalImage(
    const std::shared_ptr<ui::Image>& image, double quality);
std::optional<std::vector<std::uint8_t>> dataWithOriginalImage(
    const std::shared_ptr<ui::Image>& image);
// dataWithOriginalImage of the picture encoded in `data` (its EXIF orientation honoured), decoded
// no larger than the result needs, so photos beyond the decode limits are shrunk too; one whose
// size stays is decoded whole where the limits allow, else at the largest size they allow.
std::optional<std::vector<std::uint8_t>> dataWithOriginalImageData(
    std::span<const std::uint8_t> data, double quality);

}  // namespace omvi::picker::ImageExport
