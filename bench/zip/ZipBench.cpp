// In-process timings of the zip feature's engines on smaller inputs than the whole-process
// comparisons (compare_with_tools.sh): zipping and unzipping a 20 MB tree, a 12-megapixel photo
// made 1080 pixels wide, and a two-second 720p clip made 360p.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "bench/graphics/BenchInput.h"
#include "bench/zip/ZipBenchInput.h"
#include "platform/base/ProcessState.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "plugins/zip/PGZip.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/kit/ZipArchive.h"
#include "runtime/media/QNVideoInfoModel.h"
#include "testing/PathPlaces.h"

namespace fs = std::filesystem;

namespace {

// One folder for every input and output of the run, made once.
const fs::path& workFolder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "zip-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    base::ProcessState::setHomeDirectory(pattern);
    return fs::path(pattern);
  }();
  return folder;
}

const fs::path& tree() {
  static const fs::path path = [] {
    fs::path root = workFolder() / "tree";
    zip_bench::makeTree(root, 20);
    return root;
  }();
  return path;
}

bool zipFolder(const fs::path& zip, const fs::path& folder) {
  const ns::FileDescriptor opened = omvi::testing::openPath(folder, O_RDONLY | O_DIRECTORY);
  return omvi::kit::ZipArchive::createZipFileAtPlace(omvi::testing::placeOfPath(zip), opened.get())
      .ok();
}

void BM_ZipFolder(benchmark::State& state) {
  const fs::path zip = workFolder() / "tree.zip";
  for (auto _ : state) {
    fs::remove(zip);
    if (!zipFolder(zip, tree())) state.SkipWithError("zip");
  }
  state.SetBytesProcessed(state.iterations() * 20LL * 1024 * 1024);
}
BENCHMARK(BM_ZipFolder)->Unit(benchmark::kMillisecond);

void BM_UnzipArchive(benchmark::State& state) {
  const fs::path zip = workFolder() / "unzip.zip";
  if (!fs::exists(zip)) zipFolder(zip, tree());
  const fs::path out = workFolder() / "out";
  for (auto _ : state) {
    const ns::FileDescriptor archive = omvi::testing::openPath(zip);
    if (!omvi::kit::ZipArchive::unzipFileToPlace(
            archive.get(), omvi::testing::destinationOfPath(out), true, std::nullopt)) {
      state.SkipWithError("unzip");
    }
  }
  state.SetBytesProcessed(state.iterations() * 20LL * 1024 * 1024);
}
BENCHMARK(BM_UnzipArchive)->Unit(benchmark::kMillisecond);

void BM_CompressImage(benchmark::State& state) {
  const fs::path doc = omvi::core::CoreAppInfo::defaultAppInfo()->documentPath();
  fs::create_directories(doc);
  const fs::path photo = doc / "photo.jpg";
  if (!fs::exists(photo)) {
    auto data = graphics_bench::makePhotoJpeg(4000, 3000);
    std::ofstream(photo, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
  }
  auto plugin = std::make_shared<PGZip>();
  const Json options = {{"src", photo.string()},
                        {"dst", (doc / "small.jpg").string()},
                        {"width", 1080},
                        {"quality", 80},
                        {"overwrite", true}};
  for (auto _ : state) {
    Json result;
    if (plugin->compressImageNow(options, "", result) != 0) state.SkipWithError("image");
  }
}
BENCHMARK(BM_CompressImage)->Unit(benchmark::kMillisecond);

void BM_CompressVideo(benchmark::State& state) {
  const fs::path clip = workFolder() / "clip.mp4";
  if (!fs::exists(clip)) zip_bench::makeVideo(clip, 1280, 720, 30, 2);
  const fs::path out = workFolder() / "small.mp4";
  for (auto _ : state) {
    fs::remove(out);
    std::promise<bool> done;
    QNVideoInfoModel::compressVideoWithVideoUrl(
        ns::Url::fileUrlWithPath(clip, false), out.string(), 1500000, 30, 640, 360,
        [&](const std::optional<Json>& result) { done.set_value(result.has_value()); });
    if (!done.get_future().get()) state.SkipWithError("video");
  }
}
BENCHMARK(BM_CompressVideo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(workFolder(), ec);
  return 0;
}
