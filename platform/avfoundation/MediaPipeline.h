#pragma once

// Internal to avfoundation: decoding the pieces of tracks into frames and PCM in track time,
// and turning decoded frames into pixel buffers. The asset reader and the image generator are
// built on these.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/AssetTrack.h"
#include "platform/avfoundation/PixelBuffer.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"

struct AVFrame;

namespace av::pipeline {

// The libraries' informational lines would flood standard error: only their errors are told,
// through base::log. Called before any use of FFmpeg.
void quietLibraries();
ns::Error mediaError(long code, const std::string& description, int averror = 0);

// A frame side the 4:2:0 formats can hold: rounded, at least 2, and even.
int evenSide(double side);

// Packets handed to the stream decoders of this process so far: what pictures cost, for tests.
std::uint64_t packetsDecoded();

struct FrameDeleter {
  void operator()(AVFrame* frame) const;
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// One stream of a local media file, decoded in presentation order. Only the containers the
// device opens are read, and only from local files.
class StreamDecoder {
 public:
  // How much of the stream is wanted. The first frame alone (a poster): one decoder thread, since
  // frame threads decode several frames ahead, each with its own full-size buffers, before the
  // first comes out; and the frames that are not key frames are skipped undecoded.
  enum class Reading { Frames, FirstKeyFrame };

  // Fails for a file that does not open or a stream without a decoder.
  static ns::Result<std::unique_ptr<StreamDecoder>> open(const std::filesystem::path& path,
                                                         int streamIndex,
                                                         Reading reading = Reading::Frames);
  ~StreamDecoder();

  // Positions before the key frame at or before `seconds` (stream time, from the file's start).
  void seek(double seconds);
  // The next frame, or nullptr at the end (or on an error, kept in error()).
  FramePtr next();
  // Seconds from the file's start of a frame this decoder gave.
  double secondsOf(const AVFrame& frame) const;
  // Seconds one frame lasts at the stream's nominal rate (0 when unknown).
  double nominalFrameDuration() const;
  // Seconds of the key frame at or before `seconds` by the container's index; nullopt when the
  // index does not say.
  std::optional<double> keyFrameAtOrBefore(double seconds) const;
  const std::optional<ns::Error>& error() const { return error_; }
  // Stream time base and the parameters the decoder uses.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  StreamDecoder();
  std::unique_ptr<Impl> impl_;
  std::optional<ns::Error> error_;
};

// The frames of a video track in track time: each piece's frames that show within it, moved
// (and, for scaled pieces, stretched) to where the piece lies.
class VideoTrackFrames {
 public:
  struct Frame {
    FramePtr frame;
    double time = 0;  // track seconds
  };

  explicit VideoTrackFrames(std::vector<TrackSegment> segments,
                            StreamDecoder::Reading reading = StreamDecoder::Reading::Frames);
  ~VideoTrackFrames();

  // The next frame from `seconds` on; the frame showing at `seconds` comes first. Within the
  // piece being decoded the open file is repositioned rather than opened again.
  void seek(double seconds);
  // Whether a seek to `seconds` would skip decoding: a key frame lies after `decodedUpTo` and by
  // `seconds`, or the time is in another piece (also when the file's index does not tell).
  bool seekSkipsAhead(double decodedUpTo, double seconds) const;
  // nullopt at the end of the track or on an error (then error() has it).
  std::optional<Frame> next();
  const std::optional<ns::Error>& error() const { return error_; }

 private:
  bool openSegment();

  std::vector<TrackSegment> segments_;
  StreamDecoder::Reading reading_;
  std::size_t index_ = 0;
  double from_ = 0;
  std::unique_ptr<StreamDecoder> decoder_;
  std::filesystem::path decoderPath_;
  FramePtr held_;  // the latest frame before the piece's start
  std::optional<Frame> pending_;
  std::optional<ns::Error> error_;
};

inline constexpr int kMixRate = 44100;
inline constexpr int kMixChannels = 2;

// The sound of an audio track in track time as interleaved float PCM (44.1 kHz stereo unless
// asked otherwise; one or two channels): pieces trimmed exactly, scaled pieces stretched keeping
// their pitch, gaps silent.
class AudioTrackSamples {
 public:
  explicit AudioTrackSamples(std::vector<TrackSegment> segments, int rate = kMixRate,
                             int channels = kMixChannels);
  ~AudioTrackSamples();

  void seek(double seconds);
  // Fills up to `frames` stereo frames; fewer only at the track's end.
  std::size_t read(float* out, std::size_t frames);
  const std::optional<ns::Error>& error() const { return error_; }
  std::int64_t position() const { return position_; }
  std::int64_t length() const { return length_; }

 private:
  struct Piece;
  bool openPiece();

  std::vector<TrackSegment> segments_;
  int rate_, channels_;
  std::int64_t position_ = 0;  // in frames at the rate
  std::int64_t length_ = 0;
  std::unique_ptr<Piece> piece_;
  std::optional<ns::Error> error_;
};

// One picture's planes as a scaler reads or writes them. `format` is an AVPixelFormat;
// `colorspace` an AVColorSpace (unspecified reads as BT.601).
struct Picture {
  std::uint8_t* data[4] = {};
  int linesize[4] = {};
  int width = 0, height = 0;
  int format = -1;
  int colorspace = 2;
  bool fullRange = false;
};
// The planes of a pixel buffer; its range from its format (BGRA is full range).
Picture pictureOf(PixelBuffer& buffer);
Picture pictureOf(const AVFrame& frame);

// Scales and converts whole pictures with swscale, slices side by side on several threads.
// Set up again when the geometry, formats or ranges change; one thread at a time.
class Scaler {
 public:
  // `threaded`: resizes and colour conversions on every core (streams of frames); a single
  // picture is scaled on the calling thread, since slice threads cost more to set up than they
  // save on one frame.
  explicit Scaler(int swsFlags, bool threaded = true);
  ~Scaler();
  Scaler(const Scaler&) = delete;
  Scaler& operator=(const Scaler&) = delete;

  // False when the conversion cannot be set up or fails.
  bool scale(const Picture& in, const Picture& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Turns decoded frames by quarter turns clockwise, scales them to fill a size and converts them
// into pixel buffers of a format. Rebuilds itself when the frames change.
class FrameConverter {
 public:
  // Frames come from a pool of the converter's own: they go back to it when let go.
  // `threaded`: as for the scaler; a converter for a single picture sets up no threads.
  FrameConverter(int quarterTurns, int width, int height, PixelFormat format, bool threaded = true);
  ~FrameConverter();

  ns::Result<PixelBufferRef> convert(const AVFrame& frame);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Quarter turns clockwise that a transform makes, 0 for anything else.
int quarterTurns(const cg::AffineTransform& transform);

}  // namespace av::pipeline
