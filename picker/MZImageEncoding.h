#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ns {
struct Error;
}
namespace ui {
class Image;
}

// Encodings of the photo editor's results: animated GIF data with one delay for every frame or
// a delay per frame, and single-image data of a type. Stateless; any thread.

namespace omvi::picker {

using ImageData = std::vector<std::uint8_t>;

}  // namespace omvi::picker

// The GIF encoder's error domain; its errors have code -1.
inline constexpr const char* kMZAnimatedGIFErrorDomain = "com.omvi.animatedgif";

// MZAnimatedGIFRepresentationWithDuration with duration 0 and loop count 0.
std::optional<omvi::picker::ImageData> MZAnimatedGIFRepresentation(
    const std::shared_ptr<ui::Image>& image);
// Each frame shows duration / frames seconds; a duration of 0 or less takes the image's own.
// Nothing, and the error untouched, for an image without frames. `loopCount` 0 loops forever.
std::optional<omvi::picker::ImageData> MZAnimatedGIFRepresentationWithDuration(
    const std::shared_ptr<ui::Image>& image, double duration, unsigned loopCount,
    ns::Error* error = nullptr);
// Frame i shows durations[i] seconds; the counts must agree.
std::optional<omvi::picker::ImageData> MZAnimatedGIFRepresentationWithDurations(
    const std::shared_ptr<ui::Image>& image, const std::vector<double>& durations,
    unsigned loopCount, ns::Error* error = nullptr);
// One image of the type ("public.jpeg", "public.png", ...) at the writer's default quality;
// nothing, and no error, for no image.
std::optional<omvi::picker::ImageData> MZImageRepresentationOfType(
    const std::shared_ptr<ui::Image>& image, std::string_view type, ns::Error* error = nullptr);
std::optional<omvi::picker::ImageData> MZImageJPEGRepresentation(
    const std::shared_ptr<ui::Image>& image);
