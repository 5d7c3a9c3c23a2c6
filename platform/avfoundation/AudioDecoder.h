#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/avfoundation/PCMFormat.h"
#include "platform/foundation/Result.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;

namespace av {

// Internal to avfoundation. Decodes the first audio track of a media file into interleaved PCM
// at a chosen rate and channel count (16-bit integers or floats), with the FFmpeg libraries; the
// microphone reads its input file through it and player items their sources. Used by one thread
// at a time.
class AudioDecoder {
 public:
  using Format = PCMFormat;

  // Bytes of a source that is not a file: read(buffer, size) answers bytes read, 0 at the end of
  // what there is, negative for an error; size() the whole length when known, else -1.
  struct Source {
    std::function<int(std::uint8_t* buffer, int size, std::int64_t offset)> read;
    std::function<std::int64_t()> size;
  };

  // `containers` limits the container formats tried (FFmpeg names, comma-separated); empty tries
  // every one. Errors are the device's media and file errors.
  static ns::Result<std::unique_ptr<AudioDecoder>> open(const std::filesystem::path& path,
                                                        Format format,
                                                        const char* containers = nullptr);
  static ns::Result<std::unique_ptr<AudioDecoder>> open(Source source, Format format,
                                                        const char* containers = nullptr);
  ~AudioDecoder();
  // Where a source that is not a file is read from (internal).
  struct IoState;
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  const Format& format() const { return format_; }
  // Seconds; 0 when the file does not say.
  double duration() const { return duration_; }
  // Up to `frames` frames into `out`; fewer only at the end of the track (0: nothing more).
  // A read error of the source ends the track like its end.
  std::size_t read(void* out, std::size_t frames);
  // The next read starts at `seconds` (from the start of the track).
  bool seek(double seconds);
  // Seconds of the track delivered so far, from its start.
  double position() const;

 private:
  AudioDecoder(Format format);
  bool start(AVFormatContext* input);
  bool decodeMore();

  Format format_;
  std::unique_ptr<IoState> ioState_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* input_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  double duration_ = 0;
  bool ended_ = false;
  bool flushed_ = false;
  // Converted frames not handed out yet.
  std::vector<std::uint8_t> pending_;
  std::size_t pendingOffset_ = 0;
  std::int64_t framesOut_ = 0;
  double startSeconds_ = 0;
  // Frames to drop after a seek to reach the exact position.
  std::int64_t skipFrames_ = 0;
};

}  // namespace av
