#pragma once

// Page-script lines for the "NativeObj" feature and the windows its views live in, and screenshot
// pixels: shared by the native-object tests.
#include <filesystem>
#include <string>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace nativeobj_test {

using omvi::testing::line;
using omvi::testing::PageScript;
using omvi::testing::waitFor;

inline PageScript call(const std::string& operation, const Json& args) {
  return omvi::testing::exec("NativeObj", operation, args);
}

inline PageScript syncCall(const std::string& operation, const Json& args) {
  return omvi::testing::execSync("NativeObj", operation, args);
}

inline PageScript windowCall(const std::string& operation, const Json& payload) {
  return omvi::testing::exec("NWindow", "execMethod", Json::array({"NWindow", operation, payload}));
}

inline PageScript windowSyncCall(const std::string& operation, const Json& payload) {
  return omvi::testing::execSync("NWindow", "syncExecMethod",
                                 Json::array({"NWindow", operation, payload}));
}

// The app's documents ("_doc/") in the test's data folder.
inline std::filesystem::path docFolder() {
  return omvi::testing::sandbox() / "data" / "apps" / "omviapp" / "doc";
}

// The code of an error answer; 0 for any other.
inline long errorCode(const Json& result) {
  if (!result.is_object() || result.value("status", 0) != 2) return 0;
  return result["message"].value("code", 0L);
}

// The pixel at fractions of a screenshot.
inline cg::Pixel pixelAt(const std::filesystem::path& png, double fx, double fy) {
  auto image = ui::Image::imageWithContentsOfFile(png);
  if (!image) return {};
  auto cg = image->CGImage();
  return cg->pixelAt(static_cast<int>(fx * (cg->width() - 1)),
                     static_cast<int>(fy * (cg->height() - 1)));
}

inline const cg::Pixel kRed{255, 0, 0, 255};
inline const cg::Pixel kGreen{0, 255, 0, 255};
inline const cg::Pixel kBlue{0, 0, 255, 255};
inline const cg::Pixel kWhite{255, 255, 255, 255};

}  // namespace nativeobj_test
