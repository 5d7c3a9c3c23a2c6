#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/avfoundation/Asset.h"
#include "platform/base/Mutex.h"

namespace av {

// A composition of media. Made from one source file it is the whole of it, as the photo library
// hands out a slow-motion clip (it reads like its source and exports like any asset); a mutable
// composition is made of pieces of tracks instead. Thread-safe.
class Composition : public Asset {
 public:
  // The whole time range of `source`.
  static std::shared_ptr<Composition> compositionWithAsset(const std::shared_ptr<Asset>& source);

  explicit Composition(std::filesystem::path sourcePath) : Asset(std::move(sourcePath)) {}

 protected:
  Composition() : Asset({}, true) {}
};

class MutableComposition;

// A track of a mutable composition: pieces of other tracks laid end to end in track time.
// Thread-safe.
class MutableCompositionTrack : public AssetTrack {
 public:
  MutableCompositionTrack(int trackID, std::string mediaType);

  cg::Size naturalSize() const override;
  void setNaturalSize(cg::Size size);
  cg::AffineTransform preferredTransform() const override;
  void setPreferredTransform(const cg::AffineTransform& transform);
  float nominalFrameRate() const override;
  Time duration() const override;
  std::vector<TrackSegment> segments() const override;

  // Puts `range` of `source` (a file's track or another composition's) at `at`, moving what
  // lay from there on later; a point past the end leaves an empty gap. False with the error for
  // a range outside the source or of another media type.
  bool insertTimeRange(const TimeRange& range, const std::shared_ptr<AssetTrack>& source,
                       const Time& at, ns::Error* error = nullptr);
  // Fills `length` from `at` with `range` of `source` over and over, the last time cut where the
  // length ends (a looped piece of music, a recording longer than the clip it is made of). False
  // with the error as insertTimeRange, or for a range of no length.
  bool insertTimeRangeRepeatedly(const TimeRange& range, const std::shared_ptr<AssetTrack>& source,
                                 const Time& length, const Time& at, ns::Error* error = nullptr);
  // An empty piece of `range`'s duration at its start.
  void insertEmptyTimeRange(const TimeRange& range);
  void removeTimeRange(const TimeRange& range);
  // What lies in `range` now lasts `duration` (slower or faster), and what follows moves.
  void scaleTimeRange(const TimeRange& range, const Time& duration);

 private:
  // Cuts the piece that spans `at` in two, so a piece starts there.
  void splitAt(const Time& at) REQUIRES(mutex_);

  mutable base::Mutex mutex_;
  cg::Size naturalSize_ GUARDED_BY(mutex_);
  bool naturalSizeSet_ GUARDED_BY(mutex_) = false;
  cg::AffineTransform preferredTransform_ GUARDED_BY(mutex_) = cg::AffineTransform::identity();
  float frameRate_ GUARDED_BY(mutex_) = 0;
  std::vector<TrackSegment> segments_ GUARDED_BY(mutex_);
};

// A composition the app builds from pieces of other assets (the device's AVMutableComposition).
// Its tracks are asked for by media type and preferred ID; it is an asset to the reader, the
// image generator and the export sessions. Thread-safe.
class MutableComposition : public Composition {
 public:
  static std::shared_ptr<MutableComposition> composition() {
    return std::shared_ptr<MutableComposition>(new MutableComposition());
  }

  // 0 (the device's invalid ID) takes the smallest unused ID; nullptr when the preferred ID is
  // taken or the media type is not audio or video.
  std::shared_ptr<MutableCompositionTrack> addMutableTrackWithMediaType(const std::string& type,
                                                                        int preferredTrackID = 0);
  void removeTrack(const std::shared_ptr<AssetTrack>& track);

  Time duration() const override;
  std::vector<std::shared_ptr<AssetTrack>> tracks() const override;

 private:
  MutableComposition() = default;

  mutable base::Mutex tracksMutex_;
  std::vector<std::shared_ptr<MutableCompositionTrack>> tracks_ GUARDED_BY(tracksMutex_);
};

}  // namespace av
