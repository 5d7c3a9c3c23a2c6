// Text-sticker archives come from stored edit data: decode them and draw their backgrounds.
#include <cstddef>
#include <cstdint>

#include "editor/toolkit/MZText.h"
#include "editor/toolkit/MZTextBackground.h"
#include "platform/graphics/Context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ns::Data bytes(data, data + size);
  auto text = MZText::unarchive(bytes);
  if (!text) return 0;
  auto context = cg::Context::createImageContext({64, 64}, false, 1);
  if (text->layoutData) MZCGContextDrawTextBackground(*context, *text->layoutData, {64, 64});
  MZME_drawInContext(text->attributedText, *context, {0, 0}, 64, 64);
  return 0;
}
