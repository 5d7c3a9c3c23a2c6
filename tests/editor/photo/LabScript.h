#pragma once

// Page scripts for editor-lab's "PhotoEditorLab": the sandbox with its document folder, the
// calls, the run, and screenshots read back in screen points.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace toolkit_test {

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
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  static omvi::testing::PageScript call(const std::string& action, const Json& options,
                                        const std::string& cb) {
    return omvi::testing::exec("PhotoEditorLab", action, {cb, options}).wait(cb, 60);
  }
  static omvi::testing::PageScript line(const Json& command) {
    return omvi::testing::line(command);
  }

  // On the default device, or with the device profile's entries given.
  omvi::testing::HostRun play(const omvi::testing::PageScript& script,
                              const Json& profile = nullptr) {
    return script.play({.hostapp = OMVI_EDITOR_LAB_PATH, .data = data_, .device = profile});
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

}  // namespace toolkit_test
