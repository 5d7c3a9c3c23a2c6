// Arbitrary JSON (any nesting, any kinds under every key) through the gallery's and the camera's
// option parsers: they must never crash or overflow, whatever a page sends.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "picker/PGCameraOption.h"
#include "picker/PGGalleryOption.h"
#include "platform/foundation/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Json options = Json::parse(text, nullptr, false);
  if (options.is_discarded()) return 0;
  auto gallery = PGGalleryOption::optionWithJSON(options, cg::Rect{{0, 0}, {375, 667}});
  auto camera = PGCameraOption::optionWithJSON(options);
  // The same keys under the crop dictionary and the popover, whatever the top level held.
  Json nested = {{"crop", options},     {"popover", options}, {"sizeType", options},
                 {"selected", options}, {"maximum", options}, {"index", options}};
  PGGalleryOption::optionWithJSON(nested, cg::Rect{});
  PGCameraOption::optionWithJSON(nested);
  (void)gallery->isCropToSize();
  (void)camera->isCropToSize();
  return 0;
}
