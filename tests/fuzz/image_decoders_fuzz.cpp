// libFuzzer target over every image decoder: whatever the bytes, reading properties, decoding
// each frame and making an upright thumbnail must end in an image or a clean error, never a crash
// or a sanitizer report. Lower pixel ceilings keep each run fast; they are part of what is tested.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/foundation/Error.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = [] {
    cg::DecodeLimits::setMaxPixelCount(4'000'000);
    cg::DecodeLimits::setMaxAnimationPixelCount(16'000'000);
    return true;
  }();
  (void)limited;
  ns::Error error;
  auto source = cg::ImageSource::createWithData(std::span<const std::uint8_t>(data, size), &error);
  if (!source) return 0;
  std::size_t count = std::min<std::size_t>(source->count(), 16);
  for (std::size_t i = 0; i < count; ++i) {
    cg::ImageProperties properties = source->propertiesAtIndex(i);
    (void)properties;
    if (auto image = source->createImageAtIndex(i, &error)) {
      volatile auto corner = image->pixelAt(image->width() - 1, image->height() - 1).a;
      (void)corner;
    }
  }
  cg::ImageRef thumbnail = source->createThumbnailAtIndex(0, {64, true}, &error);
  (void)thumbnail;
  return 0;
}
