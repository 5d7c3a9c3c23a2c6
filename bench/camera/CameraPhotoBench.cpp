// The camera's photo step on a 12-megapixel picture: the decoded image sized to a longer side of
// 1280, upright, JPEG-encoded and written to disk (the default capture), timed beside
// `vipsthumbnail --size 1280x1280` on the same JPEG file (vipsthumbnail's whole run, which also
// decodes). Our decode is timed on its own as well, so the two whole jobs compare too.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/graphics/BenchInput.h"
#include "picker/PGCameraOption.h"
#include "platform/graphics/UIImage.h"
#include "plugins/camera/PGCamera.h"

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
  static const fs::path path = [] {
    fs::path dir = fs::temp_directory_path() / "omvi-camera-bench";
    fs::create_directories(dir);
    auto data = graphics_bench::makePhotoJpeg(4032, 3024);
    std::ofstream(dir / "photo.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    return dir;
  }();
  return path;
}

void BM_CameraPhotoStep(benchmark::State& state) {
  auto image = ui::Image::imageWithContentsOfFile(folder() / "photo.jpg");
  PGCameraOption option;
  std::string out = (folder() / "ours.jpg").string();
  for (auto _ : state) {
    if (!PGCamera::writePhoto(image, option, out)) state.SkipWithError("photo not written");
  }
}
BENCHMARK(BM_CameraPhotoStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CameraDecode(benchmark::State& state) {
  for (auto _ : state) {
    auto image = ui::Image::imageWithContentsOfFile(folder() / "photo.jpg");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_CameraDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsThumbnail(benchmark::State& state) {
  std::string command = "vipsthumbnail '" + (folder() / "photo.jpg").string() +
                        "' --size 1280x1280 -o '" + (folder() / "vips.jpg").string() +
                        "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("vipsthumbnail failed");
  }
}
BENCHMARK(BM_VipsThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
