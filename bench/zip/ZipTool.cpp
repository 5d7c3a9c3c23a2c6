// The zip feature's jobs as single commands, for whole-process comparisons with the standard
// tools (time and peak memory, see compare_with_tools.sh):
//   zip_tool make-tree DIR MEGABYTES        a seeded tree of text, binary and tiny files
//   zip_tool make-file OUT MEGABYTES        one file of the same mix, a megabyte at a time
//   zip_tool zip DIR OUT.zip                the folder's contents, as the page's compress:
//   zip_tool unzip IN.zip DIR               as the page's decompress:
//   zip_tool make-image OUT.jpg             a 4000x3000 photograph-like JPEG
//   zip_tool make-large-image OUT.jpg W H [adobe]  a W x H photograph-like JPEG written row by
//                                           row, optionally tagged Adobe RGB
//   zip_tool make-progressive OUT.jpg W H   a flat progressive JPEG (a few MB at any size)
//   zip_tool make-stored-png OUT.png W H    an RGB PNG stored uncompressed (W x H x 3 bytes)
//   zip_tool info IN                        width and height as the page's getImageInfo: reads
//   zip_tool info-whole IN                  the same from the whole file read into memory
//   zip_tool image IN OUT.jpg WIDTH QUALITY the page's compressImage: (percent quality)
//   zip_tool make-video OUT.mp4 W H FPS SECONDS   an H.264 + AAC clip with motion
//   zip_tool video IN OUT.mp4 W H FPS BITRATE     the video compressor
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <string>

#include "bench/graphics/BenchInput.h"
#include "bench/zip/ZipBenchInput.h"
#include "platform/base/ProcessState.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/ImageSource.h"
#include "plugins/zip/PGZip.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/kit/ZipArchive.h"
#include "runtime/media/QNVideoInfoModel.h"
#include "testing/PathPlaces.h"
#include "testing/StreamedImage.h"

namespace fs = std::filesystem;

namespace {

int usage(const char* name) {
  std::fprintf(
      stderr,
      "usage: %s make-tree DIR MB | make-file OUT MB | zip DIR OUT | unzip IN DIR |\n"
      "       make-image OUT | make-large-image OUT W H [adobe] | make-progressive OUT W H |\n"
      "       make-stored-png OUT W H | info IN | info-whole IN |\n"
      "       image IN OUT WIDTH QUALITY | make-video OUT W H FPS SECONDS |\n"
      "       video IN OUT W H FPS BITRATE\n",
      name);
  return 2;
}

// A sandbox for the app in a fresh folder: the image work only reads and writes there.
fs::path makeHome() {
  std::string pattern = (fs::temp_directory_path() / "zip-tool-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  base::ProcessState::setHomeDirectory(pattern);
  return pattern;
}

int compressImage(const fs::path& input, const fs::path& output, int width, int quality) {
  fs::path home = makeHome();
  if (home.empty()) return 1;
  const fs::path doc = omvi::core::CoreAppInfo::defaultAppInfo()->documentPath();
  fs::create_directories(doc);
  const fs::path in = doc / ("in" + input.extension().string());
  std::error_code ec;
  fs::create_hard_link(fs::absolute(input), in, ec);
  if (ec) fs::copy_file(input, in);
  auto plugin = std::make_shared<PGZip>();
  Json result;
  long code = plugin->compressImageNow({{"src", in.string()},
                                        {"dst", (doc / "out.jpg").string()},
                                        {"width", width},
                                        {"quality", quality},
                                        {"overwrite", true}},
                                       "", result);
  if (code == 0) fs::rename(doc / "out.jpg", output, ec);
  fs::remove_all(home);
  if (code != 0) std::fprintf(stderr, "compressImage answered %ld\n", code);
  return code == 0 && !ec ? 0 : 1;
}

// Smooth colour fields with seeded noise, as makePhotoJpeg, without holding the picture.
int makeLargeImage(const fs::path& output, int width, int height,
                   const std::vector<std::uint8_t>& profile) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> noise(-12, 12);
  auto fill = [&](int y, std::uint8_t* rgb, int w) {
    auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (int x = 0; x < w; ++x) {
      rgb[3 * x] = clamp(static_cast<int>(255LL * x / w) + noise(random));
      rgb[3 * x + 1] = clamp(static_cast<int>(255LL * y / height) + noise(random));
      rgb[3 * x + 2] = clamp(128 + ((x / 97 + y / 61) % 2) * 60 + noise(random));
    }
  };
  return omvi::testing::image::writeJpeg(output, width, height, fill, 90, profile) ? 0 : 1;
}

// The picture's size from its header; `whole` reads the file into memory first.
int imageInfo(const fs::path& input, bool whole) {
  std::shared_ptr<cg::ImageSource> source;
  if (whole) {
    std::ifstream in(input, std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    source = cg::ImageSource::createWithData(std::move(data));
  } else {
    source = cg::ImageSource::createWithFile(input);
  }
  if (!source || source->count() == 0) return 1;
  const auto properties = source->propertiesAtIndex(0);
  std::printf("%d x %d\n", properties.pixelWidth, properties.pixelHeight);
  return 0;
}

int compressVideo(const fs::path& input, const fs::path& output, double w, double h, double fps,
                  long bitRate) {
  std::promise<bool> done;
  QNVideoInfoModel::compressVideoWithVideoUrl(
      ns::Url::fileUrlWithPath(fs::absolute(input), false), fs::absolute(output).string(), bitRate,
      fps, w, h, [&](const std::optional<Json>& result) { done.set_value(result.has_value()); });
  return done.get_future().get() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage(argv[0]);
  const std::string job = argv[1];
  if (job == "make-tree" && argc == 4) return zip_bench::makeTree(argv[2], std::atof(argv[3]));
  if (job == "make-file" && argc == 4) return zip_bench::makeFile(argv[2], std::atof(argv[3]));
  if (job == "zip" && argc == 4) {
    const ns::FileDescriptor folder = omvi::testing::openPath(argv[2], O_RDONLY | O_DIRECTORY);
    return omvi::kit::ZipArchive::createZipFileAtPlace(omvi::testing::placeOfPath(argv[3]),
                                                       folder.get())
               ? 0
               : 1;
  }
  if (job == "unzip" && argc == 4) {
    const ns::FileDescriptor archive = omvi::testing::openPath(argv[2]);
    return omvi::kit::ZipArchive::unzipFileToPlace(
               archive.get(), omvi::testing::destinationOfPath(argv[3]), true, std::nullopt)
               ? 0
               : 1;
  }
  if (job == "make-image" && argc == 3) {
    auto data = graphics_bench::makePhotoJpeg(4000, 3000);
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    return data.empty() ? 1 : 0;
  }
  if (job == "make-large-image" && (argc == 5 || argc == 6)) {
    std::vector<std::uint8_t> profile;
    if (argc == 6 && std::string(argv[5]) == "adobe")
      profile = omvi::testing::image::adobeRGBProfile();
    return makeLargeImage(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), profile);
  }
  if (job == "make-progressive" && argc == 5) {
    return omvi::testing::image::writeFlatProgressiveJpeg(argv[2], std::atoi(argv[3]),
                                                          std::atoi(argv[4]), {40, -20, 20})
               ? 0
               : 1;
  }
  if (job == "make-stored-png" && argc == 5) {
    auto fill = [](int y, std::uint8_t* rgb, int width) {
      for (int x = 0; x < width; ++x) {
        rgb[3 * x] = static_cast<std::uint8_t>(x);
        rgb[3 * x + 1] = static_cast<std::uint8_t>(y);
        rgb[3 * x + 2] = 128;
      }
    };
    return omvi::testing::image::writePng(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), fill, {},
                                          0)
               ? 0
               : 1;
  }
  if ((job == "info" || job == "info-whole") && argc == 3) return imageInfo(argv[2], job != "info");
  if (job == "image" && argc == 6) {
    return compressImage(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if (job == "make-video" && argc == 7) {
    return zip_bench::makeVideo(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                std::atof(argv[6]));
  }
  if (job == "video" && argc == 8) {
    return compressVideo(argv[2], argv[3], std::atof(argv[4]), std::atof(argv[5]),
                         std::atof(argv[6]), std::atol(argv[7]));
  }
  return usage(argv[0]);
}
