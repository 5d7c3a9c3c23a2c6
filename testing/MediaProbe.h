#pragma once

// What ffprobe reads in a media file: the container's duration, size and bit rate, and each
// stream's kind, codec, picture size, frame rate and sound format.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace omvi::testing {

struct MediaStream {
  // "video", "audio" ...
  std::string type;
  std::string codec;
  std::string profile;
  int width = 0;
  int height = 0;
  // As ffprobe writes it: "30/1".
  std::string frameRate;
  int hasBFrames = 0;
  int sampleRate = 0;
  int channels = 0;
  double duration = 0;
  std::int64_t bitRate = 0;

  // The frame rate as a number; 0 when there is none.
  double fps() const;
};

struct MediaProbe {
  // False when ffprobe could not read the file.
  bool read = false;
  double duration = 0;
  std::int64_t size = 0;
  std::int64_t bitRate = 0;
  std::vector<MediaStream> streams;

  static MediaProbe of(const std::filesystem::path& file);

  // How many streams are of `type`.
  int count(const std::string& type) const;
  // The first stream of `type`; an empty one when there is none.
  MediaStream first(const std::string& type) const;
  // Each stream's type, in the file's order.
  std::vector<std::string> types() const;
};

}  // namespace omvi::testing
