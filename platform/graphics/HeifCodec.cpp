#include "platform/graphics/HeifCodec.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>
#include <libheif/heif.h>
#include <libheif/heif_version.h>

#include "platform/graphics/ColorManagement.h"
#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/PixelFormat.h"
#include "platform/medialibs/LibraryLoader.h"

namespace cg {
namespace {

// libheif and its codecs are large and slow to load: they are opened on the first HEIF image, not
// at every program's start.
struct Heif {
#define OMVI_HEIF_FUNCTIONS(X)                        \
  X(heif_context_alloc)                               \
  X(heif_context_free)                                \
  X(heif_context_get_primary_image_handle)            \
  X(heif_context_read_from_memory_without_copy)       \
  X(heif_decode_image)                                \
  X(heif_image_get_height)                            \
  X(heif_image_get_plane_readonly)                    \
  X(heif_image_get_width)                             \
  X(heif_image_handle_get_color_profile_type)         \
  X(heif_image_handle_get_height)                     \
  X(heif_image_handle_get_list_of_metadata_block_IDs) \
  X(heif_image_handle_get_list_of_thumbnail_IDs)      \
  X(heif_image_handle_get_metadata)                   \
  X(heif_image_handle_get_metadata_size)              \
  X(heif_image_handle_get_number_of_metadata_blocks)  \
  X(heif_image_handle_get_number_of_thumbnails)       \
  X(heif_image_handle_get_thumbnail)                  \
  X(heif_image_handle_get_raw_color_profile)          \
  X(heif_image_handle_get_raw_color_profile_size)     \
  X(heif_image_handle_get_width)                      \
  X(heif_image_handle_has_alpha_channel)              \
  X(heif_image_handle_release)                        \
  X(heif_image_release)
#define OMVI_HEIF_MEMBER(name) decltype(&::name) name = nullptr;
  OMVI_HEIF_FUNCTIONS(OMVI_HEIF_MEMBER)
#undef OMVI_HEIF_MEMBER
};

// The library's functions, or nullptr when it cannot be opened; opened once, by the loader the
// media libraries share, and kept open for the life of the process.
const Heif* heif() {
  static const Heif* const loaded = []() -> const Heif* {
    static constexpr const char* kNames[] = {
#define OMVI_HEIF_NAME(name) #name,
        OMVI_HEIF_FUNCTIONS(OMVI_HEIF_NAME)
#undef OMVI_HEIF_NAME
    };
    const std::string sonames[] = {"libheif.so." + std::to_string(LIBHEIF_NUMERIC_VERSION >> 24)};
    std::array<void*, std::size(kNames)> slots{};
    if (!medialibs::openLibraries("HEIF", sonames, kNames, slots)) return nullptr;
    static Heif functions;
    std::size_t slot = 0;
#define OMVI_HEIF_TAKE(name) functions.name = reinterpret_cast<decltype(&::name)>(slots[slot++]);
    OMVI_HEIF_FUNCTIONS(OMVI_HEIF_TAKE)
#undef OMVI_HEIF_TAKE
    return &functions;
  }();
  return loaded;
}
#undef OMVI_HEIF_FUNCTIONS

struct ContextDeleter {
  void operator()(heif_context* c) const { heif()->heif_context_free(c); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* h) const { heif()->heif_image_handle_release(h); }
};
struct ImageDeleter {
  void operator()(heif_image* i) const { heif()->heif_image_release(i); }
};

using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;
using HeifImagePtr = std::unique_ptr<heif_image, ImageDeleter>;

ns::Result<void> open(std::span<const std::uint8_t> data, ContextPtr& context, HandlePtr& handle) {
  if (!heif()) {
    return makeImageError(ImageErrorCode::Unsupported, "HEIF: decoder library not available");
  }
  context.reset(heif()->heif_context_alloc());
  if (!context) {
    return makeImageError(ImageErrorCode::OutOfMemory, "HEIF: cannot create context");
  }
  heif_error err = heif()->heif_context_read_from_memory_without_copy(context.get(), data.data(),
                                                                      data.size(), nullptr);
  heif_image_handle* h = nullptr;
  if (err.code == heif_error_Ok)
    err = heif()->heif_context_get_primary_image_handle(context.get(), &h);
  if (err.code != heif_error_Ok) {
    return makeImageError(ImageErrorCode::Malformed,
                          std::string("HEIF: ") + (err.message ? err.message : "malformed"));
  }
  handle.reset(h);
  return {};
}

EmbeddedColor heifEmbeddedColor(const heif_image_handle* handle) {
  EmbeddedColor color;
  heif_color_profile_type type = heif()->heif_image_handle_get_color_profile_type(handle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return color;
  std::size_t size = heif()->heif_image_handle_get_raw_color_profile_size(handle);
  if (size == 0) return color;
  color.iccProfile.resize(size);
  if (heif()->heif_image_handle_get_raw_color_profile(handle, color.iccProfile.data()).code !=
      heif_error_Ok) {
    color.iccProfile.clear();
  }
  return color;
}

}  // namespace

ns::Result<SourceInfo> HeifCodec::readInfo(std::span<const std::uint8_t> data) {
  SourceInfo info;
  ContextPtr context;
  HandlePtr handle;
  OMVI_TRY(open(data, context, handle));
  info.width = heif()->heif_image_handle_get_width(handle.get());
  info.height = heif()->heif_image_handle_get_height(handle.get());
  info.hasAlpha = heif()->heif_image_handle_has_alpha_channel(handle.get()) != 0;
  info.frames.assign(1, {});
  if (info.width <= 0 || info.height <= 0) {
    return makeImageError(ImageErrorCode::Malformed, "HEIF: empty image");
  }
  return info;
}

namespace {

// The smallest thumbnail the file carries whose longer side reaches `minLongSide`, if any.
HandlePtr thumbnailFor(const heif_image_handle* primary, int minLongSide) {
  const int count = heif()->heif_image_handle_get_number_of_thumbnails(primary);
  if (count <= 0 || minLongSide <= 0) return nullptr;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  const int listed =
      heif()->heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
  HandlePtr best;
  int bestSide = 0;
  for (int i = 0; i < listed; ++i) {
    heif_image_handle* h = nullptr;
    if (heif()->heif_image_handle_get_thumbnail(primary, ids[static_cast<std::size_t>(i)], &h)
                .code != heif_error_Ok ||
        !h) {
      continue;
    }
    HandlePtr thumb(h);
    const int side =
        std::max(heif()->heif_image_handle_get_width(h), heif()->heif_image_handle_get_height(h));
    if (side >= minLongSide && (!best || side < bestSide)) {
      best = std::move(thumb);
      bestSide = side;
    }
  }
  return best;
}

// The largest of 1, 2, 4 and 8 that keeps the longer side at or above `minLongSide`; then
// halved further while the limits refuse the result.
int reductionFor(int width, int height, int minLongSide) {
  if (minLongSide <= 0) return 1;
  int factor = 1;
  while (factor < 8 && std::max(width, height) / (factor * 2) >= minLongSide) factor *= 2;
  while (std::max(width, height) / factor > 1 &&
         !DecodeLimits::allowsFrame(std::max(1, width / factor), std::max(1, height / factor))) {
    factor *= 2;
  }
  return factor;
}

// What libheif holds while it decodes a picture of this size: the decoded planes (4:2:0 at
// most 1.5 bytes a pixel) and their interleaved RGBA copy.
std::uint64_t heifWorkingBytes(std::uint64_t width, std::uint64_t height) {
  return width * height * 4 + width * height * 3 / 2;
}

}  // namespace

ns::Result<ImageRef> HeifCodec::decode(std::span<const std::uint8_t> data) {
  return decode(data, 0);
}

ns::Result<ImageRef> HeifCodec::decode(std::span<const std::uint8_t> data, int minLongSide) {
  ContextPtr context;
  HandlePtr primary;
  OMVI_TRY(open(data, context, primary));
  // A thumbnail large enough spares decoding the whole picture.
  HandlePtr handle = thumbnailFor(primary.get(), minLongSide);
  if (!handle) handle = std::move(primary);
  int declaredWidth = heif()->heif_image_handle_get_width(handle.get());
  int declaredHeight = heif()->heif_image_handle_get_height(handle.get());
  // The library has no reduced decode: a picture past the limits may still be read whole when
  // a reduced one was asked for and its working memory stays within the budget for it.
  const std::uint64_t working =
      heifWorkingBytes(std::max(declaredWidth, 0), std::max(declaredHeight, 0));
  const bool reducible =
      minLongSide > 0 &&
      DecodeLimits::allowsReducedSource(std::max(declaredWidth, 0), std::max(declaredHeight, 0)) &&
      working <= DecodeLimits::maxWorkingBytes();
  if (declaredWidth <= 0 || declaredHeight <= 0 ||
      (!DecodeLimits::allowsFrame(declaredWidth, declaredHeight) && !reducible)) {
    return makeImageError(ImageErrorCode::TooLarge, "HEIF: image too large to decode");
  }
  const int plannedFactor = reductionFor(declaredWidth, declaredHeight, minLongSide);
  auto reserved = DecodeBudget::reserve(
      working + std::uint64_t(std::max(1, declaredWidth / plannedFactor)) *
                    std::uint64_t(std::max(1, declaredHeight / plannedFactor)) * 4);
  if (!reserved) return reserved.error();
  bool alpha = heif()->heif_image_handle_has_alpha_channel(handle.get()) != 0;
  heif_image* decoded = nullptr;
  heif_error err = heif()->heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                                             heif_chroma_interleaved_RGBA, nullptr);
  HeifImagePtr image(decoded);
  if (err.code != heif_error_Ok || !image) {
    return makeImageError(ImageErrorCode::Malformed,
                          std::string("HEIF: ") + (err.message ? err.message : "cannot decode"));
  }
  int width = heif()->heif_image_get_width(image.get(), heif_channel_interleaved);
  int height = heif()->heif_image_get_height(image.get(), heif_channel_interleaved);
  int inStride = 0;
  const std::uint8_t* in =
      heif()->heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &inStride);
  if (!in || width <= 0 || height <= 0 ||
      std::uint64_t(width) * std::uint64_t(height) >
          std::uint64_t(declaredWidth) * declaredHeight) {
    return makeImageError(ImageErrorCode::Malformed, "HEIF: no pixels");
  }
  // A reduced picture is averaged straight from the decoded planes, never held at full size.
  const int factor = reductionFor(width, height, minLongSide);
  if (!DecodeLimits::allowsFrame(std::max(1, width / factor), std::max(1, height / factor))) {
    return makeImageError(ImageErrorCode::TooLarge, "HEIF: image too large to decode");
  }
  const int outWidth = std::max(1, width / factor);
  const int outHeight = std::max(1, height / factor);
  cairo_surface_t* surface = createImageSurface(outWidth, outHeight);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return makeImageError(ImageErrorCode::OutOfMemory, "HEIF: cannot allocate pixels");
  }
  cairo_surface_flush(surface);
  unsigned char* out = cairo_image_surface_get_data(surface);
  int outStride = cairo_image_surface_get_stride(surface);
  const auto converter =
      ColorConverter::forImage(heifEmbeddedColor(handle.get()), ColorLayout::RGBA);
  std::vector<std::uint8_t> averaged(factor > 1 ? static_cast<std::size_t>(outWidth) * 4 : 0);
  std::vector<std::uint32_t> sums(factor > 1 ? static_cast<std::size_t>(outWidth) * 4 : 0);
  std::vector<std::uint8_t> converted(converter ? static_cast<std::size_t>(outWidth) * 4 : 0);
  const std::uint32_t area = static_cast<std::uint32_t>(factor * factor);
  for (int y = 0; y < outHeight; ++y) {
    const std::uint8_t* src = nullptr;
    if (factor == 1) {
      src = in + static_cast<std::size_t>(y) * inStride;
    } else {
      std::fill(sums.begin(), sums.end(), 0u);
      for (int dy = 0; dy < factor; ++dy) {
        const std::uint8_t* row = in + static_cast<std::size_t>(y * factor + dy) * inStride;
        for (int x = 0; x < outWidth; ++x) {
          const std::uint8_t* p = row + static_cast<std::size_t>(x) * factor * 4;
          std::uint32_t* sum = &sums[static_cast<std::size_t>(x) * 4];
          for (int dx = 0; dx < factor; ++dx, p += 4) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
            sum[3] += p[3];
          }
        }
      }
      for (std::size_t k = 0; k < averaged.size(); ++k) {
        averaged[k] = static_cast<std::uint8_t>((sums[k] + area / 2) / area);
      }
      src = averaged.data();
    }
    if (converter) {
      converter->convertRow(src, converted.data(), outWidth);
      src = converted.data();
    }
    auto* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * outStride);
    for (int x = 0; x < outWidth; ++x) {
      dst[x] = premultipliedPixel(src[4 * x], src[4 * x + 1], src[4 * x + 2], src[4 * x + 3]);
    }
  }
  cairo_surface_mark_dirty(surface);
  return Image::adoptSurface(surface, alpha ? ImageAlphaInfo::Last : ImageAlphaInfo::None);
}

ns::Result<std::uint64_t> HeifCodec::decodeBytes(std::span<const std::uint8_t> data,
                                                 int minLongSide) {
  ContextPtr context;
  HandlePtr primary;
  OMVI_TRY(open(data, context, primary));
  HandlePtr thumbnail = thumbnailFor(primary.get(), minLongSide);
  const heif_image_handle* decoded = thumbnail ? thumbnail.get() : primary.get();
  const int width = std::max(0, heif()->heif_image_handle_get_width(decoded));
  const int height = std::max(0, heif()->heif_image_handle_get_height(decoded));
  const int factor = reductionFor(width, height, minLongSide);
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  const std::uint64_t result =
      std::uint64_t(std::max(1, width / factor)) * std::uint64_t(std::max(1, height / factor)) * 4;
  // Measured at 7.2 bytes a pixel: the decoded planes, their full-resolution conversion and the
  // RGBA copy.
  return pixels * 15 / 2 + result;
}

std::vector<std::uint8_t> HeifCodec::exifData(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> exif;
  ContextPtr context;
  HandlePtr handle;
  if (!open(data, context, handle)) return exif;
  const int count = heif()->heif_image_handle_get_number_of_metadata_blocks(handle.get(), "Exif");
  if (count <= 0) return exif;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  heif()->heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", ids.data(), count);
  const std::size_t size = heif()->heif_image_handle_get_metadata_size(handle.get(), ids[0]);
  std::vector<std::uint8_t> block(size);
  if (size < 4 || heif()->heif_image_handle_get_metadata(handle.get(), ids[0], block.data()).code !=
                      heif_error_Ok) {
    return exif;
  }
  // The block starts with the offset of the TIFF header past its own four bytes.
  const std::size_t offset = (std::size_t{block[0]} << 24) | (std::size_t{block[1]} << 16) |
                             (std::size_t{block[2]} << 8) | block[3];
  if (offset > size - 4) return exif;
  static constexpr std::uint8_t kHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  exif.assign(std::begin(kHeader), std::end(kHeader));
  exif.insert(exif.end(), block.begin() + 4 + static_cast<std::ptrdiff_t>(offset), block.end());
  return exif;
}

}  // namespace cg
