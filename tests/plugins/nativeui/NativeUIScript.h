#pragma once

// What the native-UI end-to-end tests share: a page script of "NativeUI" calls, and screenshots
// read back in screen points.

#include <filesystem>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace nativeui_test {

// A page script whose "NativeUI" calls each end with a wait until nothing is left to run.
struct Script : omvi::testing::PageScript {
  // A call, played as `page` when given.
  void exec(const std::string& action, const Json& args, const std::string& page = "") {
    PageScript::exec("NativeUI", action, args);
    if (!page.empty()) with({{"page", page}});
    waitIdle();
  }
};

// The pixel at a point of a screenshot of the 375-point-wide screen.
inline cg::Pixel pixelOf(const std::filesystem::path& png, double x, double y) {
  auto image = ui::Image::imageWithContentsOfFile(png);
  if (!image || !image->CGImage()) return {};
  const auto& cg = image->CGImage();
  const double scale = static_cast<double>(cg->width()) / 375.0;
  return cg->pixelAt(static_cast<std::size_t>(x * scale), static_cast<std::size_t>(y * scale));
}

}  // namespace nativeui_test
