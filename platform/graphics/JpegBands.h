#pragma once

// Internal to the JPEG codec: the plain encoder, and large images split into horizontal bands
// that are coded side by side on the shared concurrent queue.

#include <cstddef>
#include <cstdint>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <span>
#include <vector>

#include <jpeglib.h>

#include "platform/foundation/Result.h"

namespace cg {
class Image;
}

namespace cg::jpeg_bands {

// Images with fewer pixels are coded in one pass: starting the bands would cost more than it
// saves.
inline constexpr long kMinPixels = 2'000'000;

// Rows [firstRow, firstRow + rows) of `image` as a whole JPEG file at `quality` (1-100), with
// `exif` (an APP1 block, may be empty) after the header. `restartEveryRow` puts a restart marker
// after every MCU row. Fails with an EncodeFailed image error saying why.
ns::Result<std::vector<std::uint8_t>> encodeRows(const Image& image, int firstRow, int rows,
                                                 int quality, bool restartEveryRow,
                                                 std::span<const std::uint8_t> exif);

// The whole image, bands compressed side by side and joined at restart markers: the bytes are
// those `encodeRows(image, 0, height, quality, true, ...)` gives.
ns::Result<std::vector<std::uint8_t>> encode(const Image& image, int quality,
                                             std::span<const std::uint8_t> exif);

// Decodes a single-scan JPEG with restart markers into BGRA `pixels` at full size, bands side by
// side. `header` is the caller's decompressor over `data` right after jpeg_read_header. False
// when the file does not lend itself or a band meets anything amiss: the caller then decodes in
// one pass, which reports faults as it always has.
bool decode(std::span<const std::uint8_t> data, const jpeg_decompress_struct& header,
            unsigned char* pixels, std::size_t stride);

}  // namespace cg::jpeg_bands
