/*
 * Finds the picker's resource bundle and images. The bundle is looked for inside the main bundle,
 * then beside the running executable. Image lookups try that bundle's @2x PNG first, then the main
 * bundle's PNG variants.
 */
#include "picker/Bundle.h"

#include <filesystem>
#include <system_error>

#include "platform/foundation/Bundle.h"
#include "platform/graphics/UIImage.h"
#include "runtime/core/QNLocalizable.h"

namespace fs = std::filesystem;

namespace omvi::picker::Bundle {

namespace {

constexpr const char* kBundleName = "QNKVImagePickerController";

// Reads /proc/self/exe; on any failure the path is empty, so the later lookup becomes relative to
// the working directory.
fs::path programFolder() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : program.parent_path();
}

}  // namespace

std::shared_ptr<ns::Bundle> qnkv_imagePickerBundle() {
  std::string folder = std::string(kBundleName) + ".bundle";
  if (auto bundle = ns::Bundle::bundleWithPath(ns::Bundle::mainBundle()->bundlePath() / folder)) {
    return bundle;
  }
  fs::path beside = programFolder() / folder;
  return ns::Bundle::bundleWithPath(beside);
}

std::string qnkv_localizedStringForKey(const std::string& key) {
  return QNLocalizable::userLocalizedStringForKey(key);
}

std::shared_ptr<ui::Image> imageNamedFromMyBundle(const std::string& name) {
  if (auto bundle = qnkv_imagePickerBundle()) {
    // Only the @2x variant is looked for in the picker bundle.
    if (auto path = bundle->pathForResource(name + "@2x", "png")) {
      if (auto image = ui::Image::imageWithContentsOfFile(*path)) return image;
    }
  }
  return applicationImageNamed(name);
}

std::shared_ptr<ui::Image> applicationImageNamed(const std::string& name) {
  if (name.empty()) return nullptr;
  auto main = ns::Bundle::mainBundle();
  // Order matters: @2x wins over @3x, and both win over the unsuffixed name.
  for (const char* suffix : {"@2x", "@3x", ""}) {
    if (auto path = main->pathForResource(name + suffix, "png")) {
      if (auto image = ui::Image::imageWithContentsOfFile(*path)) return image;
    }
  }
  // A name such as "icon.jpg" is also tried verbatim with an empty type. Its decode result is
  // returned even when that result is nullptr.
  if (fs::path(name).has_extension()) {
    if (auto path = main->pathForResource(name, "")) {
      return ui::Image::imageWithContentsOfFile(*path);
    }
  }
  return nullptr;
}

}  // namespace omvi::picker::Bundle
