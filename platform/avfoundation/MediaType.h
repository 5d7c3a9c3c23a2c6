#pragma once

namespace av {

// The device's media type names, shared by tracks and capture devices.
inline constexpr const char* kMediaTypeVideo = "vide";
inline constexpr const char* kMediaTypeAudio = "soun";
inline constexpr const char* kMediaTypeSubtitle = "sbtl";

}  // namespace av
