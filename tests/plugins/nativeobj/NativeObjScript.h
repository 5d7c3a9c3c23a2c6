#pragma once

// Page-script lines for the "NativeObj" feature and the windows its views live in, the hostapp
// run, and screenshot pixels: shared by the native-object tests.
#include <filesystem>
#include <string>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace nativeobj_test {

inline std::string call(const std::string& operation, const Json& args) {
  return omvi::testing::execLine("NativeObj", operation, args);
}

inline std::string syncCall(const std::string& operation, const Json& args) {
  return omvi::testing::execSyncLine("NativeObj", operation, args);
}

inline std::string windowCall(const std::string& operation, const Json& payload) {
  return omvi::testing::execLine("NWindow", "execMethod",
                                 Json::array({"NWindow", operation, payload}));
}

inline std::string windowSyncCall(const std::string& operation, const Json& payload) {
  return omvi::testing::execSyncLine("NWindow", "syncExecMethod",
                                     Json::array({"NWindow", operation, payload}));
}

inline std::string line(const Json& json) { return json.dump() + "\n"; }

inline std::string waitFor(const std::string& callbackId) {
  return line({{"wait", "callback"}, {"callback", callbackId}});
}

inline omvi::testing::HostRun play(const std::string& script) {
  omvi::testing::HostAppOptions options;
  options.extraArguments = "--manual-clock";
  return omvi::testing::runHostApp(OMVI_HOSTAPP_PATH, script, omvi::testing::sandbox() / "data",
                                   omvi::testing::sandbox(), options);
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
