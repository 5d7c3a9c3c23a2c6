/*
 * Provides the two sources of a player item's sound. DecodedSound passes every call to its
 * AudioDecoder. MixedSound pulls each of a composition's audio tracks as 48 kHz stereo samples and
 * sums them at per-track gains from the mix. It clips the sum and counts its position in frames up
 * to the composition's length.
 */
#include "platform/avfoundation/PlayerSound.h"

#include <algorithm>
#include <cmath>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AudioDecoder.h"
#include "platform/avfoundation/AudioMix.h"
#include "platform/avfoundation/MediaPipeline.h"

namespace av {
namespace {

// One frame is kSoundChannels interleaved floats at kSoundRate frames a second.
constexpr int kSoundRate = 48000;
constexpr int kSoundChannels = 2;

class DecodedSound : public PlayerSound {
 public:
  explicit DecodedSound(std::unique_ptr<AudioDecoder> decoder) : decoder_(std::move(decoder)) {}
  std::size_t read(float* out, std::size_t frames) override { return decoder_->read(out, frames); }
  bool seek(double seconds) override { return decoder_->seek(seconds); }
  double position() const override { return decoder_->position(); }
  double duration() const override { return decoder_->duration(); }

 private:
  std::unique_ptr<AudioDecoder> decoder_;
};

class MixedSound : public PlayerSound {
 public:
  MixedSound(const Asset& composition, std::shared_ptr<const MutableAudioMix> mix)
      : mix_(std::move(mix)) {
    for (const auto& track : composition.tracksWithMediaType(kMediaTypeAudio)) {
      ids_.push_back(track->trackID());
      tracks_.push_back(std::make_unique<pipeline::AudioTrackSamples>(track->segments(), kSoundRate,
                                                                      kSoundChannels));
    }
    const Time duration = composition.duration();
    // A length of 2.5 s becomes 120000 frames; a non-numeric duration gives 0, so every read
    // returns 0 frames.
    length_ = duration.isNumeric() ? std::llround(duration.seconds() * kSoundRate) : 0;
  }

  bool empty() const { return tracks_.empty(); }

  std::size_t read(float* out, std::size_t frames) override {
    // This caps the frames at those left before the end. For example, with length 120000, position
    // 119000 and 4096 asked, n is 1000.
    const auto n = static_cast<std::size_t>(
        std::clamp<std::int64_t>(length_ - position_, 0, static_cast<std::int64_t>(frames)));
    // Zeroing first leaves silence wherever a track returns fewer than n frames.
    std::fill(out, out + n * kSoundChannels, 0.0f);
    scratch_.resize(n * kSoundChannels);
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
      const std::size_t got = tracks_[t]->read(scratch_.data(), n);
      // A track without parameters in the mix, or no mix at all, plays at gain 1.
      const AudioMixInputParameters* volume = mix_ ? mix_->parametersForTrackID(ids_[t]) : nullptr;
      for (std::size_t i = 0; i < got; ++i) {
        // The gain is taken for each frame at its own time, position_ + i over a 48000 timescale.
        const float gain = volume ? volume->volumeAtTime(Time::make(
                                        position_ + static_cast<std::int64_t>(i), kSoundRate))
                                  : 1.0f;
        for (int c = 0; c < kSoundChannels; ++c)
          out[kSoundChannels * i + c] += scratch_[kSoundChannels * i + c] * gain;
      }
    }
    // Clipping happens once, after all tracks are summed.
    for (std::size_t i = 0; i < n * kSoundChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    position_ += static_cast<std::int64_t>(n);
    return n;
  }

  bool seek(double seconds) override {
    // The target is clamped to [0, length]; the tracks seek to that rounded frame, so all of them
    // stay aligned with position_.
    position_ = std::clamp<std::int64_t>(std::llround(seconds * kSoundRate), 0, length_);
    for (auto& track : tracks_) track->seek(static_cast<double>(position_) / kSoundRate);
    return true;
  }
  double position() const override { return static_cast<double>(position_) / kSoundRate; }
  double duration() const override { return static_cast<double>(length_) / kSoundRate; }
  // A new mix takes effect from the next read.
  void setMix(std::shared_ptr<const MutableAudioMix> mix) override { mix_ = std::move(mix); }

 private:
  std::shared_ptr<const MutableAudioMix> mix_;
  std::vector<int> ids_;
  std::vector<std::unique_ptr<pipeline::AudioTrackSamples>> tracks_;
  std::vector<float> scratch_;
  std::int64_t position_ = 0, length_ = 0;
};

}  // namespace

std::unique_ptr<PlayerSound> PlayerSound::decoded(std::unique_ptr<AudioDecoder> decoder) {
  return std::make_unique<DecodedSound>(std::move(decoder));
}

std::unique_ptr<PlayerSound> PlayerSound::mixed(const Asset& composition,
                                                std::shared_ptr<const MutableAudioMix> mix) {
  auto sound = std::make_unique<MixedSound>(composition, std::move(mix));
  // A composition without audio tracks yields nullptr rather than an endless silent sound.
  if (sound->empty()) return nullptr;
  return sound;
}

}  // namespace av
