/*
 * Builds camera test inputs on disk and finds the files a run leaves behind. writePhoto paints a
 * two-colour picture in an image context, attaches an EXIF orientation and saves it as JPEG at
 * quality 0.9. findFile walks a folder tree for a file name.
 */
#include "tests/plugins/camera/CameraFixtures.h"

#include <fstream>

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"

namespace camera_test {

void writePhoto(const std::filesystem::path& path, int width, int height, int exif) {
  auto context = cg::Context::createImageContext({double(width), double(height)}, true, 1);
  context->setFillColor(ui::Color::redColor());
  // The first fill covers rows 0 to height/2 in red; the second fill below covers the other half
  // in blue.
  context->fillRect({{0, 0}, {double(width), height / 2.0}});
  context->setFillColor(ui::Color::blueColor());
  context->fillRect({{0, height / 2.0}, {double(width), height / 2.0}});
  auto image =
      ui::Image::imageWithCGImage(context->makeImage(), 1, ui::imageOrientationFromExif(exif));
  auto data = ui::ImageJPEGRepresentation(*image, 0.9);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data->data()),
             static_cast<std::streamsize>(data->size()));
}

std::filesystem::path findFile(const std::filesystem::path& root, const std::string& name) {
  std::error_code ec;
  // The error code keeps a missing root from throwing; the iterator then starts at its end, and
  // the empty path is returned.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    // The whole file name must match, and the first match in walk order wins.
    if (it->path().filename() == name) return it->path();
  }
  return {};
}

}  // namespace camera_test
