#pragma once

namespace av {

// Internal to avfoundation. The containers (FFmpeg names) the device's media framework opens;
// anything else (a text file FFmpeg would happily show as a "tty" video) is not media.
inline constexpr const char* kReadableContainers = "mov,mp3,aac,wav,aiff,caf,ac3,eac3,flac,mpegts";

}  // namespace av
