#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/avfoundation/PixelBuffer.h"
#include "platform/avfoundation/Time.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Size.h"

namespace av {

class Asset;

// How one track's frames are placed in the picture over an instruction's range: a transform
// from a time on (the device's layer instruction). Quarter turns are exact. Plain value type.
struct VideoCompositionLayerInstruction {
  int trackID = 0;
  std::vector<std::pair<Time, cg::AffineTransform>> transforms;  // by time

  void setTransform(const cg::AffineTransform& transform, const Time& at);
  cg::AffineTransform transformAtTime(const Time& time) const;
};

// What the picture shows over `timeRange`: the layers, top first.
struct VideoCompositionInstruction {
  TimeRange timeRange;
  std::vector<VideoCompositionLayerInstruction> layerInstructions;
};

// One output frame asked of a frame handler: the source frame already upright at the render
// size, its composition time, and the answer. Called on a worker thread; finish exactly once.
class VideoCompositionRequest {
 public:
  VideoCompositionRequest(PixelBufferRef sourceFrame, Time compositionTime, cg::Size renderSize,
                          std::shared_ptr<PixelBufferPool> pool = nullptr)
      : source_(std::move(sourceFrame)),
        time_(compositionTime),
        renderSize_(renderSize),
        pool_(std::move(pool)) {}

  // A frame of the render size in the reader's pixel format ('420v' unless its settings ask
  // for another).
  const PixelBufferRef& sourceFrame() const { return source_; }
  Time compositionTime() const { return time_; }
  cg::Size renderSize() const { return renderSize_; }
  // A frame of the render size to compose into, in the source frame's format: from the
  // reader's pool, its pixels unspecified; nullptr for an empty size.
  PixelBufferRef newPixelBuffer() const;

  void finishWithComposedVideoFrame(PixelBufferRef frame) { result_ = std::move(frame); }
  void finishWithError(ns::Error error) { error_ = std::move(error); }

  const PixelBufferRef& result() const { return result_; }
  const std::optional<ns::Error>& error() const { return error_; }

 private:
  PixelBufferRef source_;
  Time time_;
  cg::Size renderSize_;
  std::shared_ptr<PixelBufferPool> pool_;
  PixelBufferRef result_;
  std::optional<ns::Error> error_;
};

// How a reader or an export draws the frames of an asset's video (the device's mutable video
// composition): instructions with layer transforms, scaled to fill `renderSize`, one frame per
// `frameDuration`, or a handler that makes each frame. Without instructions `layerTransform`
// places the first video track. Plain value type.
class VideoComposition {
 public:
  using FrameHandler = std::function<void(VideoCompositionRequest&)>;

  // The handler form: each output frame goes through `handler` with the first video track's
  // frame turned upright; render size the track's display size, 30 frames a second.
  static std::shared_ptr<VideoComposition> videoCompositionWithAsset(
      const std::shared_ptr<Asset>& asset, FrameHandler handler);

  cg::Size renderSize() const { return renderSize_; }
  void setRenderSize(cg::Size size) { renderSize_ = size; }
  // An invalid duration keeps the source's frame timing.
  Time frameDuration() const { return frameDuration_; }
  void setFrameDuration(Time duration) { frameDuration_ = duration; }
  cg::AffineTransform layerTransform() const { return layerTransform_; }
  void setLayerTransform(const cg::AffineTransform& transform) { layerTransform_ = transform; }
  const std::vector<VideoCompositionInstruction>& instructions() const { return instructions_; }
  void setInstructions(std::vector<VideoCompositionInstruction> instructions) {
    instructions_ = std::move(instructions);
  }
  const FrameHandler& frameHandler() const { return handler_; }
  void setFrameHandler(FrameHandler handler) { handler_ = std::move(handler); }

  // Where `trackID`'s frames go at `time`.
  cg::AffineTransform transformForTrack(int trackID, const Time& time) const;

 private:
  cg::Size renderSize_;
  Time frameDuration_;
  cg::AffineTransform layerTransform_;
  std::vector<VideoCompositionInstruction> instructions_;
  FrameHandler handler_;
};
using MutableVideoComposition = VideoComposition;

}  // namespace av
