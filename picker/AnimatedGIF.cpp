/*
 * Decodes GIF bytes into a preview animation. A source with one frame, or one that cannot be read,
 * becomes a plain image. Otherwise frames are sampled at a fixed step, and their delays from
 * sd_frameDurationAtIndex, scaled by a factor, are summed into the total duration.
 */
#include "picker/AnimatedGIF.h"

#include <algorithm>
#include <vector>

#include "picker/QNKVImagePickerConfig.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"

namespace omvi::picker::AnimatedGIF {

std::shared_ptr<ui::Image> sd_kv_animatedGIFWithData(
    std::optional<std::span<const std::uint8_t>> data) {
  if (!data) return nullptr;
  auto source = cg::ImageSource::createWithData(*data);
  std::size_t count = source ? source->count() : 0;
  // A count of 0 also lands here, so unreadable data goes to the plain image decoder, which may
  // itself give nullptr.
  if (count <= 1) return ui::Image::imageWithData(*data);

  std::size_t cap = static_cast<std::size_t>(
      std::max<long>(0, QNKVImagePickerConfig::sharedInstance()->gifPreviewMaxImagesCount()));
  // A configured count of zero or below means 200.
  if (cap == 0) cap = 200;
  // Rounded division. With cap 200, 500 frames give (500+100)/200 = 3 and 250 frames give 1, so up
  // to about 1.5×cap frames can be kept. The guard covers counts under cap/2, where the division
  // would give 0.
  std::size_t step = count + cap / 2 < cap ? 1 : (count + cap / 2) / cap;
  // Each kept frame stands for `step` frames, but its delay is multiplied by at most 3. A step
  // above 3 therefore plays faster than the source.
  double factor = static_cast<double>(std::min<std::size_t>(step, 3));

  std::vector<std::shared_ptr<ui::Image>> frames;
  double duration = 0;
  for (std::size_t index = 0; index < count; index += step) {
    auto frame = source->createImageAtIndex(index);
    if (!frame) continue;
    duration += sd_frameDurationAtIndex(index, *source) * factor;
    frames.push_back(ui::Image::imageWithCGImage(frame, ui::mainScreenScale()));
  }
  // Every decoded frame adds a positive delay, so 0 here means no frame decoded at all.
  if (duration == 0) duration = static_cast<double>(count) * 0.1;
  return ui::Image::animatedImageWithImages(frames, duration);
}

float sd_frameDurationAtIndex(std::size_t index, const cg::ImageSource& source) {
  cg::ImageProperties properties = source.propertiesAtIndex(index);
  double delay = 0.1;
  if (properties.unclampedDelayTime) {
    delay = *properties.unclampedDelayTime;
  } else if (properties.delayTime) {
    delay = *properties.delayTime;
  }
  float seconds = static_cast<float>(delay);
  // A delay under 0.011 s, including zero, becomes 0.1 s, the same value a frame with no delay
  // gets.
  return seconds < 0.011f ? 0.1f : seconds;
}

}  // namespace omvi::picker::AnimatedGIF
