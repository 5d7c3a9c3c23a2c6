// What a page hands a bitmap as text: any bytes as Base64 or data-URL text, and any bytes as
// image data behind a data URL, through the content-type test, the Base64 reader and the image
// decoders. An answer is one of the bitmap's codes, an image comes only with code 0, and
// encoding what decoded must work.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Base64.h"
#include "platform/graphics/UIImage.h"
#include "plugins/nativeobj/BitmapCodec.h"

namespace {

void check(const bitmap_codec::Loaded& loaded) {
  if (loaded.code != 0 && loaded.code != 9 && loaded.code != 10) std::abort();
  if ((loaded.code == 0) != (loaded.image != nullptr)) std::abort();
  if (loaded.image && loaded.image->size().width * loaded.image->size().height <= 4096 &&
      !bitmap_codec::encode(*loaded.image, true, 0.5, std::nullopt)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  auto type = bitmap_codec::contentType(bytes);
  if (size == 0 && type) std::abort();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check(bitmap_codec::decodePageText(text));
  check(bitmap_codec::decodePageText("data:image/png;base64," + ns::Base64::encode(text)));
  return 0;
}
