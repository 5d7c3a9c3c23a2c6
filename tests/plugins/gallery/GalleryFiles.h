#pragma once

// What the gallery's page-script tests share: seeded photo libraries and the files
// a pick answers with.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace gallery_test {

using omvi::testing::exec;
using omvi::testing::line;
using omvi::testing::PageScript;

inline std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The file a file URL text names.
inline std::filesystem::path fileOf(const Json& url) {
  auto parsed = ns::Url::urlWithString(url.get<std::string>());
  return parsed ? std::filesystem::path(parsed->path()) : std::filesystem::path();
}

inline cg::ImageRef decode(const std::filesystem::path& file) {
  auto source = cg::ImageSource::createWithFile(file);
  return source ? source->createImageAtIndex(0) : nullptr;
}

// Plays `script` on the default phone (375 x 812 at scale 3, iOS 15, photos allowed unless
// `photos` says otherwise) with a photo library seeded from `seed` (further library settings in
// `library`), in a fresh data folder under `work`.
inline omvi::testing::HostRun playSeeded(const std::filesystem::path& work,
                                         const std::filesystem::path& seed,
                                         const PageScript& script, Json library = Json::object(),
                                         const char* photos = "authorized") {
  library["seed"] = seed.string();
  Json device = {{"systemVersion", "15.0"},
                 {"permissions", {{"photos", photos}, {"assetsLibrary", "authorized"}}},
                 {"photoLibrary", library}};
  std::filesystem::remove_all(work / "data");
  return script.play({.data = work / "data", .work = work, .device = device});
}

// The pixels along the four edges of `image` that `fits` refuses, as "x,y" texts.
inline std::vector<std::string> edgePixelsNot(const cg::Image& image,
                                              const std::function<bool(const cg::Pixel&)>& fits) {
  std::vector<std::string> wrong;
  const int width = image.width();
  const int height = image.height();
  auto check = [&](int x, int y) {
    if (!fits(image.pixelAt(x, y))) wrong.push_back(std::to_string(x) + "," + std::to_string(y));
  };
  for (int x = 0; x < width; ++x) {
    check(x, 0);
    check(x, height - 1);
  }
  for (int y = 1; y + 1 < height; ++y) {
    check(0, y);
    check(width - 1, y);
  }
  return wrong;
}

// A JPEG of opaque ARGB pixels, row after row.
inline std::vector<std::uint8_t> jpegOf(int width, int height,
                                        const std::vector<std::uint32_t>& pixels, double quality) {
  auto image = cg::Image::createWithPixels(
      width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()),
      static_cast<std::size_t>(width) * 4, cg::ImageAlphaInfo::NoneSkipFirst);
  auto dest = cg::ImageDestination::create("public.jpeg", 1);
  dest->addImage(image, {quality, 0, 1});
  return dest->finalize().value_or(std::vector<std::uint8_t>{});
}

// A red 64 x 64 PNG whose image data fails its check: a library lists it with its size, but it
// gives no picture.
inline std::vector<std::uint8_t> brokenPng() {
  std::vector<std::uint32_t> pixels(64 * 64, 0xFFDD2020);
  auto image =
      cg::Image::createWithPixels(64, 64, reinterpret_cast<const std::uint8_t*>(pixels.data()),
                                  64 * 4, cg::ImageAlphaInfo::NoneSkipFirst);
  auto dest = cg::ImageDestination::create("public.png", 1);
  dest->addImage(image, {});
  std::vector<std::uint8_t> png = dest->finalize().value_or(std::vector<std::uint8_t>{});
  const std::string idat = "IDAT";
  auto chunk = std::search(png.begin(), png.end(), idat.begin(), idat.end());
  if (chunk == png.end() || png.end() - chunk <= 12) return {};
  for (int k = 4; k < 12; ++k) chunk[k] = static_cast<std::uint8_t>(chunk[k] ^ 0x5A);
  return png;
}

// A photo library holding one photo, played in a fresh folder of the test sandbox.
struct OnePhotoLibrary {
  std::filesystem::path work;
  std::filesystem::path seed = work / "seed";

  OnePhotoLibrary(const std::string& folder, const std::string& name,
                  const std::vector<std::uint8_t>& photo)
      : work(omvi::testing::sandbox() / folder) {
    std::filesystem::remove_all(work);
    omvi::testing::photos::write(seed / name, photo);
  }

  omvi::testing::HostRun play(const PageScript& script) const {
    return playSeeded(work, seed, script);
  }
};

}  // namespace gallery_test
