#pragma once

#include <cstdint>
#include <cstring>

#include "platform/graphics/Context.h"
#include "platform/uikit/Layer.h"

namespace toolkit_test {

// The premultiplied ARGB pixel `layer` draws at (x, y); 0 where it draws nothing.
inline std::uint32_t pixelAt(ca::Layer& layer, double x, double y) {
  auto pixel = cg::Context::createBitmap(1, 1);
  pixel->translateCTM(-x, -y);
  layer.renderInContext(pixel);
  std::uint32_t word;
  std::memcpy(&word, pixel->data(), 4);
  return word;
}

}  // namespace toolkit_test
