/*
 * Reads the first video track's preferred transform to derive a quarter-turn angle and the
 * displayed size. It also grabs an upright first frame through an image generator. That frame is
 * redrawn into a fresh bitmap context when one can be made; otherwise the generator's image is
 * returned as it is.
 */
#include "editor/video/MZAssetDegress.h"

#include <cmath>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetImageGenerator.h"
#include "platform/base/Log.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Screen.h"

namespace MZAssetDegress {
namespace {

// Compares only the linear part, with exact equality, and ignores the translation. Any other
// matrix therefore falls through to 0 in mz_degressFromVideo.
bool is(const cg::AffineTransform& t, double a, double b, double c, double d) {
  return t.a == a && t.b == b && t.c == c && t.d == d;
}

}  // namespace

int mz_degressFromVideo(const av::Asset& asset) {
  auto tracks = asset.tracksWithMediaType(av::kMediaTypeVideo);
  if (tracks.empty()) return 0;
  const cg::AffineTransform t = tracks.front()->preferredTransform();
  if (is(t, 0, 1, -1, 0)) return 90;
  if (is(t, 0, -1, 1, 0)) return 270;
  if (is(t, 1, 0, 0, 1)) return 0;
  if (is(t, -1, 0, 0, -1)) return 180;
  return 0;
}

cg::Size videoNaturalSize(const av::Asset& asset) {
  auto tracks = asset.tracksWithMediaType(av::kMediaTypeVideo);
  if (tracks.empty()) {
    base::log(base::LogLevel::kInfo, "Error reading the transformed video track");
    return {};
  }
  const cg::Size n = tracks.front()->naturalSize();
  const cg::AffineTransform t = tracks.front()->preferredTransform();
  // Applies the linear part to the size vector and drops the signs. For example, 1920x1080 under
  // the 90-degree matrix (0, 1, -1, 0) gives |-1080| by |1920|, that is 1080x1920.
  return {std::abs(t.a * n.width + t.c * n.height), std::abs(t.b * n.width + t.d * n.height)};
}

cg::ImageRef mz_firstImageWithSize(const std::shared_ptr<av::Asset>& asset, cg::Size size,
                                   ns::Error* error) {
  auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset);
  generator->setAppliesPreferredTrackTransform(true);
  generator->setApertureMode(av::kAssetImageGeneratorApertureModeEncodedPixels);
  generator->setMaximumSize(size);
  // The requested time is one tick of the asset's own timescale. 600 is used when there is no
  // asset or the timescale is not positive.
  const std::int32_t timescale = asset ? asset->duration().timescale : 0;
  ns::Error generated;
  cg::ImageRef frame = generator->copyCGImageAtTime(
      av::Time::make(1, timescale > 0 ? timescale : 600), nullptr, &generated);
  if (!frame) {
    base::log(base::LogLevel::kInfo, "thumbnailImageGenerationError " + generated.description());
    if (error) *error = generated;
    return nullptr;
  }
  // Redrawn into a bitmap of the shared sRGB space (the one colour space of this stand-in):
  // alpha first and premultiplied when the frame has it, else the first byte skipped.
  auto context = cg::Context::createBitmap(frame->width(), frame->height(), !frame->hasAlpha());
  // A failed context or a failed image keeps the generator's frame, so a non-null result does not
  // prove that the redraw happened.
  if (!context) return frame;
  context->drawImage(
      cg::Rect{0, 0, static_cast<double>(frame->width()), static_cast<double>(frame->height())},
      *frame);
  cg::ImageRef redrawn = context->makeImage();
  return redrawn ? redrawn : frame;
}

cg::ImageRef mz_firstImage(const std::shared_ptr<av::Asset>& asset, ns::Error* error) {
  auto screen = ui::Screen::mainScreen();
  const cg::Rect bounds = screen->bounds();
  // Screen bounds are in points, so 390x844 at scale 3 asks for at most 1170x2532 pixels.
  const double scale = screen->scale();
  return mz_firstImageWithSize(asset, {bounds.size.width * scale, bounds.size.height * scale},
                               error);
}

}  // namespace MZAssetDegress
