#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/avfoundation/Time.h"

namespace av {

// The device's pitch algorithm names; every one keeps the pitch when the time is scaled here.
inline constexpr const char* kAudioTimePitchAlgorithmTimeDomain = "TimeDomain";
inline constexpr const char* kAudioTimePitchAlgorithmSpectral = "Spectral";
inline constexpr const char* kAudioTimePitchAlgorithmVarispeed = "Varispeed";

// How loud one track of a composition plays over time (the device's audio mix input
// parameters): volume steps and linear ramps; full volume before the first. Plain value type.
class AudioMixInputParameters {
 public:
  explicit AudioMixInputParameters(int trackID = 0) : trackID_(trackID) {}

  int trackID() const { return trackID_; }
  void setTrackID(int trackID) { trackID_ = trackID; }
  const std::string& audioTimePitchAlgorithm() const { return pitchAlgorithm_; }
  void setAudioTimePitchAlgorithm(std::string algorithm) { pitchAlgorithm_ = std::move(algorithm); }

  // `volume` from `time` on.
  void setVolume(float volume, const Time& time);
  // From `start` to `end` over `range`, `end` after it.
  void setVolumeRamp(float start, float end, const TimeRange& range);
  float volumeAtTime(const Time& time) const;

 private:
  struct Point {
    Time start;
    Time duration;  // zero for a step
    float from = 1, to = 1;
  };
  int trackID_;
  std::string pitchAlgorithm_;
  std::vector<Point> points_;  // by start
};

// The volumes of a composition's tracks when they are mixed (the device's AVMutableAudioMix).
// Parameters of track IDs the asset no longer has are ignored. Plain value type.
class MutableAudioMix {
 public:
  const std::vector<AudioMixInputParameters>& inputParameters() const { return parameters_; }
  void setInputParameters(std::vector<AudioMixInputParameters> parameters) {
    parameters_ = std::move(parameters);
  }
  // nullptr when the track has none.
  const AudioMixInputParameters* parametersForTrackID(int trackID) const;

 private:
  std::vector<AudioMixInputParameters> parameters_;
};
using AudioMix = MutableAudioMix;

}  // namespace av
