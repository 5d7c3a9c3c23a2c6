// Thumbnails through the photo library's image requests, as one command for whole-process
// comparisons (time and peak memory) with vipsthumbnail:
//   photos_thumbnails --make-input DIR COUNT     write COUNT 12-megapixel photos into DIR
//   photos_thumbnails --seed DIR HOME            seed an empty library in HOME from DIR
//   photos_thumbnails HOME OUT [SIZE]            request every item at SIZE (350) pixels, fitted,
//                                                and write each answer to OUT as JPEG
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/graphics/BenchInput.h"
#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/photos/ImageManager.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"

namespace fs = std::filesystem;

namespace {

// Opens the file in binary mode, truncating it, and reports whether the stream is still good after
// the write, so a failed open or short write yields false.
bool write(const fs::path& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// Encodes the 4000x3000 photo once and writes those same bytes under each name. With i = 7 the
// name is photo07.jpg, and with i = 123 it is photo123.jpg. The first failed write returns 1.
int makeInput(const fs::path& dir, int count) {
  fs::create_directories(dir);
  auto photo = graphics_bench::makePhotoJpeg(4000, 3000);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo%02d.jpg", i);
    if (!write(dir / name, photo)) return 1;
  }
  return 0;
}

int thumbnails(const fs::path& home, const fs::path& out, int size) {
  fs::create_directories(out);
  // The home directory is set before the library is authorized and fetched, so the fetch sees the
  // library seeded under HOME.
  base::ProcessState::setHomeDirectory(home);
  ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);
  auto assets = ph::Asset::fetchAssetsWithOptions();
  auto manager = ph::ImageManager::defaultManager();
  ph::ImageRequestOptions options;
  options.deliveryMode = ph::ImageRequestOptionsDeliveryMode::HighQualityFormat;
  options.resizeMode = ph::ImageRequestOptionsResizeMode::Exact;
  std::atomic<std::size_t> done{0};
  std::atomic<int> failures{0};
  // Outputs are numbered in fetch order: 0.jpg, 1.jpg and so on.
  std::size_t index = 0;
  for (const auto& asset : assets) {
    fs::path target = out / (std::to_string(index++) + ".jpg");
    manager->requestImageForAsset(asset, {static_cast<double>(size), static_cast<double>(size)},
                                  ph::ImageContentMode::AspectFit, options,
                                  [&, target](std::shared_ptr<ui::Image> image, const Json&) {
                                    auto jpeg = image ? ui::ImageJPEGRepresentation(*image, 0.75)
                                                      : std::nullopt;
                                    // A null image, a failed JPEG encoding or a failed write each
                                    // count as one failure. `done` still rises, so the wait can
                                    // end.
                                    if (!jpeg || !write(target, *jpeg)) ++failures;
                                    ++done;
                                  });
  }
  // Pumps the main queue until every request has answered, for at most ten minutes. If an answer
  // never arrives, `done` stays short and the result is 1.
  dispatch::MainLoopDriver::pumpUntil([&] { return done == assets.count(); },
                                      base::Clock::Duration::zero(), std::chrono::minutes(10));
  return failures == 0 && done == assets.count() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--make-input") {
    return makeInput(argv[2], std::atoi(argv[3]));
  }
  if (argc == 4 && std::string(argv[1]) == "--seed") {
    base::ProcessState::setHomeDirectory(argv[3]);
    // Succeeds only if seeding adds at least one item.
    return ph::LibraryStore::shared().seed(argv[2]) > 0 ? 0 : 1;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s HOME OUT [SIZE] | --make-input DIR COUNT | --seed DIR HOME\n",
                 argv[0]);
    return 2;
  }
  // A SIZE that is not a number reaches `thumbnails` as 0 from `atoi`.
  return thumbnails(argv[1], argv[2], argc > 3 ? std::atoi(argv[3]) : 350);
}
