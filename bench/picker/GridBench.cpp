// The photo grid over a large and a small camera roll, one process per measurement:
//   picker_grid --make-seed DIR COUNT   COUNT photos of 640 x 480 in DIR (links to one file)
//   picker_grid SEED HOME               seeds a library in HOME, opens the picker on its grid,
//                                       scrolls the grid from top to bottom and prints
//                                       {"assets", "firstScreenSeconds", "startKB", "peakKB",
//                                       "endKB"}
//                                       (the peak counted from the picker's opening)
// compare_sizes.sh runs both sizes and prints the ratio of the first-screen times and the
// difference of the peaks.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/graphics/BenchInput.h"
#include "picker/QNKVAssetCell.h"
#include "picker/QNKVImagePickerController.h"
#include "picker/QNKVPhotoPickerController.h"
#include "picker/QNKVSmallViews.h"
#include "picker/Registration.h"
#include "platform/base/ProcessState.h"
#include "platform/foundation/Json.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/View.h"
#include "testing/PluginHarness.h"

namespace fs = std::filesystem;

namespace {

long statusKB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      long kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

// Seeding the library reads every file; the peak that counts starts with the picker.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

int makeSeed(const fs::path& dir, int count) {
  fs::create_directories(dir);
  auto photo = graphics_bench::makePhotoJpeg(640, 480, 0.7);
  fs::path first = dir / "p000000.jpg";
  {
    std::ofstream out(first, std::ios::binary);
    out.write(reinterpret_cast<const char*>(photo.data()), static_cast<std::streamsize>(photo.size()));
  }
  for (int i = 1; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%06d.jpg", i);
    std::error_code ec;
    fs::create_hard_link(first, dir / name, ec);
    if (ec) return 1;
  }
  return 0;
}

bool visibleCellsShown(QNKVPhotoPickerController& grid) {
  auto cells = grid.collectionView()->visibleCells();
  if (cells.empty()) return false;
  for (const auto& cell : cells) {
    auto asset = std::dynamic_pointer_cast<QNKVAssetCell>(cell);
    if (asset && !asset->imageView()->image()) return false;
  }
  return true;
}

// A reused cell keeps its last item's picture until the new answer lands: a page of the scroll is
// shown when every cell has its final thumbnail.
bool visibleCellsFinal(QNKVPhotoPickerController& grid) {
  if (!visibleCellsShown(grid)) return false;
  for (const auto& cell : grid.collectionView()->visibleCells()) {
    auto asset = std::dynamic_pointer_cast<QNKVAssetCell>(cell);
    if (asset && asset->imageRequestID != 0) return false;
  }
  return true;
}

int run(const fs::path& seed, const fs::path& home, bool scroll = true) {
  base::ProcessState::setHomeDirectory(home);
  omvi::testing::PluginHarness harness;
  picker::registerClasses();
  ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);
  const int assets = ph::LibraryStore::shared().seed(seed);
  harness.drain();
  resetPeak();
  const long startKB = statusKB("VmRSS:");

  const auto begin = std::chrono::steady_clock::now();
  auto picker = QNKVImagePickerController::initWithMaxImagesCount(9, 4, {});
  harness.hostController()->presentViewController(picker, false);
  auto grid = std::dynamic_pointer_cast<QNKVPhotoPickerController>(picker->photoPickerVc);
  if (!grid) return 1;
  bool shown = harness.pumpUntil([&] {
    if (!grid->models() || !grid->collectionView() || grid->collectionView()->isHidden()) {
      return false;
    }
    grid->view()->layoutIfNeeded();
    return visibleCellsShown(*grid);
  }, std::chrono::seconds(600));
  const double firstScreen =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (!shown) return 1;
  // The album list for the pop-up loads behind the first screen.
  harness.pumpUntil([&] { return !grid->albumArr.empty(); }, std::chrono::seconds(600));

  auto collection = grid->collectionView();
  const double page = collection->bounds().size.height;
  const double bottom = collection->contentSize().height - page;
  for (double y = 0; scroll && y <= bottom + page; y += page) {
    collection->setContentOffset({0, std::min(y, std::max(0.0, bottom))});
    collection->layoutIfNeeded();
    harness.pumpUntil([&] { return visibleCellsFinal(*grid); }, std::chrono::seconds(60));
  }
  Json out = {{"assets", assets},
              {"firstScreenSeconds", firstScreen},
              {"startKB", startKB},
              {"peakKB", statusKB("VmHWM:")},
              {"endKB", statusKB("VmRSS:")}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--make-seed") return makeSeed(argv[2], std::atoi(argv[3]));
  if (argc == 3) return run(argv[1], argv[2]);
  if (argc == 4) return run(argv[1], argv[2], false);
  std::fprintf(stderr, "usage: %s --make-seed DIR COUNT | %s SEED HOME\n", argv[0], argv[0]);
  return 2;
}
