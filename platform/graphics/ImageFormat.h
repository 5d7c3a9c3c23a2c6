#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace cg {

// Image container formats told apart by their signatures.
enum class ImageFormat { Unknown, JPEG, PNG, GIF, WebP, HEIC, HEIF, TIFF };

// The format whose signature starts the data; Unknown for anything else (AVIF included).
ImageFormat detectImageFormat(std::span<const std::uint8_t> data);

// The device's uniform type identifiers ("public.jpeg", "public.png", "com.compuserve.gif",
// "org.webmproject.webp", "public.heic", "public.heif", "public.tiff"); "" for Unknown.
std::string_view typeIdentifierForFormat(ImageFormat format);
ImageFormat formatForTypeIdentifier(std::string_view type);

}  // namespace cg
