#pragma once

#include <span>
#include <string>
#include <string_view>

// Libraries a start does not need (FFmpeg, LAME, PocketSphinx, libcurl, pango, libtiff, libwebp,
// giflib, libzip, SQLite, ICU) are opened on the first call into them instead of at every program's
// start: each family's functions are trampolines (FFmpegShim.cpp, CurlShim.cpp, PangoShim.cpp,
// TiffShim.cpp …) that call through a table this loader fills once; the HEIF decoder
// (platform/graphics) fills its own table of libheif functions through it too.
namespace medialibs {

// Opens every library of `sonames` and resolves each of `names` into the slot of the same index,
// searching the libraries in order. True when all were found; otherwise logs once why `family`
// cannot be used, leaves the libraries that did open loaded and returns false.
bool openLibraries(std::string_view family, std::span<const std::string> sonames,
                   std::span<const char* const> names, std::span<void*> slots);

}  // namespace medialibs
