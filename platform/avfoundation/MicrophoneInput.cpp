/*
 * Gives each consumer the microphone's sound, paced by the clock from the moment its input opened.
 * Frames heard equal elapsed seconds times the rate, and framesRead_ records how many were handed
 * out. read waits until its target is heard or the input closes, and readAvailable takes only what
 * is already heard. Both go through produceLocked, which builds audio in chunks with fill. fill
 * notices a new Sound by its generation and opens a WAV reader or a decoder, renders a tone,
 * silence or file samples from the sound's origin, and converts the result to int16 when the
 * format asks for it.
 */
#include "platform/avfoundation/MicrophoneInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/avfoundation/AudioDecoder.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/avfoundation/PcmWavReader.h"

namespace av {
namespace {

constexpr std::size_t kMicrophoneChunkFrames = 4096;

double seconds(base::Clock::Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

MicrophoneInput::MicrophoneInput(std::shared_ptr<Microphone> microphone, const PCMFormat& format)
    : microphone_(std::move(microphone)), format_(format), openedAt_(base::Clock::now()) {}

MicrophoneInput::~MicrophoneInput() { close(); }

std::int64_t MicrophoneInput::heardLocked() const {
  const double elapsed = seconds(base::Clock::now() - openedAt_);
  // The small epsilon absorbs floating error. For example, 0.5 s at 48 kHz computing as
  // 23999.9999… would otherwise floor to 23999 instead of 24000.
  return static_cast<std::int64_t>(std::floor(elapsed * format_.sampleRate + 1e-6));
}

std::size_t MicrophoneInput::framesAvailable() const {
  base::MutexLock lock(mutex_);
  return static_cast<std::size_t>(std::max<std::int64_t>(0, heardLocked() - framesRead_));
}

std::int64_t MicrophoneInput::framesRead() const {
  base::MutexLock lock(mutex_);
  return framesRead_;
}

std::size_t MicrophoneInput::read(void* out, std::size_t frames) {
  base::UniqueMutexLock lock(mutex_);
  // The wait deadline is the clock time at which the target frame is heard. For example, with 0
  // frames read and 4800 asked at 48 kHz, it is 0.1 s after opening.
  const std::int64_t target = framesRead_ + static_cast<std::int64_t>(frames);
  const auto due =
      openedAt_ + std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(
                      static_cast<double>(target) / format_.sampleRate));
  // The predicate lets close() end the wait early through cv_.
  base::Clock::waitUntil(lock, cv_, due,
                         [&]() REQUIRES(mutex_) { return closed_ || heardLocked() >= target; });
  // Capped at the target so a late wakeup never hands out more than was asked; after close it can
  // be fewer.
  const std::int64_t heard = std::min(heardLocked(), target);
  const std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(0, heard - framesRead_));
  produceLocked(static_cast<std::uint8_t*>(out), n);
  return n;
}

std::size_t MicrophoneInput::readAvailable(void* out, std::size_t maxFrames) {
  base::MutexLock lock(mutex_);
  const std::size_t n = std::min(
      maxFrames, static_cast<std::size_t>(std::max<std::int64_t>(0, heardLocked() - framesRead_)));
  produceLocked(static_cast<std::uint8_t*>(out), n);
  return n;
}

void MicrophoneInput::close() {
  {
    base::MutexLock lock(mutex_);
    // A second close returns here, so the microphone's listener count falls once per input.
    if (closed_) return;
    closed_ = true;
    decoder_.reset();
    wav_.reset();
  }
  // Wakes a read blocked in waitUntil, whose predicate now sees closed_.
  cv_.notify_all();
  // The destructor calls close, so dropping an input without closing it still releases its
  // listener slot.
  microphone_->inputClosed();
}

bool MicrophoneInput::isClosed() const {
  base::MutexLock lock(mutex_);
  return closed_;
}

void MicrophoneInput::produceLocked(std::uint8_t* out, std::size_t frames) {
  const std::size_t frameBytes = static_cast<std::size_t>(format_.bytesPerFrame());
  for (std::size_t done = 0; done < frames;) {
    // Chunks of 4096 frames bound scratch_ at 4096 × channels floats however large the request.
    const std::size_t n = std::min(kMicrophoneChunkFrames, frames - done);
    fill(out + done * frameBytes, n, framesRead_);
    framesRead_ += static_cast<std::int64_t>(n);
    done += n;
  }
  // Permission is checked after fill, so a file or tone keeps advancing while it is heard as
  // silence; zero bytes mean silence in both int16 and float.
  if (frames > 0 &&
      AudioSession::sharedInstance()->recordPermission() != AudioSessionRecordPermission::Granted) {
    std::memset(out, 0, frames * frameBytes);
  }
}

// Frames [first, first + frames) of this input, computed as floats then stored in its format.
void MicrophoneInput::fill(std::uint8_t* out, std::size_t frames, std::int64_t first) {
  const int channels = format_.channels;
  const double rate = format_.sampleRate;
  // Zeroed first: frames before the sound starts, after a file ends, or of silence are left as 0.
  scratch_.assign(frames * static_cast<std::size_t>(channels), 0.0f);
  const Microphone::Sound sound = microphone_->sound();
  // Seconds of the sound at the first frame (negative: before it started).
  const double t0 = seconds(openedAt_ - sound.origin) + static_cast<double>(first) / rate;

  // generation_ starts at all ones, so the first fill always opens what the sound needs.
  if (sound.generation != generation_) {
    generation_ = sound.generation;
    decoder_.reset();
    wav_.reset();
    decoderEnded_ = false;
    if (sound.kind == Microphone::Sound::Kind::File) {
      PCMFormat decoded = format_;
      decoded.isFloat = true;
      // The WAV reader needs the input's exact rate and channels and returns floats; any other
      // file goes through the decoder, which is asked for floats as well.
      if ((wav_ = PcmWavReader::open(sound.file, format_))) {
        // The file is sought only when the sound started before this frame; otherwise it plays
        // from its start after the lead of silence.
        if (t0 > 0) wav_->seek(t0);
      } else if (auto opened = AudioDecoder::open(sound.file, decoded)) {
        decoder_ = std::move(opened.value());
        if (t0 > 0) decoder_->seek(t0);
      }
      // A file neither reader could open is treated as already ended, so it is heard as silence.
      decoderEnded_ = !decoder_ && !wav_;
    }
  }

  switch (sound.kind) {
    case Microphone::Sound::Kind::Silence:
      break;
    case Microphone::Sound::Kind::Tone: {
      // Phase is counted from the sound's origin, so inputs opened at different times hear the
      // same waveform at the same clock time.
      const double w = 2 * std::numbers::pi * sound.hertz;
      for (std::size_t i = 0; i < frames; ++i) {
        const double t = t0 + static_cast<double>(i) / rate;
        if (t < 0) continue;
        const float v = static_cast<float>(sound.amplitude * std::sin(w * t));
        for (int c = 0; c < channels; ++c) scratch_[i * channels + c] = v;
      }
      break;
    }
    case Microphone::Sound::Kind::File: {
      // Frames before the sound started are silence.
      std::size_t lead = 0;
      // For example, t0 = -0.01 at 48 kHz leaves ceil(480) = 480 leading frames silent.
      if (t0 < 0) lead = std::min(frames, static_cast<std::size_t>(std::ceil(-t0 * rate)));
      if (!decoderEnded_ && (wav_ || decoder_) && lead < frames) {
        float* into = scratch_.data() + lead * channels;
        const std::size_t got =
            wav_ ? wav_->read(into, frames - lead) : decoder_->read(into, frames - lead);
        // Once a short read happens, the file stays silent until another sound is chosen.
        if (got < frames - lead) decoderEnded_ = true;
      }
      break;
    }
  }

  if (format_.isFloat) {
    std::memcpy(out, scratch_.data(), scratch_.size() * sizeof(float));
    return;
  }
  auto* samples = reinterpret_cast<std::int16_t*>(out);
  for (std::size_t i = 0; i < scratch_.size(); ++i) {
    // Clamped before scaling, so 1.0 maps to 32767 and -1.0 to -32767, rounded to nearest by
    // lrint.
    const float v = std::clamp(scratch_[i], -1.0f, 1.0f);
    samples[i] = static_cast<std::int16_t>(std::lrint(v * 32767.0f));
  }
}

}  // namespace av
