// The photo grid over a camera roll, one process per measurement:
//   picker_grid --make-seed DIR COUNT [KIND]
//                    COUNT items in DIR; KIND is "small" (640 x 480 JPEG, the default, links to
//                    one file), or distinct items as a phone's roll holds them: "jpeg" (4032 x
//                    3024), "heic" (4032 x 3024 at quality 60 with a 320 x 240 thumbnail item, as
//                    phones write them), "heic-bare" (the same without a thumbnail item, as
//                    converters write them), "png" (a 1170 x 2532 screenshot) or "video" (10 s
//                    1080p30 H.264 High with B-frames at 8 Mbit/s, key frames every 2 s, AAC)
//   picker_grid SEED HOME [MODE]
//                    seeds a library in HOME, opens the picker on its grid and prints
//                    {"assets", "firstScreenSeconds", "firstFinalSeconds", "firstFinalCpuSeconds",
//                    "startKB", "peakKB", "endKB"} (the peak counted from the picker's opening);
//                    MODE "scroll" (the default) then scrolls the grid from top to bottom,
//                    "first" stops at the first screen, "tap" selects cells one by one up to
//                    the picker's maximum as the gallery's picker does (numbered badges, so the
//                    grid reloads) and adds the first and the last select's costs:
//                    {"tapCpuSeconds", "tapWallSeconds", "tapMaxCpuSeconds", "tapMaxWallSeconds",
//                    "maxSelected"}, each until every cell is final again and every selected
//                    cell's background read of its photo's data has ended
// compare_sizes.sh runs two roll sizes; camera_roll.sh the kinds of item and the taps;
// compare_page.sh the same rolls through a page, beside vipsthumbnail.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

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
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

bool writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A phone's clip: a photo-like picture panning across the frame, its grain moving with it, a
// sensor's noise new in every frame (so that, as in a camera's clips, every frame costs bits and
// key frames are not most of the stream), in colours of its own.
omvi::testing::media::VideoClip phoneClip(int variant) {
  omvi::testing::media::VideoClip clip;
  clip.width = 1920;
  clip.height = 1080;
  clip.fps = 30;
  clip.frames = 300;
  clip.bitRate = 8000000;
  clip.h264 = true;
  clip.gopSize = 60;
  clip.withAudio = true;
  auto grain = std::make_shared<std::vector<std::uint8_t>>(4096u * 2048u);
  std::mt19937 random(777 + static_cast<unsigned>(variant));
  std::uniform_int_distribution<int> noise(0, 12);
  for (auto& g : *grain) g = static_cast<std::uint8_t>(noise(random));
  clip.picture = [grain, variant](AVFrame& frame, int n) {
    const int pan = n * 6 + variant * 131;
    for (int y = 0; y < frame.height; ++y) {
      std::uint8_t* row = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
      const std::uint8_t* g = grain->data() + static_cast<std::size_t>(y % 2048) * 4096;
      // The noise of this frame: the grain read at another place each time.
      const std::uint8_t* t = grain->data() + static_cast<std::size_t>((y + n * 37) % 2048) * 4096;
      const int shift = n * 977;
      for (int x = 0; x < frame.width; ++x) {
        const int u = x + pan;
        const int field = 40 + (u / 7 + y / 5) % 140 + ((u / 160 + y / 120) % 2) * 30;
        row[x] = static_cast<std::uint8_t>(
            std::min(235, field + g[u % 4096] + t[(x + shift) % 4096] / 2));
      }
    }
    for (int p = 1; p <= 2; ++p) {
      for (int y = 0; y < frame.height / 2; ++y) {
        std::uint8_t* row = frame.data[p] + static_cast<std::ptrdiff_t>(y) * frame.linesize[p];
        for (int x = 0; x < frame.width / 2; ++x) {
          const int u = x + pan / 2;
          row[x] = static_cast<std::uint8_t>(p == 1 ? 90 + (u / 9 + variant * 17) % 80
                                                    : 100 + (y / 6 + variant * 29) % 70);
        }
      }
    }
  };
  return clip;
}

// Item `i` of a roll of `kind`, written to `path`.
bool makeItem(const fs::path& path, const std::string& kind, int i) {
  if (kind == "small") return writeBytes(path, graphics_bench::makePhotoJpeg(640, 480, 0.7));
  if (kind == "jpeg") return writeBytes(path, graphics_bench::makePhotoJpeg(4032, 3024, 0.9, i));
  if (kind == "heic" || kind == "heic-bare") {
    // A finer grain than the JPEGs': about 3 MB, as phones write them, and an encoder's speed
    // that makes thirty of them in minutes.
    auto photo = graphics_bench::makePhotoImage(4032, 3024, i, 6);
    // Written at half its size: 320 x 240.
    auto thumbnail = kind == "heic" ? graphics_bench::makePhotoImage(640, 480, i, 6) : nullptr;
    return writeBytes(path, omvi::testing::photos::heic(*photo, thumbnail.get(),
                                                        "2023:05:06 07:08:09", 60, "ultrafast"));
  }
  if (kind == "png") {
    auto dest = cg::ImageDestination::create("public.png", 1);
    dest->addImage(graphics_bench::makePhotoImage(1170, 2532, i));
    return writeBytes(path, dest->finalize().value_or(std::vector<std::uint8_t>{}));
  }
  if (kind == "video") {
    omvi::testing::media::writeVideo(path, phoneClip(i));
    return fs::file_size(path) > 0;
  }
  return false;
}

int makeSeed(const fs::path& dir, int count, const std::string& kind) {
  const std::string extension = kind == "heic" || kind == "heic-bare" ? ".heic"
                                : kind == "png"                       ? ".png"
                                : kind == "video"                     ? ".mp4"
                                                                      : ".jpg";
  if (kind != "small" && kind != "jpeg" && kind != "heic" && kind != "heic-bare" && kind != "png" &&
      kind != "video") {
    return 2;
  }
  fs::create_directories(dir);
  auto nameOf = [&](int i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%06d", i);
    return dir / (name + extension);
  };
  // A large roll of small photos is one file linked; the others are made side by side, each
  // encoder using threads of its own as well.
  const int distinct = kind == "small" ? 1 : count;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  const int threads = std::max(1, std::min<int>(distinct, std::thread::hardware_concurrency() / 2));
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < distinct && !failed; i = next++) {
        if (!makeItem(nameOf(i), kind, i)) failed = true;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  if (failed) return 1;
  for (int i = distinct; i < count; ++i) {
    std::error_code ec;
    fs::create_hard_link(nameOf(0), nameOf(i), ec);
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
    // The k-th cell in reading order (a reload hands the items to other cells).
    auto cellAt = [&](std::size_t k) -> std::shared_ptr<QNKVAssetCell> {
      std::vector<std::shared_ptr<QNKVAssetCell>> cells;
      for (const auto& cell : grid->collectionView()->visibleCells()) {
        if (auto asset = std::dynamic_pointer_cast<QNKVAssetCell>(cell)) cells.push_back(asset);
      }
      std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
        const auto pa = a->frame().origin, pb = b->frame().origin;
        return pa.y < pb.y || (pa.y == pb.y && pa.x < pb.x);
      });
      return k < cells.size() ? cells[k] : nullptr;
    };
    // One select tap: its CPU and wall time until every cell is final again and every selected
    // cell's background read of its photo's data has ended.
    auto tap = [&](std::size_t k) -> std::optional<std::pair<double, double>> {
      auto cell = cellAt(k);
      if (!cell) return std::nullopt;
      waitQuiet(harness);
      const double cpu = cpuSeconds();
      const auto begin = std::chrono::steady_clock::now();
      cell->selectPhotoButtonClick(*cell->selectPhotoButton());
      grid->view()->layoutIfNeeded();
      harness.pumpUntil(
          [&] {
            grid->view()->layoutIfNeeded();
            if (!visibleCellsFinal(*grid)) return false;
            for (const auto& visible : grid->collectionView()->visibleCells()) {
              auto asset = std::dynamic_pointer_cast<QNKVAssetCell>(visible);
              if (asset && asset->bigImageRequestID != 0) return false;
            }
            return true;
          },
          std::chrono::seconds(600));
      return std::pair{
          cpuSeconds() - cpu,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count()};
    };
    const std::size_t most = static_cast<std::size_t>(picker->maxImagesCount());
    for (std::size_t k = 0; k < most; ++k) {
      auto cost = tap(k);
      if (!cost) return 1;
      if (k == 0) {
        out["tapCpuSeconds"] = cost->first;
        out["tapWallSeconds"] = cost->second;
      }
      if (k + 1 == most) {
        out["tapMaxCpuSeconds"] = cost->first;
        out["tapMaxWallSeconds"] = cost->second;
      }
    }
    out["maxSelected"] = picker->selectedModels.size();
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
