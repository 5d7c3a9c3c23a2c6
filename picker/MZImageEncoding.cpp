/*
 * Encodes a ui::Image into bytes through a platform image destination, either as an animated GIF
 * with a delay per frame or as one image of a named type. The public entry points check the image
 * and build the list of delays, then hand off to gif(). gif() creates the destination, sets the
 * loop count, adds every frame and finalizes through finalized(). Failures are written to the
 * caller's error only when an error pointer is given.
 */
#include "picker/MZImageEncoding.h"

#include <limits>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/UIImage.h"

namespace {

constexpr const char* kFinalizeFailed = "Could not finalize image destination";
constexpr const char* kCountsDiffer =
    "The number of images is not equal to the number of durations";

// Does nothing without an error pointer; otherwise the error gets code -1 in the GIF domain, with
// the text looked up in the main bundle's localized strings.
void setError(ns::Error* error, const char* text) {
  if (!error) return;
  std::string description = ns::Bundle::mainBundle()->localizedString(text);
  *error =
      ns::Error(kMZAnimatedGIFErrorDomain, -1, Json{{ns::kLocalizedDescriptionKey, description}});
}

// Returns the destination's bytes unchanged; when there are none, it also reports kFinalizeFailed.
std::optional<omvi::picker::ImageData> finalized(cg::ImageDestination& destination,
                                                 ns::Error* error) {
  auto data = destination.finalize();
  if (!data) setError(error, kFinalizeFailed);
  return data;
}

// Every frame with its own delay.
std::optional<omvi::picker::ImageData> gif(const std::vector<std::shared_ptr<ui::Image>>& frames,
                                           const std::vector<double>& delays, unsigned loopCount,
                                           ns::Error* error) {
  // The destination is told the frame count up front, before any frame is added.
  auto destination = cg::ImageDestination::create("com.compuserve.gif", frames.size());
  if (!destination) {
    // A destination that cannot be created is reported with the same finalize text.
    setError(error, kFinalizeFailed);
    return std::nullopt;
  }
  // giflib's loop field holds 16 bits; larger counts are as good as forever.
  destination->setLoopCount(
      loopCount > std::numeric_limits<std::uint16_t>::max() ? 0 : static_cast<int>(loopCount));
  // Both callers pass as many delays as frames, because delays[i] is indexed without a check.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    cg::ImageDestinationFrameProperties properties;
    properties.delayTime = delays[i];
    // A null frame is added as a null image rather than skipped.
    destination->addImage(frames[i] ? frames[i]->CGImage() : nullptr, properties);
  }
  return finalized(*destination, error);
}

}  // namespace

std::optional<omvi::picker::ImageData> MZAnimatedGIFRepresentation(
    const std::shared_ptr<ui::Image>& image) {
  // There is no error pointer here, so failures only show as nothing.
  return MZAnimatedGIFRepresentationWithDuration(image, 0, 0, nullptr);
}

std::optional<omvi::picker::ImageData> MZAnimatedGIFRepresentationWithDuration(
    const std::shared_ptr<ui::Image>& image, double duration, unsigned loopCount,
    ns::Error* error) {
  // An image without frames gives nothing and leaves the error untouched.
  if (!image || image->images().empty()) return std::nullopt;
  const auto& frames = image->images();
  // For example, duration 0, an image duration of 2 s and 4 frames give each frame 0.5 s.
  if (duration <= 0) duration = image->duration();
  std::vector<double> delays(frames.size(), duration / static_cast<double>(frames.size()));
  return gif(frames, delays, loopCount, error);
}

std::optional<omvi::picker::ImageData> MZAnimatedGIFRepresentationWithDurations(
    const std::shared_ptr<ui::Image>& image, const std::vector<double>& durations,
    unsigned loopCount, ns::Error* error) {
  if (!image || image->images().empty()) return std::nullopt;
  // A count mismatch is reported before any destination is made.
  if (image->images().size() != durations.size()) {
    setError(error, kCountsDiffer);
    return std::nullopt;
  }
  return gif(image->images(), durations, loopCount, error);
}

std::optional<omvi::picker::ImageData> MZImageRepresentationOfType(
    const std::shared_ptr<ui::Image>& image, std::string_view type, ns::Error* error) {
  // A null image gives nothing and reports no error.
  if (!image) return std::nullopt;
  auto destination = cg::ImageDestination::create(type, 1);
  if (!destination) {
    setError(error, kFinalizeFailed);
    return std::nullopt;
  }
  // A single image is added without frame properties.
  destination->addImage(image->CGImage());
  return finalized(*destination, error);
}

std::optional<omvi::picker::ImageData> MZImageJPEGRepresentation(
    const std::shared_ptr<ui::Image>& image) {
  return MZImageRepresentationOfType(image, "public.jpeg", nullptr);
}
