#pragma once

// What the window plug-in's end-to-end tests share: lines of "NWindow" calls, and the middle pixel
// of a screenshot.

#include <filesystem>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/PageScript.h"

namespace window_test {

// One window call: [type, operation, [window id, arguments]].
using omvi::testing::line;
using omvi::testing::PageScript;
using omvi::testing::waitFor;

inline PageScript call(const std::string& operation, const Json& payload) {
  return omvi::testing::exec("NWindow", "execMethod", Json::array({"NWindow", operation, payload}));
}

inline PageScript syncCall(const std::string& operation, const Json& payload) {
  return omvi::testing::execSync("NWindow", "syncExecMethod",
                                 Json::array({"NWindow", operation, payload}));
}

// The pixel at the middle of a screenshot.
inline cg::Pixel middleOf(const std::filesystem::path& png) {
  auto image = ui::Image::imageWithContentsOfFile(png);
  if (!image || !image->CGImage()) return {};
  const auto& cg = image->CGImage();
  return cg->pixelAt(cg->width() / 2, cg->height() / 2);
}

}  // namespace window_test
