/*
 * Keeps volume points sorted by start and finds the volume at a time by replaying them in order; a
 * mix looks up a track's parameters by a linear search on track ID.
 */
#include "platform/avfoundation/AudioMix.h"

#include <algorithm>

namespace av {

void AudioMixInputParameters::setVolume(float volume, const Time& time) {
  if (!time.isNumeric()) return;
  Point point{time, Time::zero(), volume, volume};
  // upper_bound places the new point after any with the same start, so of two points at one time
  // the later call wins.
  auto at =
      std::upper_bound(points_.begin(), points_.end(), point,
                       [](const auto& a, const auto& b) { return compare(a.start, b.start) < 0; });
  points_.insert(at, point);
}

void AudioMixInputParameters::setVolumeRamp(float start, float end, const TimeRange& range) {
  if (!range.isValid() || range.duration.positiveInfinity) return;
  Point point{range.start, range.duration, start, end};
  auto at =
      std::upper_bound(points_.begin(), points_.end(), point,
                       [](const auto& a, const auto& b) { return compare(a.start, b.start) < 0; });
  points_.insert(at, point);
}

float AudioMixInputParameters::volumeAtTime(const Time& time) const {
  float volume = 1;
  for (const auto& point : points_) {
    if (compare(point.start, time) > 0) break;
    const double length = point.duration.seconds();
    const double into = (time - point.start).seconds();
    // Example: a ramp from 0 to 1 starting at 2 s and lasting 4 s gives 0.25 at 3 s, then its end
    // value from 6 s on; a point that starts later replaces it.
    if (length > 0 && into < length) {
      volume = static_cast<float>(point.from + (point.to - point.from) * (into / length));
    } else {
      volume = point.to;
    }
  }
  return volume;
}

const AudioMixInputParameters* MutableAudioMix::parametersForTrackID(int trackID) const {
  for (const auto& parameters : parameters_) {
    if (parameters.trackID() == trackID) return &parameters;
  }
  return nullptr;
}

}  // namespace av
