// The gallery's export chain on library photos picked without full size (each one brought to a
// shorter side of 1080 and written as JPEG at 0.5), as one command for whole-process comparisons
// (time and peak memory) with vipsthumbnail:
//   gallery_export --make-input DIR COUNT     write COUNT 12-megapixel photos into DIR
//   gallery_export --seed DIR HOME            seed an empty library in HOME from DIR
//   gallery_export HOME                       pick every item and export it into "_doc/bench/"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/graphics/BenchInput.h"
#include "picker/QNKVImagePickerController.h"
#include "platform/base/ProcessState.h"
#include "platform/photos/Asset.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "plugins/gallery/PGGallery.h"
#include "plugins/gallery/Registration.h"
#include "runtime/core/PTPathUtil.h"
#include "testing/PluginHarness.h"

namespace fs = std::filesystem;

namespace {

int makeInput(const fs::path& dir, int count) {
  fs::create_directories(dir);
  auto photo = graphics_bench::makePhotoJpeg(4032, 3024);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo%02d.jpg", i);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(photo.data()),
              static_cast<std::streamsize>(photo.size()));
    if (!out) return 1;
  }
  return 0;
}

int exportAll(const fs::path& home) {
  base::ProcessState::setHomeDirectory(fs::absolute(home));
  omvi::testing::PluginHarness harness;
  plugins::gallery::registerClasses();
  ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);
  if (auto folder = PTPathUtil::absolutePath("_doc/bench/", harness.app())) {
    std::error_code ec;
    fs::remove_all(*folder, ec);
  }
  auto gallery = harness.plugin<PGGallery>("Gallery");
  harness.exec("Gallery", "pick",
               {"cb", {{"multiple", true}, {"maximum", 1000}, {"filename", "_doc/bench/"}}});
  if (!harness.pumpUntil([&] { return gallery->pickerController() != nullptr; })) return 1;
  PGGallery::Assets assets;
  for (const auto& asset : ph::Asset::fetchAssetsWithOptions()) assets.push_back(asset);
  PGGallery::Images images(assets.size());
  gallery->imagePickerController_didFinishPickingPhotos_infos(gallery->pickerController(), images,
                                                              assets, false, {});
  // Exports run on worker queues between the main thread's notices: keep pumping until the
  // answer came, or ten minutes passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (harness.answers("cb").empty() && std::chrono::steady_clock::now() < deadline) {
    if (!harness.pumpUntil([&] { return !harness.answers("cb").empty(); },
                           std::chrono::seconds(1))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::optional<omvi::testing::CallbackAnswer> answer;
  if (auto answers = harness.answers("cb"); !answers.empty()) answer = answers.front();
  if (!answer || static_cast<int>(answer->status()) != 1 ||
      answer->message()["files"].size() != assets.size()) {
    std::fprintf(stderr, "the export of %zu items answered %s\n", assets.size(),
                 answer ? answer->text.c_str() : "nothing");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--make-input") {
    return makeInput(argv[2], std::atoi(argv[3]));
  }
  if (argc == 4 && std::string(argv[1]) == "--seed") {
    base::ProcessState::setHomeDirectory(fs::absolute(argv[3]));
    return ph::LibraryStore::shared().seed(argv[2]) > 0 ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s HOME | --make-input DIR COUNT | --seed DIR HOME\n", argv[0]);
    return 2;
  }
  return exportAll(argv[1]);
}
