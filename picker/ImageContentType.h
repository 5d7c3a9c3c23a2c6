#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Image formats told by the first bytes of image data, as the runtime's `omvi::kit::ImageFormat`
// codes
// (-1 undefined, 0 JPEG, 1 PNG, 2 GIF, 3 TIFF, 4 WebP, 5 HEIC, 6 HEIF), and their type
// identifiers. The gallery, the picker and the editors share them. Any thread.
namespace omvi::picker::ImageContentType {

// Nothing (nil data) gives -1; one leading byte decides JPEG, PNG, GIF and TIFF.
int jr_imageFormatForImageData(std::optional<std::span<const std::uint8_t>> data);
// "public.png" for every code outside the table.
std::string jr_UTTypeFromImageFormat(int format);
// Compared exactly; nothing or an unknown identifier gives -1.
int jr_imageFormatFromUTType(const std::optional<std::string>& type);

}  // namespace omvi::picker::ImageContentType
