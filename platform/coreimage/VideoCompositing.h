#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/avfoundation/Time.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/Size.h"

namespace av {
class Asset;
class VideoComposition;
class VideoCompositionRequest;
}  // namespace av

namespace ci {

class Context;

// One output frame of a Core Image video composition: the upright source frame as an image,
// its composition time, and the answer (the device's AVAsynchronousCIImageFilteringRequest).
// Worker thread; finish once.
class AsynchronousCIImageFilteringRequest {
 public:
  explicit AsynchronousCIImageFilteringRequest(av::VideoCompositionRequest& request);

  const ImageRef& sourceImage() const { return source_; }
  av::Time compositionTime() const;
  cg::Size renderSize() const;

  // Renders the render size's rectangle of `image` into the output frame; a nullptr context
  // renders with a plain one.
  void finishWithImage(const ImageRef& image, const std::shared_ptr<Context>& context);
  void finishWithError(ns::Error error);

 private:
  av::VideoCompositionRequest& request_;
  ImageRef source_;
};

// The device's videoCompositionWithAsset:applyingCIFiltersWithHandler:.
std::shared_ptr<av::VideoComposition> videoCompositionWithAsset(
    const std::shared_ptr<av::Asset>& asset,
    std::function<void(AsynchronousCIImageFilteringRequest&)> handler);

}  // namespace ci
