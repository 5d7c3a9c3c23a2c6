#pragma once

// Internal to avfoundation: where a player item's sound comes from, as 48 kHz stereo float PCM.

#include <cstddef>
#include <memory>
#include <vector>

namespace av {

class Asset;
class AudioDecoder;
class MutableAudioMix;

// Used by one thread at a time (the item's lock).
class PlayerSound {
 public:
  virtual ~PlayerSound() = default;

  // A media file's first audio track.
  static std::unique_ptr<PlayerSound> decoded(std::unique_ptr<AudioDecoder> decoder);
  // The audio tracks of a composition summed at the mix's volumes and clipped, silent where
  // none sounds, up to the composition's end; nullptr when it has no audio track.
  static std::unique_ptr<PlayerSound> mixed(const Asset& composition,
                                            std::shared_ptr<const MutableAudioMix> mix);

  // Up to `frames` frames into `out`; fewer only at the end.
  virtual std::size_t read(float* out, std::size_t frames) = 0;
  virtual bool seek(double seconds) = 0;
  // Seconds delivered so far, from the start.
  virtual double position() const = 0;
  // Seconds; 0 when not known.
  virtual double duration() const = 0;
  virtual void setMix(std::shared_ptr<const MutableAudioMix> mix) { (void)mix; }
};

}  // namespace av
