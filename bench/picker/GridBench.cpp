// The photo grid over a camera roll, one process per measurement:
//   picker_grid --make-seed DIR COUNT [KIND]
//                    COUNT items in DIR (links to one file); KIND is "small" (640 x 480 JPEG,
//                    the default), "jpeg" (4032 x 3024), "heic" (4032 x 3024 with a 320 x 240
//                    thumbnail item, as phones write them), "heic-bare" (the same without a
//                    thumbnail item, as converters write them), "png" (a 1170 x 2532
//                    screenshot) or "video" (1080p, 2 s)
//   picker_grid SEED HOME [MODE]
//                    seeds a library in HOME, opens the picker on its grid and prints
//                    {"assets", "firstScreenSeconds", "firstFinalSeconds", "firstFinalCpuSeconds",
//                    "startKB", "peakKB", "endKB"} (the peak counted from the picker's opening);
//                    MODE "scroll" (the default) then scrolls the grid from top to bottom,
//                    "first" stops at the first screen, "tap" selects the first cell as the
//                    gallery's picker does (numbered badges, so the grid reloads) and adds
//                    {"tapCpuSeconds", "tapWallSeconds"} until every cell is final again and
//                    the selected cell's background read of the photo's data has ended
// compare_sizes.sh runs two roll sizes; camera_roll.sh the four kinds of item and the tap.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "bench/graphics/BenchInput.h"
#include "picker/QNKVAssetCell.h"
#include "picker/QNKVCollectionView.h"
#include "picker/QNKVImagePickerController.h"
#include "picker/QNKVPhotoPickerController.h"
#include "picker/Registration.h"
#include "platform/base/ProcessState.h"
#include "platform/foundation/Json.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/View.h"
#include "testing/HeicFixture.h"
#include "testing/MediaClip.h"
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

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A photograph-like picture: colour fields with seeded noise, so it encodes like a camera's.
cg::ImageRef photoLike(int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> noise(-12, 12);
  auto clamp = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int r = 255 * x / width + noise(random);
      int g = 255 * y / height + noise(random);
      int b = 128 + ((x / 97 + y / 61) % 2) * 60 + noise(random);
      pixels[static_cast<std::size_t>(y) * width + x] =
          0xFF000000u | (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
    }
  }
  return cg::Image::createWithPixels(
      width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()),
      static_cast<std::size_t>(width) * 4, cg::ImageAlphaInfo::NoneSkipFirst);
}

bool writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int makeSeed(const fs::path& dir, int count, const std::string& kind) {
  fs::create_directories(dir);
  std::string extension = ".jpg";
  fs::path first;
  if (kind == "small") {
    first = dir / "p000000.jpg";
    if (!writeBytes(first, graphics_bench::makePhotoJpeg(640, 480, 0.7))) return 1;
  } else if (kind == "jpeg") {
    first = dir / "p000000.jpg";
    if (!writeBytes(first, graphics_bench::makePhotoJpeg(4032, 3024, 0.9))) return 1;
  } else if (kind == "heic" || kind == "heic-bare") {
    extension = ".heic";
    first = dir / "p000000.heic";
    auto thumbnail = kind == "heic" ? photoLike(640, 480) : nullptr;
    if (!writeBytes(first, omvi::testing::photos::heic(*photoLike(4032, 3024), thumbnail.get(),
                                                       "2023:05:06 07:08:09", 50))) {
      return 1;
    }
  } else if (kind == "png") {
    extension = ".png";
    first = dir / "p000000.png";
    auto dest = cg::ImageDestination::create("public.png", 1);
    dest->addImage(photoLike(1170, 2532));
    if (!writeBytes(first, dest->finalize().value_or(std::vector<std::uint8_t>{}))) return 1;
  } else if (kind == "video") {
    extension = ".mp4";
    first = dir / "p000000.mp4";
    omvi::testing::media::VideoClip clip;
    clip.width = 1920;
    clip.height = 1080;
    clip.fps = 30;
    clip.frames = 60;
    clip.bitRate = 8000000;
    omvi::testing::media::writeVideo(first, clip);
  } else {
    return 2;
  }
  for (int i = 1; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%06d", i);
    std::error_code ec;
    fs::create_hard_link(first, dir / (name + extension), ec);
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

// Runs the main queue until the whole process has been quiet (under 1 ms of CPU in 200 ms), so
// that work started before (the album list's reload) is not counted with what comes next.
void waitQuiet(omvi::testing::PluginHarness& harness) {
  for (int slice = 0; slice < 300; ++slice) {
    const double cpu = cpuSeconds();
    for (int i = 0; i < 10; ++i) {
      harness.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (cpuSeconds() - cpu < 0.001) return;
  }
}

int run(const fs::path& seed, const fs::path& home, const std::string& mode) {
  base::ProcessState::setHomeDirectory(home);
  omvi::testing::PluginHarness harness;
  picker::registerClasses();
  ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);
  const int assets = ph::LibraryStore::shared().seed(seed);
  harness.drain();
  resetPeak();
  const long startKB = statusKB("VmRSS:");

  const double cpuAtOpen = cpuSeconds();
  const auto begin = std::chrono::steady_clock::now();
  auto picker = QNKVImagePickerController::initWithMaxImagesCount(9, 4, {});
  harness.hostController()->presentViewController(picker, false);
  auto grid = std::dynamic_pointer_cast<QNKVPhotoPickerController>(picker->photoPickerVc);
  if (!grid) return 1;
  bool shown = harness.pumpUntil(
      [&] {
        if (!grid->models() || !grid->collectionView() || grid->collectionView()->isHidden()) {
          return false;
        }
        grid->view()->layoutIfNeeded();
        return visibleCellsShown(*grid);
      },
      std::chrono::seconds(600));
  const double firstScreen =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (!shown) return 1;
  harness.pumpUntil([&] { return visibleCellsFinal(*grid); }, std::chrono::seconds(600));
  const double firstFinal =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const double firstFinalCpu = cpuSeconds() - cpuAtOpen;
  // The album list for the pop-up loads behind the first screen.
  harness.pumpUntil([&] { return !grid->albumArr.empty(); }, std::chrono::seconds(600));

  Json out = {{"assets", assets},
              {"firstScreenSeconds", firstScreen},
              {"firstFinalSeconds", firstFinal},
              {"firstFinalCpuSeconds", firstFinalCpu},
              {"startKB", startKB}};
  if (mode == "tap") {
    // The gallery's picker numbers its badges, so a select reloads the grid.
    picker->setShowSelectedIndex(true);
    std::shared_ptr<QNKVAssetCell> first;
    for (const auto& cell : grid->collectionView()->visibleCells()) {
      auto asset = std::dynamic_pointer_cast<QNKVAssetCell>(cell);
      if (asset && (!first || asset->frame().origin.y < first->frame().origin.y ||
                    (asset->frame().origin.y == first->frame().origin.y &&
                     asset->frame().origin.x < first->frame().origin.x))) {
        first = asset;
      }
    }
    if (!first) return 1;
    waitQuiet(harness);
    const double cpu = cpuSeconds();
    const auto tapBegin = std::chrono::steady_clock::now();
    first->selectPhotoButtonClick(*first->selectPhotoButton());
    grid->view()->layoutIfNeeded();
    harness.pumpUntil(
        [&] {
          grid->view()->layoutIfNeeded();
          return visibleCellsFinal(*grid);
        },
        std::chrono::seconds(600));
    // The selected item's cell reads its photo's data in the background: the tap ends with that
    // read (the reload may have moved the item to another cell).
    harness.pumpUntil(
        [&] {
          for (const auto& cell : grid->collectionView()->visibleCells()) {
            auto asset = std::dynamic_pointer_cast<QNKVAssetCell>(cell);
            if (asset && asset->bigImageRequestID != 0) return false;
          }
          return true;
        },
        std::chrono::seconds(600));
    out["tapCpuSeconds"] = cpuSeconds() - cpu;
    out["tapWallSeconds"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - tapBegin).count();
  }
  const bool scroll = mode == "scroll";
  auto collection = grid->collectionView();
  const double page = collection->bounds().size.height;
  const double bottom = collection->contentSize().height - page;
  for (double y = 0; scroll && y <= bottom + page; y += page) {
    collection->setContentOffset({0, std::min(y, std::max(0.0, bottom))});
    collection->layoutIfNeeded();
    harness.pumpUntil([&] { return visibleCellsFinal(*grid); }, std::chrono::seconds(60));
  }
  out["peakKB"] = statusKB("VmHWM:");
  out["endKB"] = statusKB("VmRSS:");
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--make-seed") {
    return makeSeed(argv[2], std::atoi(argv[3]), argc == 5 ? argv[4] : "small");
  }
  if (argc == 3) return run(argv[1], argv[2], "scroll");
  if (argc == 4) return run(argv[1], argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s --make-seed DIR COUNT [KIND] | %s SEED HOME [MODE]\n", argv[0],
               argv[0]);
  return 2;
}
