/*
 * Writes interleaved 16-bit samples to a WAV, CAF or ADTS AAC file behind AudioFileWriter's write
 * and finish. create checks the format. For ADTS it builds an AdtsWriter, which turns samples into
 * float planes and encodes them with FFmpeg. For the PCM kinds it opens a stdio file for a
 * PcmFileWriter subclass, which writes a fixed header first and patches its sizes later. WAV sizes
 * are rewritten after each write; CAF keeps its data size unknown until finish, which writes it.
 */
#include "platform/avfoundation/AudioFileWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "platform/avfoundation/ErrorCodes.h"
#include "platform/avfoundation/MediaPipeline.h"
#include "platform/base/StdioFile.h"
#include "platform/foundation/Json.h"

namespace av {
namespace {

constexpr long kAudioFileUnspecifiedError = 0x7768743f;  // 'wht?'
// Bit rate scales with channels: stereo gets 128000.
constexpr int kAacBitRatePerChannel = 64000;

// Errors here are in the OSStatus domain, with the text as their localized description.
ns::Error writerError(long code, const std::string& text) {
  return ns::Error(kOSStatusErrorDomain, code, Json{{ns::kLocalizedDescriptionKey, text}});
}

// Least significant byte first: putLE(p, 0x1234, 2) stores 34 12; higher bytes beyond `bytes` are
// dropped.
void putLE(std::uint8_t* p, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Most significant byte first: putBE(p, 0x1234, 2) stores 12 34.
void putBE(std::uint8_t* p, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

using File = base::StdioFile;

// "wb" truncates an existing file; a failed fopen gives an empty File, which create checks.
File openForWriting(const std::filesystem::path& path) {
  return File(std::fopen(path.c_str(), "wb"));
}

// Stores samples after a header of fixed size; `patchHeader` rewrites the header's sizes.
class PcmFileWriter : public AudioFileWriter {
 public:
  PcmFileWriter(File file, int channels) : file_(std::move(file)), channels_(channels) {}

  // Appends count × channels samples as they lie in memory. A closed file answers false, and a
  // count of 0 answers true without writing. A short write sets failed_, which finish also
  // reports. After each write the header is patched and the stream flushed, so the file on disk
  // always carries sizes up to its last write.
  bool write(const std::int16_t* frames, std::size_t count) override {
    if (!file_ || count == 0) return static_cast<bool>(file_);
    const std::size_t samples = count * static_cast<std::size_t>(channels_);
    if (std::fwrite(frames, sizeof(std::int16_t), samples, file_.get()) != samples) {
      failed_ = true;
      return false;
    }
    frames_ += static_cast<std::int64_t>(count);
    return patchHeader(false) && std::fflush(file_.get()) == 0;
  }

  // A second call finds file_ empty and answers only whether an earlier write failed.
  bool finish() override {
    if (!file_) return !failed_;
    bool ok = patchHeader(true);
    ok &= std::fclose(file_.release()) == 0;
    return ok && !failed_;
  }

 protected:
  // Two bytes per sample: 1000 stereo frames give 4000 bytes.
  std::uint64_t dataBytes() const {
    return static_cast<std::uint64_t>(frames_) * static_cast<std::uint64_t>(channels_) * 2;
  }
  // Remembers the end, writes at `offset`, then seeks back, so the next fwrite still appends after
  // the samples; a failed seek or write answers false.
  bool writeAt(long offset, const std::uint8_t* bytes, std::size_t size) {
    const long end = std::ftell(file_.get());
    bool ok = std::fseek(file_.get(), offset, SEEK_SET) == 0 &&
              std::fwrite(bytes, 1, size, file_.get()) == size;
    ok &= std::fseek(file_.get(), end, SEEK_SET) == 0;
    return ok;
  }
  virtual bool patchHeader(bool final) = 0;

  File file_;
  int channels_;
  bool failed_ = false;
};

// Canonical 44-byte header: a RIFF chunk, a 16-byte fmt chunk with format 1 (integer PCM), then
// the data chunk. Its first sizes describe no data: RIFF 36, and a data size left 0 by the zeroed
// array.
class WavWriter final : public PcmFileWriter {
 public:
  static constexpr std::size_t kHeaderBytes = 44;

  WavWriter(File file, int sampleRate, int channels) : PcmFileWriter(std::move(file), channels) {
    std::array<std::uint8_t, kHeaderBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    putLE(&h[4], 36, 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    putLE(&h[16], 16, 4);
    putLE(&h[20], 1, 2);
    putLE(&h[22], static_cast<std::uint64_t>(channels), 2);
    putLE(&h[24], static_cast<std::uint64_t>(sampleRate), 4);
    // Byte rate and block align: 44100 Hz stereo gives 176400 bytes per second and 4 bytes per
    // frame.
    putLE(&h[28], static_cast<std::uint64_t>(sampleRate) * channels * 2, 4);
    putLE(&h[32], static_cast<std::uint64_t>(channels) * 2, 2);
    putLE(&h[34], 16, 2);
    std::memcpy(&h[36], "data", 4);
    // A failed header write is kept in failed_, so finish reports it.
    failed_ = std::fwrite(h.data(), 1, h.size(), file_.get()) != h.size() ||
              std::fflush(file_.get()) != 0;
  }

 private:
  // 1000 stereo frames give 4000 data bytes: 4036 goes into the RIFF size at offset 4 and 4000
  // into the data size at 40. The clamp keeps the data size plus 36 within 32 bits.
  bool patchHeader(bool) override {
    // RIFF sizes are 32 bits: a longer file keeps the largest size that fits.
    const std::uint64_t data = std::min<std::uint64_t>(dataBytes(), 0xFFFFFFFFull - 36);
    std::uint8_t riff[4], size[4];
    putLE(riff, data + 36, 4);
    putLE(size, data, 4);
    return writeAt(4, riff, 4) && writeAt(40, size, 4);
  }
};

// Pads its header to kDataOffset with a free chunk; the data chunk's size stays all ones while
// recording and is patched only at finish.
class CafWriter final : public PcmFileWriter {
 public:
  // Samples start here, as the device's recorder writes them.
  static constexpr std::size_t kDataOffset = 4096;

  CafWriter(File file, int sampleRate, int channels) : PcmFileWriter(std::move(file), channels) {
    // Layout: an 8-byte file header, a desc chunk of 12 header bytes plus a 32-byte body, a free
    // chunk, then the 12-byte data chunk header and its 4-byte edit count, which end at 4096.
    std::vector<std::uint8_t> h(kDataOffset, 0);
    std::uint8_t* p = h.data();
    std::memcpy(p, "caff", 4);
    putBE(p + 4, 1, 2);  // version 1, flags 0
    p += 8;
    // Audio description.
    std::memcpy(p, "desc", 4);
    // The desc body: sample rate as a big-endian double, format ID, flags, bytes per packet,
    // frames per packet, channels and bits per channel.
    putBE(p + 4, 32, 8);
    double rate = sampleRate;
    std::uint64_t rateBits;
    // memcpy takes the double's bit pattern, which putBE then writes big-endian.
    std::memcpy(&rateBits, &rate, 8);
    putBE(p + 12, rateBits, 8);
    std::memcpy(p + 20, "lpcm", 4);
    putBE(p + 24, 2, 4);  // little-endian integers
    putBE(p + 28, static_cast<std::uint64_t>(channels) * 2, 4);
    putBE(p + 32, 1, 4);
    putBE(p + 36, static_cast<std::uint64_t>(channels), 4);
    putBE(p + 40, 16, 4);
    p += 44;
    // Free space up to the data chunk, whose header and edit count end at kDataOffset.
    const std::size_t dataHeader = kDataOffset - 16;
    std::memcpy(p, "free", 4);
    // p sits at 8 + 44 = 52 and the data header at 4080, so the free body is 4080 − 52 − 12 = 4016
    // bytes, and the free chunk ends exactly at 4080.
    putBE(p + 4, dataHeader - static_cast<std::size_t>(p - h.data()) - 12, 8);
    p = h.data() + dataHeader;
    // The 4 zero bytes after this 12-byte header (4092 to 4095) are the edit count.
    std::memcpy(p, "data", 4);
    putBE(p + 4, ~std::uint64_t{0}, 8);  // size unknown while recording
    failed_ = std::fwrite(h.data(), 1, h.size(), file_.get()) != h.size() ||
              std::fflush(file_.get()) != 0;
  }

 private:
  // Runs only at finish. The size counts the 4-byte edit count and goes into the data chunk's size
  // field at 4084: 4000 sample bytes give 4004.
  bool patchHeader(bool final) override {
    if (!final) return true;
    std::uint8_t size[8];
    putBE(size, dataBytes() + 4, 8);
    return writeAt(static_cast<long>(kDataOffset - 12), size, 8);
  }
};

// Encodes AAC-LC with FFmpeg into an ADTS stream, keeping converted samples per channel until a
// whole encoder frame is there.
class AdtsWriter final : public AudioFileWriter {
 public:
  // The avio stream is closed only if finish has not closed it already.
  ~AdtsWriter() override {
    avcodec_free_context(&encoder_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    if (output_) {
      if (output_->pb) avio_closep(&output_->pb);
      avformat_free_context(output_);
    }
  }

  // The encoder is opened before the stream is made, so its parameters can be copied into the
  // stream; the header is written only once the file is open. An early return leaves the partial
  // state to the destructor.
  static ns::Result<std::unique_ptr<AudioFileWriter>> create(const std::filesystem::path& path,
                                                             int sampleRate, int channels) {
    // The encoder's statistics are no error.
    pipeline::quietLibraries();
    std::unique_ptr<AdtsWriter> w(new AdtsWriter);
    w->channels_ = channels;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return writerError(kAudioFormatUnsupportedDataFormatError, "no AAC encoder");
    if (avformat_alloc_output_context2(&w->output_, nullptr, "adts", path.c_str()) < 0) {
      return writerError(kAudioFileUnspecifiedError, "cannot make an ADTS file");
    }
    AVCodecContext* enc = w->encoder_ = avcodec_alloc_context3(codec);
    // Planar floats, the layout that write fills planes_ with.
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = sampleRate;
    av_channel_layout_default(&enc->ch_layout, channels);
    enc->bit_rate = static_cast<std::int64_t>(kAacBitRatePerChannel) * channels;
    enc->profile = FF_PROFILE_AAC_LOW;
    // With time base 1/sampleRate, timestamps count samples.
    enc->time_base = AVRational{1, sampleRate};
    if (avcodec_open2(enc, codec, nullptr) < 0) {
      return writerError(kAudioFormatUnsupportedDataFormatError, "the AAC encoder refused");
    }
    AVStream* stream = avformat_new_stream(w->output_, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, enc) < 0) {
      return writerError(kAudioFileUnspecifiedError, "cannot make an ADTS stream");
    }
    stream->time_base = enc->time_base;
    w->stream_ = stream;
    if (avio_open(&w->output_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
      return writerError(kAudioFileUnspecifiedError, "cannot open " + path.string());
    }
    if (avformat_write_header(w->output_, nullptr) < 0) {
      return writerError(kAudioFileUnspecifiedError, "cannot write " + path.string());
    }
    w->frame_ = av_frame_alloc();
    w->packet_ = av_packet_alloc();
    // Encoders that report no frame size get 1024.
    w->frameSize_ = enc->frame_size > 0 ? enc->frame_size : 1024;
    w->planes_.assign(static_cast<std::size_t>(channels), {});
    return std::unique_ptr<AudioFileWriter>(std::move(w));
  }

  // Divides each sample by 32768, so -32768 becomes -1.0 and 32767 about 0.99997. Only whole
  // encoder frames are encoded, and their samples are removed from the front: with a frame size of
  // 1024 and 2500 buffered, two frames are encoded and 452 kept.
  bool write(const std::int16_t* frames, std::size_t count) override {
    if (finished_) return false;
    for (std::size_t i = 0; i < count; ++i) {
      for (int c = 0; c < channels_; ++c) {
        planes_[static_cast<std::size_t>(c)].push_back(
            static_cast<float>(frames[i * static_cast<std::size_t>(channels_) + c]) / 32768.0f);
      }
    }
    frames_ += static_cast<std::int64_t>(count);
    bool ok = true;
    std::size_t used = 0;
    while (ok && planes_[0].size() - used >= static_cast<std::size_t>(frameSize_)) {
      ok = encode(used, frameSize_);
      used += static_cast<std::size_t>(frameSize_);
    }
    for (auto& plane : planes_) plane.erase(plane.begin(), plane.begin() + static_cast<long>(used));
    avio_flush(output_->pb);
    // A refused write shows only in the stream's error (a full disk).
    return ok && output_->pb->error >= 0;
  }

  // Encodes any leftover as a shorter last frame, then drains the encoder, writes the trailer and
  // closes the file; a second call answers true.
  bool finish() override {
    if (finished_) return true;
    finished_ = true;
    bool ok = true;
    if (!planes_[0].empty()) ok = encode(0, static_cast<int>(planes_[0].size()));
    ok &= send(nullptr);
    ok &= av_write_trailer(output_) >= 0;
    ok &= avio_closep(&output_->pb) >= 0;
    return ok;
  }

 private:
  AdtsWriter() = default;

  // Copies samples [offset, offset + samples) of each plane into a freshly allocated frame; pts
  // advances by the sample count: 0, 1024, 2048.
  bool encode(std::size_t offset, int samples) {
    av_frame_unref(frame_);
    frame_->nb_samples = samples;
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->sample_rate = encoder_->sample_rate;
    av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout);
    if (av_frame_get_buffer(frame_, 0) < 0) return false;
    for (int c = 0; c < channels_; ++c) {
      std::memcpy(frame_->data[c], planes_[static_cast<std::size_t>(c)].data() + offset,
                  static_cast<std::size_t>(samples) * sizeof(float));
    }
    frame_->pts = pts_;
    pts_ += samples;
    return send(frame_);
  }

  // Writes every packet the encoder has ready. EAGAIN (it wants more input) and EOF (after the
  // null flush) both count as success. Packet times are rescaled because the muxer may change the
  // stream's time base when it writes the header.
  bool send(AVFrame* frame) {
    if (avcodec_send_frame(encoder_, frame) < 0) return false;
    for (;;) {
      int rc = avcodec_receive_packet(encoder_, packet_);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return false;
      av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      if (av_write_frame(output_, packet_) < 0) return false;
    }
  }

  int channels_ = 1;
  AVFormatContext* output_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int frameSize_ = 1024;
  std::int64_t pts_ = 0;
  std::vector<std::vector<float>> planes_;
  bool finished_ = false;
};

}  // namespace

// The sample rates allowed for AAC; create rejects any other.
bool AudioFileWriter::isAacSampleRate(int sampleRate) {
  for (int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
    if (rate == sampleRate) return true;
  }
  return false;
}

// Every kind needs one or two channels and a positive rate, and AAC a rate from isAacSampleRate.
// Any kind other than Wav or AdtsAac is written as CAF.
ns::Result<std::unique_ptr<AudioFileWriter>> AudioFileWriter::create(
    Kind kind, const std::filesystem::path& path, int sampleRate, int channels) {
  if (channels < 1 || channels > 2 || sampleRate <= 0) {
    return writerError(kAudioFormatUnsupportedDataFormatError, "unsupported audio format");
  }
  if (kind == Kind::AdtsAac) {
    if (!isAacSampleRate(sampleRate)) {
      return writerError(kAudioFormatUnsupportedDataFormatError, "unsupported AAC sample rate");
    }
    return AdtsWriter::create(path, sampleRate, channels);
  }
  File file = openForWriting(path);
  if (!file) {
    return writerError(kAudioFileUnspecifiedError,
                       "cannot open " + path.string() + ": " + std::strerror(errno));
  }
  std::unique_ptr<AudioFileWriter> writer;
  if (kind == Kind::Wav) {
    writer = std::make_unique<WavWriter>(std::move(file), sampleRate, channels);
  } else {
    writer = std::make_unique<CafWriter>(std::move(file), sampleRate, channels);
  }
  return writer;
}

}  // namespace av
