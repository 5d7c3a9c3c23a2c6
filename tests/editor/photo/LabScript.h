#pragma once

// Page scripts for toolkit-lab's "PhotoEditorLab": the sandbox with its document folder, the
// calls, the run, and screenshots read back in screen points.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace photo_test {

class LabScript : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = omvi::testing::sandbox() / "data";
    doc_ = data_ / "apps" / "omviapp" / "doc";
    std::filesystem::create_directories(doc_);
  }

  void writePng(const std::string& name, const cg::ImageRef& image) {
    auto bytes = *ui::ImagePNGRepresentation(*ui::Image::imageWithCGImage(image));
    std::ofstream(doc_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  static std::string call(const std::string& action, const Json& options, const std::string& cb) {
    return Json{{"exec", "PhotoEditorLab"}, {"action", action}, {"args", {cb, options}}}.dump() + "\n" +
           Json{{"wait", "callback"}, {"callback", cb}, {"timeout", 60}}.dump() + "\n";
  }
  static std::string line(const Json& command) { return command.dump() + "\n"; }

  // On the default device, or with the device profile's entries given.
  omvi::testing::HostRun play(const std::string& script, const Json& profile = nullptr) {
    std::string arguments = "--manual-clock";
    if (!profile.is_null()) {
      const auto path = omvi::testing::sandbox() / "device.json";
      std::ofstream(path) << profile.dump();
      arguments += " --device '" + path.string() + "'";
    }
    return omvi::testing::runHostApp(
        OMVI_TOOLKIT_LAB_PATH, script, data_, omvi::testing::sandbox(),
        {.waitForIdle = true, .extraArguments = arguments, .shellPrefix = {}});
  }

  std::filesystem::path data_, doc_;
};

// A screenshot read back, addressed in screen points.
struct Shot {
  cg::ImageRef image;
  double scale = 1;
  explicit Shot(const std::filesystem::path& path) {
    auto source = cg::ImageSource::createWithFile(path);
    if (source && source->count() > 0) image = source->createImageAtIndex(0);
    if (image) scale = std::round(image->width() / 375.0 * 100) / 100;
  }
  cg::Pixel at(double x, double y) const {
    return image->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
  }
};

}  // namespace photo_test
