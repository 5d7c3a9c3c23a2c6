#pragma once

struct AVFormatContext;

namespace av {

// Internal to avfoundation. The containers (FFmpeg names) the device's media framework opens;
// anything else (a text file FFmpeg would happily show as a "tty" video) is not media.
inline constexpr const char* kReadableContainers = "mov,mp3,aac,wav,aiff,caf,ac3,eac3,flac,mpegts";

// Whether an opened file's header already tells what its streams are (MP4 and QuickTime keep
// each track's codec, size or sample rate and channels, duration, rate and transform in it), so
// that no decoder need be opened to probe its first frames.
bool headerDescribesStreams(const AVFormatContext& format);

}  // namespace av
