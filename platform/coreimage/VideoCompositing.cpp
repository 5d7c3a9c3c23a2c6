#include "platform/coreimage/VideoCompositing.h"

#include <algorithm>
#include <cstring>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/VideoComposition.h"
#include "platform/coreimage/Context.h"
#include "platform/foundation/Json.h"

namespace ci {

AsynchronousCIImageFilteringRequest::AsynchronousCIImageFilteringRequest(
    av::VideoCompositionRequest& request)
    : request_(request), source_(Image::imageWithCVPixelBuffer(request.sourceFrame())) {}

av::Time AsynchronousCIImageFilteringRequest::compositionTime() const {
  return request_.compositionTime();
}

cg::Size AsynchronousCIImageFilteringRequest::renderSize() const { return request_.renderSize(); }

void AsynchronousCIImageFilteringRequest::finishWithImage(const ImageRef& image,
                                                          const std::shared_ptr<Context>& context) {
  const cg::Size size = request_.renderSize();
  const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
  auto renderer = context ? context : Context::contextWithOptions();
  cg::ImageRef pixels =
      image ? renderer->createCGImage(image, cg::Rect{0, 0, size.width, size.height}) : nullptr;
  auto frame = av::PixelBuffer::create(width, height, av::PixelFormat::BGRA32);
  if (!pixels || !frame || pixels->width() != width || pixels->height() != height) {
    request_.finishWithError(ns::Error(av::kAVFoundationErrorDomain, av::kAVErrorUnknown,
                                       Json{{ns::kLocalizedDescriptionKey,
                                             "The filtered frame cannot be rendered"}}));
    return;
  }
  // Premultiplied ARGB words are BGRA bytes on this machine.
  for (int y = 0; y < height; ++y) {
    std::memcpy(frame->baseAddressOfPlane(0) + y * frame->bytesPerRowOfPlane(0),
                pixels->data() + y * pixels->bytesPerRow(), static_cast<std::size_t>(width) * 4);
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
        AsynchronousCIImageFilteringRequest filtering(request);
        if (handler) handler(filtering);
      });
}

}  // namespace ci
