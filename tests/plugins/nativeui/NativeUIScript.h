#pragma once

// What the native-UI end-to-end tests share: a page script of "NativeUI" calls and user acts,
// played in hostapp on the manual clock, and readers of its answers and screenshots.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace nativeui_test {

struct Script {
  std::string text;
  void add(const Json& line) { text += line.dump() + "\n"; }
  // A call, played as `page` when given, then a wait until nothing is left to run.
  void exec(const std::string& action, const Json& args, const std::string& page = "") {
    Json line{{"exec", "NativeUI"}, {"action", action}, {"args", args}};
    if (!page.empty()) line["page"] = page;
    add(line);
    add(Json{{"wait", "idle"}});
  }
  void find(const std::string& what) { add(Json{{"find", what}}); }
  void screenshot(const std::filesystem::path& path) { add(Json{{"screenshot", path.string()}}); }
};

inline omvi::testing::HostRun play(const Script& script, const std::string& extraArguments = "") {
  return omvi::testing::runHostApp(
      OMVI_HOSTAPP_PATH, script.text, omvi::testing::sandbox() / "data", omvi::testing::sandbox(),
      {.waitForIdle = true, .extraArguments = "--manual-clock " + extraArguments});
}

// Every result delivered to a callback id, in order.
inline std::vector<Json> results(const omvi::testing::HostRun& run, const std::string& cb) {
  std::vector<Json> out;
  for (const auto& line : run.lines) {
    if (line.value("callback", "") == cb) out.push_back(line["result"]);
  }
  return out;
}

// What each "find" line found, in order.
inline std::vector<Json> founds(const omvi::testing::HostRun& run) {
  std::vector<Json> out;
  for (const auto& line : run.with("found")) out.push_back(line["found"]);
  return out;
}

// The pixel at a point of a screenshot of the 375-point-wide screen.
inline cg::Pixel pixelOf(const std::filesystem::path& png, double x, double y) {
  auto image = ui::Image::imageWithContentsOfFile(png);
  if (!image || !image->CGImage()) return {};
  const auto& cg = image->CGImage();
  const double scale = static_cast<double>(cg->width()) / 375.0;
  return cg->pixelAt(static_cast<std::size_t>(x * scale), static_cast<std::size_t>(y * scale));
}

}  // namespace nativeui_test
