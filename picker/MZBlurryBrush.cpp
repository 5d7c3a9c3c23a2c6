/*
 * Pixel and geometry operations on images: turning upright, fitting, filling, cropping, merging,
 * rotating, sampling one pixel, mosaic and blur. Most draw through drawnInImageContext, which
 * opens an image context at a given size and scale, runs the drawing and returns the context's
 * image. Mosaic and blur instead copy the bitmap into a tightly packed buffer of 4 bytes per
 * pixel, work on the bytes directly and wrap the buffer as a new bitmap. No state is kept between
 * calls.
 */
#include "picker/MZBlurryBrush.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>

#include "platform/base/Log.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"

namespace UIImage_MZBlurryBrush {

namespace {

using Pixels = std::vector<std::uint8_t>;

// These four orientations store the bitmap with width and height swapped relative to the upright
// image.
bool isSidewaysOrientation(ui::ImageOrientation orientation) {
  return orientation == ui::ImageOrientation::Left || orientation == ui::ImageOrientation::Right ||
         orientation == ui::ImageOrientation::LeftMirrored ||
         orientation == ui::ImageOrientation::RightMirrored;
}

// The bitmap's words in a tightly packed copy (4 bytes per pixel, rows top to bottom, in cairo's
// native-endian ARGB32: bytes B, G, R, A on this machine as in the device's image contexts).
Pixels packedPixels(const cg::Image& image) {
  // Source rows may be padded past width x 4 bytes, so only the first width x 4 bytes of each row
  // are copied.
  Pixels pixels(static_cast<std::size_t>(image.width()) * image.height() * 4);
  std::size_t row = static_cast<std::size_t>(image.width()) * 4;
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(pixels.data() + y * row, image.data() + y * image.bytesPerRow(), row);
  }
  return pixels;
}

cg::ImageRef imageFromPacked(const Pixels& pixels, int width, int height,
                             cg::ImageAlphaInfo alphaInfo) {
  return cg::Image::createWithPixels(width, height, pixels.data(),
                                     static_cast<std::size_t>(width) * 4, alphaInfo);
}

// One 2-D box average of an odd size with the edges extended, rounded to nearest.
void boxBlur(const Pixels& in, Pixels& out, int width, int height, int box) {
  // For box 9, half is 4 and each window spans x-4 to x+4.
  int half = box / 2;
  // The horizontal pass keeps unrounded sums in 32 bits per channel, so the vertical pass divides
  // only once, by box squared.
  std::vector<std::uint32_t> rows(in.size());
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* line = in.data() + static_cast<std::size_t>(y) * width * 4;
    std::uint32_t* sums = rows.data() + static_cast<std::size_t>(y) * width * 4;
    for (int c = 0; c < 4; ++c) {
      std::uint32_t sum = 0;
      // The first window, centred on x = 0, repeats the edge pixel for positions left of the row.
      for (int k = -half; k <= half; ++k) sum += line[std::clamp(k, 0, width - 1) * 4 + c];
      for (int x = 0; x < width; ++x) {
        sums[x * 4 + c] = sum;
        // The window slides: after the sum for x is stored, the pixel at x+half+1 is added and the
        // one at x-half dropped, both clamped to the row, which gives the sum for x+1.
        int leaving = std::clamp(x - half, 0, width - 1);
        int entering = std::clamp(x + half + 1, 0, width - 1);
        sum += line[entering * 4 + c];
        sum -= line[leaving * 4 + c];
      }
    }
  }
  std::uint32_t area = static_cast<std::uint32_t>(box) * static_cast<std::uint32_t>(box);
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < 4; ++c) {
      auto at = [&](int y) {
        return rows[(static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * width + x) * 4 + c];
      };
      std::uint64_t sum = 0;
      // The same sliding sum runs down each column over the row sums, in 64 bits because it
      // reaches box squared times 255.
      for (int k = -half; k <= half; ++k) sum += at(k);
      for (int y = 0; y < height; ++y) {
        out[(static_cast<std::size_t>(y) * width + x) * 4 + c] =
            static_cast<std::uint8_t>((sum + area / 2) / area);
        sum += at(y + half + 1);
        sum -= at(y - half);
      }
    }
  }
}

void applyMatrix(const Pixels& in, Pixels& out,
                 const std::array<std::array<std::int16_t, 4>, 4>& matrix) {
  // For each pixel, the four bytes are inputs j and outputs o. Output o is the sum of input j
  // times matrix[j][o], in 1/256 steps.
  for (std::size_t i = 0; i + 3 < in.size(); i += 4) {
    for (int o = 0; o < 4; ++o) {
      std::int32_t sum = 0;
      for (int j = 0; j < 4; ++j) sum += in[i + j] * matrix[j][o];
      // Divides by 256 with halves rounded away from zero, so 384 gives 2 and -384 gives -2. The
      // result is then clamped to 0..255.
      std::int32_t value = sum >= 0 ? (sum + 128) / 256 : -((-sum + 128) / 256);
      out[i + o] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
    }
    // Keep a valid premultiplied pixel: no colour above its alpha.
    for (int o = 0; o < 3; ++o) out[i + o] = std::min(out[i + o], out[i + 3]);
  }
}

std::shared_ptr<ui::Image> drawnInImageContext(cg::Size size, double scale,
                                               const std::function<void(cg::Context&)>& draw) {
  // Opaque is false, so the canvas starts transparent.
  ui::GraphicsBeginImageContextWithOptions(size, false, scale);
  auto context = ui::GraphicsGetCurrentContext();
  std::shared_ptr<ui::Image> result;
  // Without a context, draw is not run and the result stays null.
  if (context) {
    draw(*context);
    result = ui::GraphicsGetImageFromCurrentImageContext();
    ui::GraphicsEndImageContext();
  }
  return result;
}

}  // namespace

cg::AffineTransform MZME_exchangeOrientation(ui::ImageOrientation orientation, cg::Size size) {
  using O = ui::ImageOrientation;
  double w = size.width;
  double h = size.height;
  // The rotation comes first. For mirrored orientations, a horizontal flip is then applied on top
  // of it.
  cg::AffineTransform transform = cg::AffineTransform::identity();
  switch (orientation) {
    case O::Down:
    case O::DownMirrored:
      // Half a turn about the origin, shifted by w x h to bring the bitmap back into the positive
      // quadrant.
      transform = transform.translatedBy(w, h).rotatedBy(std::numbers::pi);
      break;
    case O::Left:
    case O::LeftMirrored:
      // Left turns a quarter and shifts by w; right, below, turns back a quarter and shifts by h.
      transform = transform.translatedBy(w, 0).rotatedBy(std::numbers::pi / 2);
      break;
    case O::Right:
    case O::RightMirrored:
      transform = transform.translatedBy(0, h).rotatedBy(-std::numbers::pi / 2);
      break;
    default:
      break;
  }
  switch (orientation) {
    case O::UpMirrored:
    case O::DownMirrored:
      transform = transform.translatedBy(w, 0).scaledBy(-1, 1);
      break;
    case O::LeftMirrored:
    case O::RightMirrored:
      // Sideways mirrored images flip across h, because after the quarter turn the horizontal
      // extent is the stored height.
      transform = transform.translatedBy(h, 0).scaledBy(-1, 1);
      break;
    default:
      break;
  }
  return transform;
}

std::shared_ptr<ui::Image> MZME_fixOrientation(const std::shared_ptr<ui::Image>& image) {
  if (!image || image->imageOrientation() == ui::ImageOrientation::Up) return image;
  if (!image->CGImage()) return nullptr;
  cg::Size size = image->size();
  // The context is the point size truncated to whole pixels, which is why the result has scale 1.
  int width = static_cast<int>(size.width);
  int height = static_cast<int>(size.height);
  if (width <= 0 || height <= 0) return nullptr;
  auto context = cg::Context::createBitmap(width, height);
  if (!context) return nullptr;
  context->concatCTM(MZME_exchangeOrientation(image->imageOrientation(), size));
  // A sideways bitmap is stored with its sides swapped, so it is drawn into the swapped rectangle.
  // The transform then turns it into the width x height context.
  cg::Rect rect = isSidewaysOrientation(image->imageOrientation())
                      ? cg::Rect{{0, 0}, {size.height, size.width}}
                      : cg::Rect{{0, 0}, {size.width, size.height}};
  context->drawImage(rect, *image->CGImage());
  return ui::Image::imageWithCGImage(context->makeImage(), 1, ui::ImageOrientation::Up);
}

cg::Size MZME_scaleImageSizeBySize(cg::Size size, cg::Size targetSize, bool isBoth) {
  // A zero side would make the ratios divide by zero.
  if (size.width == 0 || size.height == 0) return size;
  double widthRatio = targetSize.width / size.width;
  double heightRatio = targetSize.height / size.height;
  // isBoth takes the larger ratio so the result covers the target; otherwise the smaller one makes
  // it fit. Example: 400 x 300 into 200 x 200 fits as 200 x 150 and fills as 267 x 200 (266.67
  // rounded up).
  double factor = isBoth ? std::max(widthRatio, heightRatio) : std::min(widthRatio, heightRatio);
  if (size == targetSize) {
    return {std::ceil(static_cast<float>(targetSize.width)),
            std::ceil(static_cast<float>(targetSize.height))};
  }
  // Going through float before rounding up drops a tiny double excess such as 200.00000000001, so
  // it gives 200 rather than 201.
  return {std::ceil(static_cast<float>(size.width * factor)),
          std::ceil(static_cast<float>(size.height * factor))};
}

std::shared_ptr<ui::Image> MZME_scaleToFitSize(const std::shared_ptr<ui::Image>& image,
                                               cg::Size size) {
  if (!image || image->size() == size) return image;
  if (!image->CGImage()) return nullptr;
  float pw = static_cast<float>(image->CGImage()->width());
  float ph = static_cast<float>(image->CGImage()->height());
  // The ratio is taken against the bitmap's pixel size, not its point size, while the drawn
  // rectangle is in the target's points.
  float ratio = std::min(static_cast<float>(size.width) / pw, static_cast<float>(size.height) / ph);
  double drawnWidth = std::round(pw * ratio);
  double drawnHeight = std::round(ph * ratio);
  // Example: a 400 x 200 pixel bitmap into 100 x 100 gives ratio 0.25 and a 100 x 50 rectangle at
  // offsets 0 and 25, leaving transparent bands above and below.
  cg::Rect rect{
      {std::trunc((size.width - drawnWidth) / 2), std::trunc((size.height - drawnHeight) / 2)},
      {drawnWidth, drawnHeight}};
  return drawnInImageContext(size, image->scale(),
                             [&](cg::Context& context) { image->drawInRect(context, rect); });
}

std::shared_ptr<ui::Image> MZME_scaleToFillSize(const std::shared_ptr<ui::Image>& image,
                                                cg::Size size) {
  if (!image || image->size() == size) return image;
  return drawnInImageContext(size, image->scale(), [&](cg::Context& context) {
    image->drawInRect(context, cg::Rect{{0, 0}, size});
  });
}

std::shared_ptr<ui::Image> MZME_cropInRect(const std::shared_ptr<ui::Image>& image,
                                           const cg::Rect& rect) {
  if (!image) return nullptr;
  // A rectangle covering the whole image returns the image itself.
  if (rect == cg::Rect{{0, 0}, image->size()}) return image;
  if (!image->CGImage()) return nullptr;
  // The rectangle goes to the bitmap as given: it is neither multiplied by the image's scale nor
  // turned for the orientation.
  auto cropped = image->CGImage()->croppedToRect(rect);
  if (!cropped) return nullptr;
  return ui::Image::imageWithCGImage(cropped, image->scale(), image->imageOrientation());
}

std::shared_ptr<ui::Image> MZME_mergeimages(const std::shared_ptr<ui::Image>& image,
                                            const std::vector<std::shared_ptr<ui::Image>>& images) {
  if (!image) return nullptr;
  return drawnInImageContext(image->size(), image->scale(), [&](cg::Context& context) {
    image->drawInRect(context, cg::Rect{{0, 0}, image->size()});
    for (const auto& other : images) {
      // Each image is drawn at its own point size from the top-left, not scaled to the canvas.
      // Null entries are skipped.
      if (other) other->drawInRect(context, cg::Rect{{0, 0}, other->size()});
    }
  });
}

std::shared_ptr<ui::Image> MZME_mergeimages(const std::vector<std::shared_ptr<ui::Image>>& images) {
  // The first image sets the canvas size and scale, so it must be non-null. Later null entries are
  // skipped.
  if (images.empty() || !images.front()) return nullptr;
  const auto& first = images.front();
  return drawnInImageContext(first->size(), first->scale(), [&](cg::Context& context) {
    for (const auto& other : images) {
      if (other) other->drawInRect(context, cg::Rect{{0, 0}, other->size()});
    }
  });
}

std::shared_ptr<ui::Image> MZME_imageRotatedByRadians(const std::shared_ptr<ui::Image>& image,
                                                      double radians) {
  if (!image || !image->CGImage()) return nullptr;
  // Quarter turns of a bitmap drawn one pixel per point move pixels without resampling. The
  // editors' angles come through single precision, so "a quarter" allows for that.
  double quarters = radians / (std::numbers::pi / 2);
  // The fast path needs scale 1 and an upright image so that bitmap pixels and points coincide.
  // Example: π rounded to float gives about 2.0000003 quarters, which is within 1e-5, so the
  // bitmap gets two quarter turns.
  if (image->scale() == 1 && image->imageOrientation() == ui::ImageOrientation::Up &&
      std::abs(quarters - std::round(quarters)) < 1e-5) {
    auto turned =
        image->CGImage()->rotatedQuarterTurns(static_cast<int>(std::lround(quarters) % 4));
    return turned ? ui::Image::imageWithCGImage(turned, 1, ui::ImageOrientation::Up) : nullptr;
  }
  cg::Size size = image->size();
  cg::Rect box = cg::AffineTransform::makeRotation(radians).apply(cg::Rect{{0, 0}, size});
  // The canvas is the rotated rectangle's bounding box, rounded half up. A 100 x 50 image at π/4
  // gives about 106.07 each way, so the canvas is 106 x 106.
  cg::Size canvas{std::trunc(box.size.width + 0.5), std::trunc(box.size.height + 0.5)};
  return drawnInImageContext(canvas, 1, [&](cg::Context& context) {
    // Rotation is about the canvas centre. The y flip turns the bitmap's y-up drawing the right
    // way round, and the image is drawn centred on the origin.
    context.translateCTM(canvas.width / 2, canvas.height / 2);
    context.rotateCTM(radians);
    context.scaleCTM(1, -1);
    context.drawImage(cg::Rect{{-size.width / 2, -size.height / 2}, size}, *image->CGImage());
  });
}

std::optional<ui::Color> colorAtPixel(const std::shared_ptr<ui::Image>& image, cg::Point point) {
  if (!image || !image->CGImage()) return std::nullopt;
  cg::Size size = image->size();
  // The test is negated so that NaN coordinates also return nothing.
  if (!(point.x >= 0 && point.y >= 0 && point.x < size.width && point.y < size.height)) {
    return std::nullopt;
  }
  auto context = cg::Context::createBitmap(1, 1);
  if (!context) return std::nullopt;
  // Copy writes the pixel as it is, alpha included, instead of blending it over the context's
  // empty pixel.
  context->setBlendMode(cg::BlendMode::Copy);
  double width = std::trunc(size.width);
  double height = std::trunc(size.height);
  // The 1 x 1 context covers [0, 1] of a y-up space: shifting by y - h, as the device's
  // code does, would read the row above the point (nothing at all for row 0).
  context->translateCTM(-std::trunc(point.x), std::trunc(point.y) + 1 - height);
  context->drawImage(cg::Rect{{0, 0}, {width, height}}, *image->CGImage());
  cg::Pixel pixel = context->makeImage()->pixelAt(0, 0);
  return ui::Color::colorWithRed(pixel.r / 255.0, pixel.g / 255.0, pixel.b / 255.0,
                                 pixel.a / 255.0);
}

std::shared_ptr<ui::Image> MZME_transToMosaicLevel(const std::shared_ptr<ui::Image>& image,
                                                   unsigned level) {
  if (!image || !image->CGImage()) return nullptr;
  const cg::Image& bitmap = *image->CGImage();
  int width = bitmap.width();
  int height = bitmap.height();
  Pixels pixels = packedPixels(bitmap);
  auto word = [&](int x, int y) -> std::uint8_t* {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  };
  // With level 0, only index 0 counts as a multiple. Every row below row 0 copies it, and every
  // pixel of row 0 after x = 0 takes pixel (0, 0), so the whole image except the last row and
  // column becomes that one colour.
  auto isMultiple = [level](int index) {
    return level == 0 ? index == 0 : index % static_cast<long long>(level) == 0;
  };
  std::uint8_t kept[4] = {0, 0, 0, 0};
  // The loops stop one short of the last row and column, which keep their own pixels.
  for (int y = 0; y < height - 1; ++y) {
    for (int x = 0; x < width - 1; ++x) {
      std::uint8_t* pixel = word(x, y);
      // Row 0 always counts as a multiple, so the row above is only read from row 1 on. A row that
      // is not a multiple copies the row above, already processed, and so repeats its cell's first
      // row.
      if (!isMultiple(y)) {
        std::memcpy(pixel, word(x, y - 1), 4);
      } else if (!isMultiple(x)) {
        // kept holds the last cell-corner pixel met along this row; at level 4, for example, x 5
        // copies pixel (4, y).
        std::memcpy(pixel, kept, 4);
      } else {
        std::memcpy(kept, pixel, 4);
      }
    }
  }
  // The buffer is wrapped without alpha information, so the result is opaque.
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  auto result = imageFromPacked(pixels, width, height, cg::ImageAlphaInfo::NoneSkipFirst);
  if (!result) return nullptr;
  // The result takes the main screen's scale, not the input image's scale.
  return ui::Image::imageWithCGImage(result, ui::mainScreenScale(), ui::ImageOrientation::Up);
}

std::array<std::array<std::int16_t, 4>, 4> saturationMatrix(float s) {
  // Rows are the inputs B, G, R and A; columns are the outputs. With s = 1 the result is the
  // identity (256 on the diagonal). With s = 1.4, blue keeps 351 and gives -7 to each of green and
  // red.
  const float values[4][4] = {
      {0.0722f + 0.9278f * s, 0.0722f - 0.0722f * s, 0.0722f - 0.0722f * s, 0},
      {0.7152f - 0.7152f * s, 0.7152f + 0.2848f * s, 0.7152f - 0.7152f * s, 0},
      {0.2126f - 0.2126f * s, 0.2126f - 0.2126f * s, 0.2126f + 0.7873f * s, 0},
      {0, 0, 0, 1},
  };
  std::array<std::array<std::int16_t, 4>, 4> matrix{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Each weight is rounded to the nearest 1/256 step.
      matrix[r][c] = static_cast<std::int16_t>(std::lround(values[r][c] * 256.0f));
    }
  }
  return matrix;
}

std::shared_ptr<ui::Image> MZME_transToBlurLevel(const std::shared_ptr<ui::Image>& image,
                                                 unsigned radius) {
  if (!image) return nullptr;
  cg::Size size = image->size();
  if (size.width < 1 || size.height < 1) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "*** error: invalid size: (%.2f x %.2f). Both dimensions must be >= 1: %p",
                  size.width, size.height, static_cast<const void*>(image.get()));
    base::log(base::LogLevel::kError, line);
    return nullptr;
  }
  if (!image->CGImage()) {
    char line[96];
    std::snprintf(line, sizeof line, "*** error: image must be backed by a CGImage: %p",
                  static_cast<const void*>(image.get()));
    base::log(base::LogLevel::kError, line);
    return nullptr;
  }
  // The input buffer: the bitmap at the context's pixel size. Blur and saturation look the same
  // either way up, so the flip the device's code draws with is left out.
  auto input = cg::Context::createImageContext(size, false, image->scale());
  if (!input) return nullptr;
  // Maps the bitmap's pixel size onto the point size so that it fills the context. The same
  // transform is used again for the final draw.
  cg::AffineTransform fill = cg::AffineTransform::makeScale(
      size.width / image->CGImage()->width(), size.height / image->CGImage()->height());
  input->drawImage(*image->CGImage(), fill);
  int width = input->width();
  int height = input->height();
  Pixels inPixels = packedPixels(*input->makeImage());
  Pixels outPixels(inPixels.size());
  auto matrix = saturationMatrix(1.4f);
  std::shared_ptr<ui::Image> effect;
  if (radius > 0) {
    // The radius in points is turned into pixels at the main screen's scale.
    double inputRadius = radius * ui::mainScreenScale();
    auto box =
        static_cast<int>(std::floor(inputRadius * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
    // Forces an odd width: 8 becomes 9, and 9 stays 9.
    box |= 1;
    // The three passes alternate between the two buffers, ending in outPixels, and the matrix then
    // writes back into inPixels.
    boxBlur(inPixels, outPixels, width, height, box);
    boxBlur(outPixels, inPixels, width, height, box);
    boxBlur(inPixels, outPixels, width, height, box);
    applyMatrix(outPixels, inPixels, matrix);
    auto bitmap = imageFromPacked(inPixels, width, height, cg::ImageAlphaInfo::PremultipliedFirst);
    effect = bitmap ? ui::Image::imageWithCGImage(bitmap, image->scale()) : nullptr;
  } else {
    // The saturated copy is made but not drawn: radius 0 gives the image redrawn.
    applyMatrix(inPixels, outPixels, matrix);
  }
  // The original is drawn first and the blurred copy over it. Without an effect, the result is the
  // redrawn original alone.
  return drawnInImageContext(size, image->scale(), [&](cg::Context& context) {
    context.drawImage(*image->CGImage(), fill);
    if (effect) effect->drawInRect(context, cg::Rect{{0, 0}, size});
  });
}

}  // namespace UIImage_MZBlurryBrush
