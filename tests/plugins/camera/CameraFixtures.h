#pragma once

#include <filesystem>
#include <string>

namespace camera_test {

// A photo as the camera stores it: width x height pixels, EXIF orientation `exif`, the stored
// pixels' top half red and bottom half blue (so the upright picture shows where its top went).
void writePhoto(const std::filesystem::path& path, int width, int height, int exif);

// The first file named `prefix`... under `root`; empty when there is none.
std::filesystem::path findFile(const std::filesystem::path& root, const std::string& name);

}  // namespace camera_test
