/*
 * Opens a media file, or a byte source read through callbacks, with FFmpeg, picks its best audio
 * stream, decodes it and resamples it into the interleaved layout of the chosen PCMFormat. open
 * sets up the demuxer (with custom I/O for a Source), and start builds the codec and the
 * resampler. decodeMore pulls packets through the decoder and the resampler into pending_, and
 * read hands frames out of pending_, first dropping the frames counted by skipFrames_. seek resets
 * the codec, the resampler and the buffer, and sets skipFrames_ to -1 so that the first decoded
 * frame's timestamp decides how much to drop. position counts from startSeconds_ by the frames
 * handed out.
 */
#include "platform/avfoundation/AudioDecoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/avfoundation/ErrorCodes.h"
#include "platform/avfoundation/MediaPipeline.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/URLError.h"

namespace av {
namespace {

// Size of the buffer FFmpeg reads a Source's bytes into.
constexpr int kIOBufferBytes = 32 * 1024;

// Wraps a code and its text into an error of the AVFoundation domain, with the text as its
// localized description.
ns::Error decoderError(long code, const std::string& text) {
  return ns::Error(kAVFoundationErrorDomain, code, Json{{ns::kLocalizedDescriptionKey, text}});
}

// Maps an open failure to the device's errors: a path that stat cannot reach becomes
// file-not-found; data, stream or decoder errors, or a path that is a directory, become
// format-not-recognized; anything else is unknown. Source-backed opens and allocation failures
// pass a null path, so only the code decides.
ns::Error decoderOpenError(const std::filesystem::path* path, int averror) {
  struct stat st {};
  // stat runs before the directory test so that st is filled for S_ISDIR; with a null path st
  // stays zeroed and that test is skipped by the path check.
  if (path && ::stat(path->c_str(), &st) != 0) {
    return ns::Error(ns::kURLErrorDomain, ns::kURLErrorFileDoesNotExist,
                     Json{{ns::kLocalizedDescriptionKey, "The requested URL was not found."},
                          {ns::kFilePathErrorKey, path->string()}});
  }
  if (averror == AVERROR_INVALIDDATA || averror == AVERROR(EINVAL) ||
      averror == AVERROR_STREAM_NOT_FOUND || averror == AVERROR_DECODER_NOT_FOUND ||
      (path && S_ISDIR(st.st_mode))) {
    return decoderError(kAVErrorFileFormatNotRecognized, "Cannot Open");
  }
  return decoderError(kAVErrorUnknown, "The operation could not be completed");
}

}  // namespace

// The Source and its current read offset, shared by readPacket and seekSource through the AVIO
// context's opaque pointer.
struct AudioDecoder::IoState {
  Source source;
  std::int64_t offset = 0;
};

namespace {

using SourceState = AudioDecoder::IoState;

// AVIO read callback: reads at the current offset and advances it by what came back; a negative
// answer becomes EIO and 0 becomes end of file, so FFmpeg never sees a zero-length read.
int readPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* state = static_cast<SourceState*>(opaque);
  int n = state->source.read(buffer, size, state->offset);
  if (n < 0) return AVERROR(EIO);
  if (n == 0) return AVERROR_EOF;
  state->offset += n;
  return n;
}

// AVIO seek callback. AVSEEK_FORCE is masked off, since moving is only a change of the offset
// here; AVSEEK_SIZE reports the length without moving. SEEK_END needs a known size: with size 1000
// and offset -10 the offset becomes 990.
std::int64_t seekSource(void* opaque, std::int64_t offset, int whence) {
  auto* state = static_cast<SourceState*>(opaque);
  const std::int64_t size = state->source.size ? state->source.size() : -1;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size >= 0 ? size : AVERROR(ENOSYS);
    case SEEK_SET:
      state->offset = offset;
      return offset;
    case SEEK_CUR:
      state->offset += offset;
      return state->offset;
    case SEEK_END:
      if (size < 0) return AVERROR(ENOSYS);
      state->offset = size + offset;
      return state->offset;
    default:
      return AVERROR(EINVAL);
  }
}

}  // namespace

// Only stores the format; every FFmpeg object is made later by open and start.
AudioDecoder::AudioDecoder(Format format) : format_(format) {}

// The FFmpeg free calls take null pointers, so a decoder abandoned partway through open is torn
// down here as well. The I/O buffer is freed through io_->buffer because AVIO may replace the
// buffer it was given.
AudioDecoder::~AudioDecoder() {
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  swr_free(&swr_);
  avcodec_free_context(&codec_);
  avformat_close_input(&input_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

// Once avformat_open_input succeeds the decoder owns input_, so every later failure leaves the
// cleanup to its destructor; when the open itself fails, FFmpeg frees the context.
ns::Result<std::unique_ptr<AudioDecoder>> AudioDecoder::open(const std::filesystem::path& path,
                                                             Format format,
                                                             const char* containers) {
  pipeline::quietLibraries();
  std::unique_ptr<AudioDecoder> decoder(new AudioDecoder(format));
  AVFormatContext* input = avformat_alloc_context();
  if (!input) return decoderOpenError(nullptr, AVERROR(ENOMEM));
  // av_strdup, because the format context frees its whitelist when it is closed.
  if (containers && *containers) input->format_whitelist = av_strdup(containers);
  int rc = avformat_open_input(&input, path.c_str(), nullptr, nullptr);
  if (rc < 0) return decoderOpenError(&path, rc);
  decoder->input_ = input;
  // When find_stream_info fails, rc keeps its code; when start fails instead, rc is not negative,
  // so INVALIDDATA is passed and the error becomes format-not-recognized.
  if ((rc = avformat_find_stream_info(input, nullptr)) < 0 || !decoder->start(input)) {
    return decoderOpenError(&path, rc < 0 ? rc : AVERROR_INVALIDDATA);
  }
  return decoder;
}

// The decoder owns ioState_, so the opaque pointer given to AVIO lives exactly as long as io_.
ns::Result<std::unique_ptr<AudioDecoder>> AudioDecoder::open(Source source, Format format,
                                                             const char* containers) {
  pipeline::quietLibraries();
  std::unique_ptr<AudioDecoder> decoder(new AudioDecoder(format));
  decoder->ioState_ = std::make_unique<IoState>(IoState{std::move(source), 0});
  IoState* state = decoder->ioState_.get();
  // Allocated with av_malloc because AVIO takes this buffer over; the destructor frees it.
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIOBufferBytes));
  decoder->io_ =
      avio_alloc_context(buffer, kIOBufferBytes, 0, state, &readPacket, nullptr, &seekSource);
  AVFormatContext* input = avformat_alloc_context();
  if (!decoder->io_ || !input) {
    avformat_free_context(input);
    return decoderOpenError(nullptr, AVERROR(ENOMEM));
  }
  if (containers && *containers) input->format_whitelist = av_strdup(containers);
  input->pb = decoder->io_;
  // With CUSTOM_IO, avformat_close_input leaves pb open, and the destructor frees io_ itself.
  input->flags |= AVFMT_FLAG_CUSTOM_IO;
  // No URL: the bytes come from pb.
  int rc = avformat_open_input(&input, nullptr, nullptr, nullptr);
  if (rc < 0) return decoderOpenError(nullptr, rc);
  decoder->input_ = input;
  if ((rc = avformat_find_stream_info(input, nullptr)) < 0 || !decoder->start(input)) {
    return decoderOpenError(nullptr, rc < 0 ? rc : AVERROR_INVALIDDATA);
  }
  return decoder;
}

// Opens the best audio stream's decoder and takes the duration from the container (AV_TIME_BASE
// units), else from the stream (its time base), else leaves it 0. It then builds a resampler from
// the stream's layout, sample format and rate to format_'s channels, S16 or float samples, and
// rate. Any failure returns false, which open turns into an error.
bool AudioDecoder::start(AVFormatContext* input) {
  const AVCodec* codec = nullptr;
  stream_ = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream_ < 0 || !codec) return false;
  AVStream* stream = input->streams[stream_];
  codec_ = avcodec_alloc_context3(codec);
  if (!codec_ || avcodec_parameters_to_context(codec_, stream->codecpar) < 0 ||
      avcodec_open2(codec_, codec, nullptr) < 0) {
    return false;
  }
  // A stream without channels or a rate cannot be resampled, so open fails with
  // format-not-recognized.
  if (codec_->ch_layout.nb_channels <= 0 || codec_->sample_rate <= 0) return false;
  if (input->duration != AV_NOPTS_VALUE && input->duration > 0) {
    duration_ = static_cast<double>(input->duration) / AV_TIME_BASE;
  } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    // A stream duration of 441000 in time base 1/44100 gives 10 seconds.
    duration_ = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  }
  // av_channel_layout_copy uninitialises its destination first: it must start zeroed.
  AVChannelLayout inLayout{};
  // An unspecified order gets the default layout for its channel count, which the resampler can
  // use.
  if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&inLayout, codec_->ch_layout.nb_channels);
  } else {
    av_channel_layout_copy(&inLayout, &codec_->ch_layout);
  }
  AVChannelLayout outLayout{};
  av_channel_layout_default(&outLayout, format_.channels);
  int rc = swr_alloc_set_opts2(
      &swr_, &outLayout, format_.isFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16,
      format_.sampleRate, &inLayout, codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
  // swr_alloc_set_opts2 copies the layouts, so the local ones are released at once.
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (rc < 0 || swr_init(swr_) < 0) return false;
  // Reused by every decodeMore call.
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  return packet_ && frame_;
}

// Appends converted frames to pending_ and returns true, or returns false with flushed_ set at the
// end or on an error. Each turn asks the decoder for a frame; on EAGAIN it feeds the next packet,
// or once reading has ended a null packet that starts draining; on EOF it drains the resampler.
bool AudioDecoder::decodeMore() {
  if (flushed_) return false;
  for (;;) {
    int rc = avcodec_receive_frame(codec_, frame_);
    if (rc == 0) {
      // First frame after a seek (skipFrames_ is -1): seeking to 2.5 s and landing on a frame at
      // 2.4 s at 48000 Hz drops llround(0.1 × 48000) = 4800 frames. A frame past the target drops
      // none, and so does a frame without a timestamp.
      if (skipFrames_ < 0 && frame_->pts != AV_NOPTS_VALUE) {
        const double at =
            static_cast<double>(frame_->pts) * av_q2d(input_->streams[stream_]->time_base);
        skipFrames_ =
            std::max<std::int64_t>(0, std::llround((startSeconds_ - at) * format_.sampleRate));
      } else if (skipFrames_ < 0) {
        skipFrames_ = 0;
      }
      // An upper bound on the output for this input plus what the resampler holds; pending_ grows
      // by that much and is trimmed to what swr_convert produced.
      const int room = swr_get_out_samples(swr_, frame_->nb_samples);
      const std::size_t bytes = static_cast<std::size_t>(room) * format_.bytesPerFrame();
      const std::size_t base = pending_.size();
      pending_.resize(base + bytes);
      std::uint8_t* out = pending_.data() + base;
      int got =
          swr_convert(swr_, &out, room, const_cast<const std::uint8_t**>(frame_->extended_data),
                      frame_->nb_samples);
      av_frame_unref(frame_);
      pending_.resize(base + static_cast<std::size_t>(std::max(got, 0)) * format_.bytesPerFrame());
      // The resampler may keep all of its input (got 0), so decoding goes on rather than returning
      // an empty batch.
      if (got > 0) return true;
      continue;
    }
    // The decoder is drained: the resampler is flushed with null input.
    if (rc == AVERROR_EOF) {
      // What the resampler still holds.
      const int room = swr_get_out_samples(swr_, 0);
      if (room > 0) {
        const std::size_t base = pending_.size();
        pending_.resize(base + static_cast<std::size_t>(room) * format_.bytesPerFrame());
        std::uint8_t* out = pending_.data() + base;
        int got = swr_convert(swr_, &out, room, nullptr, 0);
        pending_.resize(base +
                        static_cast<std::size_t>(std::max(got, 0)) * format_.bytesPerFrame());
      }
      flushed_ = true;
      // True only while unread bytes remain; flushed_ stops later calls from touching the codec.
      return pending_.size() > pendingOffset_;
    }
    // Any other decoder error ends the track, without draining the resampler.
    if (rc != AVERROR(EAGAIN)) {
      flushed_ = true;
      return false;
    }
    // A null packet puts the decoder into draining, so the next receive returns the frames it
    // still holds and then EOF.
    if (ended_) {
      avcodec_send_packet(codec_, nullptr);
      continue;
    }
    // Any demuxer failure, whether the end of the file or a source read error, ends reading; the
    // loop then drains the decoder.
    rc = av_read_frame(input_, packet_);
    if (rc < 0) {
      ended_ = true;
      continue;
    }
    // Packets of other streams are dropped; each packet is unreferenced so packet_ can be reused.
    if (packet_->stream_index == stream_) {
      // A damaged packet is skipped, as players do.
      avcodec_send_packet(codec_, packet_);
    }
    av_packet_unref(packet_);
  }
}

// Copies whole frames from pending_, refilling it through decodeMore once it is used up. Skipped
// frames are not counted in framesOut_, so position stays at the seek target plus the frames
// delivered.
std::size_t AudioDecoder::read(void* out, std::size_t frames) {
  const std::size_t frameBytes = static_cast<std::size_t>(format_.bytesPerFrame());
  auto* dst = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < frames) {
    // Clearing the used-up buffer keeps pending_ from growing, since decodeMore appends at its
    // end.
    if (pendingOffset_ >= pending_.size()) {
      pending_.clear();
      pendingOffset_ = 0;
      if (!decodeMore()) break;
    }
    if (skipFrames_ > 0) {
      // A skip larger than the buffer drops all of it and decodes more: with 4800 to skip and 1024
      // buffered, 1024 are dropped and 3776 remain.
      const std::size_t have = (pending_.size() - pendingOffset_) / frameBytes;
      const std::size_t drop = std::min<std::size_t>(have, static_cast<std::size_t>(skipFrames_));
      pendingOffset_ += drop * frameBytes;
      skipFrames_ -= static_cast<std::int64_t>(drop);
      continue;
    }
    const std::size_t have = (pending_.size() - pendingOffset_) / frameBytes;
    const std::size_t take = std::min(have, frames - done);
    std::memcpy(dst + done * frameBytes, pending_.data() + pendingOffset_, take * frameBytes);
    pendingOffset_ += take * frameBytes;
    done += take;
  }
  framesOut_ += static_cast<std::int64_t>(done);
  return done;
}

// Negative times clamp to 0. The time is converted to the stream's time base (2.5 s at 1/1000
// gives 2500), and the demuxer seeks back to a key frame at or before it, falling back to any
// frame. On failure nothing is reset and false is returned.
bool AudioDecoder::seek(double seconds) {
  seconds = std::max(0.0, seconds);
  AVStream* stream = input_->streams[stream_];
  const std::int64_t ts = static_cast<std::int64_t>(seconds / av_q2d(stream->time_base));
  if (av_seek_frame(input_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(input_, stream_, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
    return false;
  }
  avcodec_flush_buffers(codec_);
  // Closing and reinitialising the resampler drops the samples it held from before the seek.
  swr_close(swr_);
  swr_init(swr_);
  pending_.clear();
  pendingOffset_ = 0;
  ended_ = false;
  flushed_ = false;
  startSeconds_ = seconds;
  framesOut_ = 0;
  skipFrames_ = -1;
  return true;
}

// With startSeconds_ 2.5 and 24000 frames delivered at 48000 Hz: 3.0 seconds.
double AudioDecoder::position() const {
  return startSeconds_ + static_cast<double>(framesOut_) / format_.sampleRate;
}

}  // namespace av
