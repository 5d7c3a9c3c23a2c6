// libFuzzer target over filter-archive decoding: whatever the bytes, reading them as a filter
// must end in a filter or a clean error, never a crash or a sanitizer report; a filter read back
// must process an image.
#include <cstddef>
#include <cstdint>
#include <span>

#include "editor/toolkit/MZFilter.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/CGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const cg::ImageRef pixels = [] {
    std::uint32_t px[4] = {0xFF102030u, 0x80402010u, 0, 0xFFFFFFFFu};
    return cg::Image::createWithPixels(2, 2, reinterpret_cast<const std::uint8_t*>(px), 8);
  }();
  ns::Error error;
  auto filter = MZFilter::filterWithData(std::span<const std::uint8_t>(data, size), &error);
  if (!filter) return 0;
  auto out = filter->imageByProcessingImage(ci::Image::imageWithCGImage(pixels));
  if (out && out->extent().width() * out->extent().height() < 1e6) out->renderRect(out->extent());
  return 0;
}
