#pragma once

// HEIC files as phones write them, made with libheif's HEVC encoder: the picture, a small
// thumbnail item of its own and an EXIF block with the date the picture was taken.

#include <libexif/exif-data.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/CGImage.h"

namespace omvi::testing::photos {

// The file a context holds, as bytes; the context is freed.
inline std::vector<std::uint8_t> writtenAndFreed(heif_context* ctx) {
  std::vector<std::uint8_t> out;
  heif_writer writer{};
  writer.writer_api_version = 1;
  writer.write = [](heif_context*, const void* data, size_t size, void* user) {
    auto* v = static_cast<std::vector<std::uint8_t>*>(user);
    v->insert(v->end(), static_cast<const std::uint8_t*>(data),
              static_cast<const std::uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
  };
  heif_context_write(ctx, &writer, &out);
  heif_context_free(ctx);
  return out;
}

inline heif_image* heifImageOf(const cg::Image& image) {
  heif_image* out = nullptr;
  heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                    &out);
  heif_image_add_plane(out, heif_channel_interleaved, image.width(), image.height(), 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(out, heif_channel_interleaved, &stride);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      cg::Pixel p = image.pixelAt(x, y);
      std::uint8_t* o = plane + static_cast<std::size_t>(y) * stride + 3 * x;
      o[0] = p.r;
      o[1] = p.g;
      o[2] = p.b;
    }
  }
  return out;
}

// "Exif\0\0" and a TIFF block holding the date taken ("YYYY:MM:DD HH:MM:SS").
inline std::vector<std::uint8_t> exifWithDate(const std::string& taken) {
  ExifData* exif = exif_data_new();
  exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_MOTOROLA);
  ExifEntry* date = exif_entry_new();
  exif_content_add_entry(exif->ifd[EXIF_IFD_EXIF], date);
  exif_entry_initialize(date, EXIF_TAG_DATE_TIME_ORIGINAL);
  std::memset(date->data, 0, date->size);
  std::memcpy(date->data, taken.c_str(), std::min<std::size_t>(taken.size(), date->size - 1));
  exif_entry_unref(date);
  unsigned char* block = nullptr;
  unsigned int size = 0;
  exif_data_save_data(exif, &block, &size);
  exif_data_unref(exif);
  std::vector<std::uint8_t> out(block, block + size);
  std::free(block);
  return out;
}

// `image` as HEIC; with `thumbnail`, that picture at half its size is stored as the thumbnail
// item (a different picture lets a test see which one was decoded); with `taken`, an EXIF date;
// with `preset`, the encoder's speed ("ultrafast" to "placebo").
inline std::vector<std::uint8_t> heic(const cg::Image& image, const cg::Image* thumbnail = nullptr,
                                      const std::optional<std::string>& taken = std::nullopt,
                                      int quality = 60, const char* preset = nullptr) {
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
  heif_encoder_set_lossy_quality(encoder, quality);
  if (preset) heif_encoder_set_parameter_string(encoder, "preset", preset);
  heif_image* primary = heifImageOf(image);
  heif_image_handle* handle = nullptr;
  heif_context_encode_image(ctx, primary, encoder, nullptr, &handle);
  heif_image_release(primary);
  if (thumbnail && handle) {
    // Brought down to half its size, so the thumbnail item is always made.
    heif_image* small = heifImageOf(*thumbnail);
    heif_image_handle* thumb = nullptr;
    heif_context_encode_thumbnail(ctx, small, handle, encoder, nullptr,
                                  std::max(thumbnail->width(), thumbnail->height()) / 2, &thumb);
    if (thumb) heif_image_handle_release(thumb);
    heif_image_release(small);
  }
  if (taken && handle) {
    auto exif = exifWithDate(*taken);
    heif_context_add_exif_metadata(ctx, handle, exif.data(), static_cast<int>(exif.size()));
  }
  if (handle) heif_image_handle_release(handle);
  heif_encoder_release(encoder);
  return writtenAndFreed(ctx);
}

}  // namespace omvi::testing::photos
