/*
 * Wraps each frame request of a video composition for a filter handler. The source frame becomes
 * an image read in place. The handler answers with finishWithImage or finishWithError.
 * finishWithImage renders into a new pixel buffer of the request, and any failure there ends the
 * request with an unknown error instead.
 */
#include "platform/coreimage/VideoCompositing.h"

#include <algorithm>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/VideoComposition.h"
#include "platform/coreimage/Context.h"
#include "platform/foundation/Json.h"

namespace ci {

AsynchronousCIImageFilteringRequest::AsynchronousCIImageFilteringRequest(
    av::VideoCompositionRequest& request)
    : request_(request),
      // The reader hands the frame on and never writes it again.
      source_(Image::imageWithCVPixelBuffer(request.sourceFrame(), Image::FrameReading::InPlace)) {}

av::Time AsynchronousCIImageFilteringRequest::compositionTime() const {
  return request_.compositionTime();
}

cg::Size AsynchronousCIImageFilteringRequest::renderSize() const { return request_.renderSize(); }

void AsynchronousCIImageFilteringRequest::finishWithImage(const ImageRef& image,
                                                          const std::shared_ptr<Context>& context) {
  const cg::Size size = request_.renderSize();
  // With no context given, a context with default options is made for this frame.
  auto renderer = context ? context : Context::contextWithOptions();
  av::PixelBufferRef frame = request_.newPixelBuffer();
  // A missing image, a missing buffer or a failed render all give the same error. The region
  // rendered starts at the origin: a 1920 x 1080 render size takes (0, 0) to (1920, 1080) of the
  // image.
  if (!image || !frame ||
      !renderer->render(image, *frame, cg::Rect{0, 0, size.width, size.height})) {
    request_.finishWithError(
        ns::Error(av::kAVFoundationErrorDomain, av::kAVErrorUnknown,
                  Json{{ns::kLocalizedDescriptionKey, "The filtered frame cannot be rendered"}}));
    return;
  }
  request_.finishWithComposedVideoFrame(std::move(frame));
}

void AsynchronousCIImageFilteringRequest::finishWithError(ns::Error error) {
  request_.finishWithError(std::move(error));
}

std::shared_ptr<av::VideoComposition> videoCompositionWithAsset(
    const std::shared_ptr<av::Asset>& asset,
    std::function<void(AsynchronousCIImageFilteringRequest&)> handler) {
  return av::VideoComposition::videoCompositionWithAsset(
      asset, [handler = std::move(handler)](av::VideoCompositionRequest& request) {
        // The wrapper holds the request by reference and lives only for this handler call.
        AsynchronousCIImageFilteringRequest filtering(request);
        if (handler) handler(filtering);
      });
}

}  // namespace ci
