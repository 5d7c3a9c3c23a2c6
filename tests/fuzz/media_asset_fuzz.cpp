// libFuzzer target over the media reading: whatever the bytes of a file, opening it as an asset,
// making its first image and reading some samples of each track (and of the tracks mixed) must
// end in samples or a clean error, never a crash or a sanitizer report.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetImageGenerator.h"
#include "platform/avfoundation/AssetReader.h"
#include "platform/avfoundation/MediaSettings.h"
#include "platform/foundation/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("media_asset_fuzz_" + std::to_string(getpid()) + ".mp4");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto asset = av::Asset::assetWithPath(path);
  if (!asset->duration().isValid()) return 0;

  auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset);
  generator->setAppliesPreferredTrackTransform(true);
  generator->setMaximumSize({64, 64});
  ns::Error error;
  (void)generator->copyCGImageAtTime(av::Time::make(1, 600), nullptr, &error);

  auto reader = av::AssetReader::assetReaderWithAsset(asset, &error);
  if (!reader) return 0;
  // A few seconds at most: the bytes choose the durations.
  reader->setTimeRange(av::TimeRange::make(av::Time::zero(), av::Time::make(2, 1)));
  std::vector<std::shared_ptr<av::AssetReaderOutput>> outputs;
  const Json pcm{{av::kAVFormatIDKey, av::kAudioFormatLinearPCM}};
  for (const auto& track : asset->tracks()) {
    const cg::Size size = track->naturalSize();
    if (track->mediaType() == av::kMediaTypeVideo && (size.width > 2048 || size.height > 2048)) {
      continue;
    }
    if (track->mediaType() != av::kMediaTypeVideo && track->mediaType() != av::kMediaTypeAudio) {
      continue;
    }
    auto output = av::AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(track, &pcm);
    if (reader->canAddOutput(output)) {
      reader->addOutput(output);
      outputs.push_back(output);
    }
  }
  auto sounds = asset->tracksWithMediaType(av::kMediaTypeAudio);
  if (!sounds.empty()) {
    auto mixed =
        av::AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(sounds, &pcm);
    if (reader->canAddOutput(mixed)) {
      reader->addOutput(mixed);
      outputs.push_back(mixed);
    }
  }
  if (!reader->startReading()) return 0;
  for (const auto& output : outputs) {
    for (int i = 0; i < 8; ++i) {
      if (!output->copyNextSampleBuffer()) break;
    }
  }
  reader->cancelReading();
  return 0;
}
