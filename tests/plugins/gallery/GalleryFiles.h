#pragma once

// What the gallery's page-script tests share: script lines, seeded photo libraries and the files
// a pick answers with.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace gallery_test {

inline std::string line(const Json& json) { return json.dump() + "\n"; }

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

// The results a callback id was answered with, in order.
inline std::vector<Json> answersTo(const omvi::testing::HostRun& run, const std::string& cb) {
  std::vector<Json> out;
  for (const auto& l : run.lines) {
    if (l.value("callback", "") == cb) out.push_back(l["result"]);
  }
  return out;
}

// Plays `script` on the default phone (375 x 812 at scale 3, iOS 15, photos allowed) with a photo
// library seeded from `seed`, in a fresh data folder under `work`.
inline omvi::testing::HostRun playSeeded(const std::filesystem::path& work,
                                         const std::filesystem::path& seed,
                                         const std::string& script) {
  Json device = {{"systemVersion", "15.0"},
                 {"permissions", {{"photos", "authorized"}, {"assetsLibrary", "authorized"}}},
                 {"photoLibrary", {{"seed", seed.string()}}}};
  std::filesystem::path profile = work / "device.json";
  std::ofstream(profile) << device.dump();
  std::filesystem::remove_all(work / "data");
  return omvi::testing::runHostApp(OMVI_HOSTAPP_PATH, script, work / "data", work,
                                   {true, "--manual-clock --device '" + profile.string() + "'"});
}

// A JPEG of opaque ARGB pixels, row after row.
inline std::vector<std::uint8_t> jpegOf(int width, int height,
                                        const std::vector<std::uint32_t>& pixels,
                                        double quality) {
  auto image = cg::Image::createWithPixels(width, height,
                                           reinterpret_cast<const std::uint8_t*>(pixels.data()),
                                           static_cast<std::size_t>(width) * 4,
                                           cg::ImageAlphaInfo::NoneSkipFirst);
  auto dest = cg::ImageDestination::create("public.jpeg", 1);
  dest->addImage(image, {quality, 0, 1});
  return dest->finalize().value_or(std::vector<std::uint8_t>{});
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

  omvi::testing::HostRun play(const std::string& script) const {
    return playSeeded(work, seed, script);
  }
};

}  // namespace gallery_test
