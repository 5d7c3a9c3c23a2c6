#pragma once

// What the window plug-in's end-to-end tests share: lines of "NWindow" calls and waits, played in
// hostapp on the manual clock, and the middle pixel of a screenshot.

#include <filesystem>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace window_test {

// One window call: [type, operation, [window id, arguments]].
inline std::string call(const std::string& operation, const Json& payload) {
  return omvi::testing::execLine("NWindow", "execMethod",
                                 Json::array({"NWindow", operation, payload}));
}

inline std::string syncCall(const std::string& operation, const Json& payload) {
  return omvi::testing::execSyncLine("NWindow", "syncExecMethod",
                                     Json::array({"NWindow", operation, payload}));
}

inline std::string line(const Json& json) { return json.dump() + "\n"; }

inline std::string waitFor(const std::string& callbackId) {
  return line(Json{{"wait", "callback"}, {"callback", callbackId}});
}

inline omvi::testing::HostRun play(const std::string& script) {
  omvi::testing::HostAppOptions options;
  options.extraArguments = "--manual-clock";
  return omvi::testing::runHostApp(OMVI_HOSTAPP_PATH, script, omvi::testing::sandbox() / "data",
                                   omvi::testing::sandbox(), options);
}

// The pixel at the middle of a screenshot.
inline cg::Pixel middleOf(const std::filesystem::path& png) {
  auto image = ui::Image::imageWithContentsOfFile(png);
  if (!image || !image->CGImage()) return {};
  const auto& cg = image->CGImage();
  return cg->pixelAt(cg->width() / 2, cg->height() / 2);
}

}  // namespace window_test
