#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/avfoundation/MediaType.h"
#include "platform/avfoundation/Time.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Size.h"

namespace av {

// A piece of a track: `source` of the stream `sourceStreamIndex` of the file `sourcePath`, shown
// over `target` of the track (scaled when the two durations differ). An empty piece has no file.
struct TrackSegment {
  std::filesystem::path sourcePath;
  int sourceStreamIndex = -1;
  TimeRange source;
  TimeRange target;

  bool isEmpty() const { return sourcePath.empty(); }
};

// One track of an asset, as read from the file when the asset loaded. Immutable; any thread.
// Composition tracks derive and change.
class AssetTrack {
 public:
  struct Properties {
    int trackID = 0;
    std::string mediaType;
    // Pixels as stored, before the preferred transform turns them for display.
    cg::Size naturalSize;
    // How the stored frames are turned for display (the file's display matrix).
    cg::AffineTransform preferredTransform;
    // Frames per second; 0 for tracks without frames.
    float nominalFrameRate = 0;
    // Bits per second over the track's duration.
    float estimatedDataRate = 0;
    Time duration;
    // Sound: samples per second and channels (0 for other tracks).
    int sampleRate = 0;
    int channelCount = 0;
    // Where the samples are: the file and its stream.
    std::filesystem::path sourcePath;
    int streamIndex = -1;
  };

  explicit AssetTrack(Properties properties) : properties_(std::move(properties)) {}
  virtual ~AssetTrack() = default;

  virtual int trackID() const { return properties_.trackID; }
  const std::string& mediaType() const { return properties_.mediaType; }
  virtual cg::Size naturalSize() const { return properties_.naturalSize; }
  virtual cg::AffineTransform preferredTransform() const { return properties_.preferredTransform; }
  virtual float nominalFrameRate() const { return properties_.nominalFrameRate; }
  float estimatedDataRate() const { return properties_.estimatedDataRate; }
  virtual Time duration() const { return properties_.duration; }
  int sampleRate() const { return properties_.sampleRate; }
  int channelCount() const { return properties_.channelCount; }
  virtual TimeRange timeRange() const { return TimeRange::make(Time::zero(), duration()); }
  // The pieces of media in track time, in order: a file's track is one piece of itself.
  virtual std::vector<TrackSegment> segments() const;

 protected:
  Properties properties_;
};

}  // namespace av
