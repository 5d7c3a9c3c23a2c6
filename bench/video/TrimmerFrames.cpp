// The trimmer's frame row as one command, for whole-process timing beside ffmpeg:
//   trimmer_frames INPUT.mp4 OUT_DIR [zero|default]
// asks the asynchronous image generator for what a 300-point trimmer strip 40 points high on a
// scale-2 screen asks: 15 frames evenly along the video (duration ÷ 15 in its timescale) fitting
// the 16:9 thumbnail of 80 pixels high, upright; writes each as OUT_DIR/N.png. "zero" asks for
// the exact frames (the default), "default" leaves the tolerances at their defaults.
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetImageGenerator.h"
#include "platform/avfoundation/AssetTrack.h"
#include "platform/base/Clock.h"
#include "platform/graphics/UIImage.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: trimmer_frames INPUT.mp4 OUT_DIR [zero|default]\n");
    return 2;
  }
  base::Clock::useReal();
  const std::filesystem::path out = argv[2];
  std::filesystem::create_directories(out);
  auto asset = av::Asset::assetWithPath(argv[1]);
  const av::Time duration = asset->duration();
  auto tracks = asset->tracksWithMediaType(av::kMediaTypeVideo);
  if (!duration.isNumeric() || tracks.empty()) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  constexpr int kCount = 15;
  const double height = 40 * 2;
  const cg::Size natural = tracks.front()->naturalSize();
  auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset);
  generator->setMaximumSize({natural.width / natural.height * height, height});
  generator->setAppliesPreferredTrackTransform(true);
  if (argc < 4 || std::string(argv[3]) == "zero") {
    generator->setRequestedTimeToleranceBefore(av::Time::zero());
    generator->setRequestedTimeToleranceAfter(av::Time::zero());
  }
  std::vector<av::Time> times;
  const std::int64_t step = duration.value / kCount;
  for (int i = 0; i < kCount; ++i) times.push_back(av::Time::make(step * i, duration.timescale));

  std::mutex mutex;
  std::condition_variable answered;
  int answers = 0, failures = 0;
  generator->generateCGImagesAsynchronouslyForTimes(
      times, [&](av::Time requested, cg::ImageRef image, av::Time, av::AssetImageGeneratorResult,
                 const std::optional<ns::Error>&) {
        std::optional<std::vector<std::uint8_t>> png;
        if (image) png = ui::ImagePNGRepresentation(*ui::Image::imageWithCGImage(image, 2));
        if (png) {
          std::ofstream(out / (std::to_string(requested.value / step) + ".png"), std::ios::binary)
              .write(reinterpret_cast<const char*>(png->data()),
                     static_cast<std::streamsize>(png->size()));
        }
        std::lock_guard lock(mutex);
        failures += !png;
        ++answers;
        answered.notify_one();
      });
  std::unique_lock lock(mutex);
  answered.wait(lock, [&] { return answers == kCount; });
  return failures ? 1 : 0;
}
