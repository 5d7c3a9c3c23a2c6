#pragma once

#include <string>

namespace ui {
class Image;
enum class ImageOrientation;
}  // namespace ui

// The runtime's image category naming an image's orientation for pages. Any thread.
namespace omvi::kit::ImageOrientation {

// "up", "down", "left", "right", and the same with "-mirrored" for the mirrored orientations.
std::string imageOrientationToString(const ui::Image& image);
std::string imageOrientationToString(ui::ImageOrientation orientation);

}  // namespace omvi::kit::ImageOrientation
