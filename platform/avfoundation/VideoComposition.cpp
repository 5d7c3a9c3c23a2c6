/*
 * Describes how video frames are placed. A layer instruction keeps its transforms sorted by time,
 * and a lookup takes the last transform at or before a time. transformForTrack picks the
 * instruction for a time and then the track's layer in it. A request's new buffer comes from the
 * pool when the pool's size matches. videoCompositionWithAsset builds a one-instruction
 * composition that turns the first video track upright.
 */
#include "platform/avfoundation/VideoComposition.h"

#include <algorithm>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/MediaPipeline.h"

namespace av {

void VideoCompositionLayerInstruction::setTransform(const cg::AffineTransform& transform,
                                                    const Time& at) {
  // Finds the first entry not before `at`, which keeps the list in ascending order. An equal time
  // at another timescale, such as 1/2 and 15/30, replaces that entry instead of adding a second
  // one.
  auto it = std::find_if(transforms.begin(), transforms.end(),
                         [&](const auto& entry) { return compare(entry.first, at) >= 0; });
  if (it != transforms.end() && compare(it->first, at) == 0) {
    it->second = transform;
  } else {
    transforms.insert(it, {at, transform});
  }
}

cg::AffineTransform VideoCompositionLayerInstruction::transformAtTime(const Time& time) const {
  cg::AffineTransform transform = cg::AffineTransform::identity();
  for (const auto& [at, value] : transforms) {
    // With entries at 0 s and 5 s, a time of 3 s gets the first entry; a time before every entry
    // gets the identity.
    if (compare(at, time) > 0) break;
    transform = value;
  }
  return transform;
}

PixelBufferRef VideoCompositionRequest::newPixelBuffer() const {
  const int width = static_cast<int>(renderSize_.width),
            height = static_cast<int>(renderSize_.height);
  // The size is truncated, so 1279.6 becomes 1279. A pool of another size is bypassed for a fresh
  // buffer in the source's format, or BGRA32 without a source.
  if (pool_ && pool_->width() == width && pool_->height() == height)
    return pool_->createPixelBuffer();
  return PixelBuffer::create(width, height,
                             source_ ? source_->pixelFormatType() : PixelFormat::BGRA32);
}

cg::AffineTransform VideoComposition::transformForTrack(int trackID, const Time& time) const {
  if (instructions_.empty()) return layerTransform_;
  for (const auto& instruction : instructions_) {
    // Only instructions that start at or before `time` without containing it are skipped. With
    // ranges [0,5) and [10,15), time 7 skips the first and uses the second, since 7 is before 10.
    if (!instruction.timeRange.containsTime(time) &&
        compare(time, instruction.timeRange.start) >= 0) {
      continue;
    }
    for (const auto& layer : instruction.layerInstructions) {
      if (layer.trackID == trackID) return layer.transformAtTime(time);
    }
    // A track absent from the chosen instruction is left untransformed.
    return cg::AffineTransform::identity();
  }
  // Past the last instruction the last one holds.
  for (const auto& layer : instructions_.back().layerInstructions) {
    if (layer.trackID == trackID) return layer.transformAtTime(time);
  }
  return cg::AffineTransform::identity();
}

std::shared_ptr<VideoComposition> VideoComposition::videoCompositionWithAsset(
    const std::shared_ptr<Asset>& asset, FrameHandler handler) {
  auto composition = std::make_shared<VideoComposition>();
  // 1/30 s per frame is 30 frames a second.
  composition->setFrameDuration(Time::make(1, 30));
  composition->setFrameHandler(std::move(handler));
  if (!asset) return composition;
  auto tracks = asset->tracksWithMediaType(kMediaTypeVideo);
  if (tracks.empty()) return composition;
  const auto& track = tracks.front();
  const cg::Size size = track->naturalSize();
  const cg::AffineTransform turn = track->preferredTransform();
  // An odd number of quarter turns swaps the sides, so 1920×1080 becomes 1080×1920.
  const bool sideways = pipeline::quarterTurns(turn) % 2 == 1;
  composition->setRenderSize(sideways ? cg::Size{size.height, size.width} : size);
  VideoCompositionLayerInstruction layer;
  layer.trackID = track->trackID();
  // Set at time zero, the turn holds over the whole range.
  layer.setTransform(turn, Time::zero());
  composition->setInstructions(
      {VideoCompositionInstruction{TimeRange::make(Time::zero(), asset->duration()), {layer}}});
  return composition;
}

}  // namespace av
