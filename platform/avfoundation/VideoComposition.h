#pragma once

#include "platform/avfoundation/Time.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Size.h"

namespace av {

// How an export draws the frames of an asset's video track: one instruction over the whole asset
// whose layer transform turns the stored frames (quarter turns, as a track's preferred transform
// does), scaled to fill `renderSize`, one frame per `frameDuration`. The device's mutable video
// composition, reduced to what the app builds. Plain value type.
class VideoComposition {
 public:
  cg::Size renderSize() const { return renderSize_; }
  void setRenderSize(cg::Size size) { renderSize_ = size; }
  // An invalid duration keeps the source's frame timing.
  Time frameDuration() const { return frameDuration_; }
  void setFrameDuration(Time duration) { frameDuration_ = duration; }
  cg::AffineTransform layerTransform() const { return layerTransform_; }
  void setLayerTransform(const cg::AffineTransform& transform) { layerTransform_ = transform; }

 private:
  cg::Size renderSize_;
  Time frameDuration_;
  cg::AffineTransform layerTransform_;
};

}  // namespace av
