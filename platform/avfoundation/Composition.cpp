/*
 * Lays pieces of tracks end to end. Each MutableCompositionTrack keeps segments that map a source
 * range, or nothing for an empty piece, onto a target range of track time, contiguous from zero.
 * Every edit first cuts pieces with splitAt so its edges fall between pieces, then moves the
 * target starts of what follows, all under the track's mutex. MutableComposition hands out track
 * IDs and reports its longest track as its duration.
 */
#include "platform/avfoundation/Composition.h"

#include <algorithm>

#include "platform/avfoundation/AssetExportSession.h"
#include "platform/foundation/Json.h"

namespace av {
namespace {

// Where `at` (inside `target`) falls in `source`: exact when the piece is not scaled.
Time sourceTimeAt(const TrackSegment& segment, const Time& at) {
  Time offset = at - segment.target.start;
  // Equal durations add the offset as it is, with no rounding through seconds.
  if (compare(segment.source.duration, segment.target.duration) == 0) {
    return segment.source.start + offset;
  }
  // For a scaled piece over target 0 to 4 s and source 10 to 12 s, the ratio is 0.5, so 1 s in
  // maps to 10.5 s. The finer of the two timescales keeps the result's precision.
  double ratio = segment.source.duration.seconds() / segment.target.duration.seconds();
  std::int32_t scale = std::max(segment.source.start.timescale, offset.timescale);
  return segment.source.start + Time::makeWithSeconds(offset.seconds() * ratio, scale);
}

// Moves only target starts from index `from` on; durations and source ranges stay as they are.
void shift(std::vector<TrackSegment>& segments, std::size_t from, const Time& by) {
  for (std::size_t i = from; i < segments.size(); ++i) {
    segments[i].target.start = segments[i].target.start + by;
  }
}

}  // namespace

std::shared_ptr<Composition> Composition::compositionWithAsset(
    const std::shared_ptr<Asset>& source) {
  // A null source gives null. Otherwise only the source's path is kept, so the composition reads
  // that file as the source does.
  if (!source) return nullptr;
  return std::make_shared<Composition>(source->path());
}

MutableCompositionTrack::MutableCompositionTrack(int trackID, std::string mediaType)
    : AssetTrack([&] {
        Properties properties;
        properties.trackID = trackID;
        properties.mediaType = std::move(mediaType);
        return properties;
      }()) {}

cg::Size MutableCompositionTrack::naturalSize() const {
  base::MutexLock lock(mutex_);
  return naturalSize_;
}

void MutableCompositionTrack::setNaturalSize(cg::Size size) {
  base::MutexLock lock(mutex_);
  naturalSize_ = size;
  // Marks the size as chosen, so a later insertTimeRange does not replace it with the source's.
  naturalSizeSet_ = true;
}

cg::AffineTransform MutableCompositionTrack::preferredTransform() const {
  base::MutexLock lock(mutex_);
  return preferredTransform_;
}

void MutableCompositionTrack::setPreferredTransform(const cg::AffineTransform& transform) {
  base::MutexLock lock(mutex_);
  preferredTransform_ = transform;
}

float MutableCompositionTrack::nominalFrameRate() const {
  base::MutexLock lock(mutex_);
  return frameRate_;
}

Time MutableCompositionTrack::duration() const {
  base::MutexLock lock(mutex_);
  if (segments_.empty()) return Time::zero();
  // Pieces are contiguous from zero, so the last one's end is the track's length.
  return segments_.back().target.end();
}

std::vector<TrackSegment> MutableCompositionTrack::segments() const {
  base::MutexLock lock(mutex_);
  return segments_;
}

void MutableCompositionTrack::splitAt(const Time& at) {
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    TrackSegment& segment = segments_[i];
    // Only a point strictly inside a piece cuts it; at an edge or outside the track, nothing
    // changes.
    if (compare(at, segment.target.start) <= 0 || compare(at, segment.target.end()) >= 0) {
      continue;
    }
    TrackSegment tail = segment;
    // A piece over target 2 to 6 s and source 0 to 4 s, cut at 3 s, becomes target 2 to 3 s over
    // source 0 to 1 s and target 3 to 6 s over source 1 to 4 s. An empty piece has only its target
    // cut.
    if (!segment.isEmpty()) {
      Time cut = sourceTimeAt(segment, at);
      tail.source = TimeRange::fromTimeToTime(cut, segment.source.end());
      segment.source = TimeRange::fromTimeToTime(segment.source.start, cut);
    }
    tail.target = TimeRange::fromTimeToTime(at, segment.target.end());
    segment.target = TimeRange::fromTimeToTime(segment.target.start, at);
    segments_.insert(segments_.begin() + static_cast<long>(i) + 1, tail);
    return;
  }
}

bool MutableCompositionTrack::insertTimeRange(const TimeRange& range,
                                              const std::shared_ptr<AssetTrack>& source,
                                              const Time& at, ns::Error* error) {
  auto fail = [&](const char* message) {
    if (error) {
      *error = ns::Error(kAVFoundationErrorDomain, kAVErrorUnknown,
                         Json{{ns::kLocalizedDescriptionKey, message}});
    }
    return false;
  };
  if (!source || !range.isValid() || range.duration.positiveInfinity || !at.isNumeric()) {
    return fail("The time range cannot be inserted");
  }
  if (source->mediaType() != mediaType()) return fail("The track is of another media type");
  // A range may run past the track's own end (a file's tracks differ in length): the rest is
  // an empty piece.
  if (compare(range.start, Time::zero()) < 0) {
    return fail("The time range lies outside the source track");
  }
  // The source's pieces that fall in the range, moved to `at`.
  std::vector<TrackSegment> pieces;
  // The source is read before this track's mutex is taken; when the source is this same track,
  // segments() takes that mutex itself.
  for (TrackSegment piece : source->segments()) {
    TimeRange overlap = piece.target.intersection(range);
    if (overlap.isEmpty()) continue;
    if (!piece.isEmpty()) {
      Time from = sourceTimeAt(piece, overlap.start);
      Time to = sourceTimeAt(piece, overlap.end());
      piece.source = TimeRange::fromTimeToTime(from, to);
    }
    // Take a source piece over target 0 to 5 s, range 3 to 8 s and `at` 10 s: the overlap 3 to 5 s
    // lands at 10 to 12 s, and the empty piece added next fills 12 to 18 s.
    piece.target = TimeRange::make(at + (overlap.start - range.start), overlap.duration);
    pieces.push_back(std::move(piece));
  }
  const Time covered = pieces.empty() ? at : pieces.back().target.end();
  if (compare(covered, at + range.duration) < 0) {
    pieces.push_back(
        TrackSegment{{}, -1, {}, TimeRange::fromTimeToTime(covered, at + range.duration)});
  }
  base::MutexLock lock(mutex_);
  // The first source decides the size and frame rate, unless setNaturalSize already chose the size
  // or a positive rate is already known.
  if (!naturalSizeSet_) naturalSize_ = source->naturalSize();
  if (frameRate_ <= 0) frameRate_ = source->nominalFrameRate();
  Time end = segments_.empty() ? Time::zero() : segments_.back().target.end();
  if (compare(at, end) > 0) {
    // A gap up to the insertion point.
    segments_.push_back(TrackSegment{{}, -1, {}, TimeRange::fromTimeToTime(end, at)});
  }
  // After the cut a piece starts at `at`. Every piece from there on moves later by the range's
  // length, and the new pieces go in before them.
  splitAt(at);
  std::size_t index = 0;
  while (index < segments_.size() && compare(segments_[index].target.start, at) < 0) ++index;
  shift(segments_, index, range.duration);
  segments_.insert(segments_.begin() + static_cast<long>(index), pieces.begin(), pieces.end());
  return true;
}

bool MutableCompositionTrack::insertTimeRangeRepeatedly(const TimeRange& range,
                                                        const std::shared_ptr<AssetTrack>& source,
                                                        const Time& length, const Time& at,
                                                        ns::Error* error) {
  if (!range.isValid() || range.isEmpty() || range.duration.positiveInfinity ||
      !length.isNumeric()) {
    if (error) {
      *error = ns::Error(kAVFoundationErrorDomain, kAVErrorUnknown,
                         Json{{ns::kLocalizedDescriptionKey, "The time range cannot be repeated"}});
    }
    return false;
  }
  // A 3 s range over a 7 s length goes in as 3, 3 and 1 s at `at`, `at` + 3 s and `at` + 6 s. Each
  // insertion pushes what followed `at` further, so it ends up after the whole length. A failure
  // partway keeps the copies already placed.
  Time placed = Time::zero();
  while (compare(placed, length) < 0) {
    const Time rest = length - placed;
    const TimeRange piece =
        compare(range.duration, rest) > 0 ? TimeRange::make(range.start, rest) : range;
    if (!insertTimeRange(piece, source, at + placed, error)) return false;
    placed = placed + piece.duration;
  }
  return true;
}

void MutableCompositionTrack::insertEmptyTimeRange(const TimeRange& range) {
  if (!range.isValid() || range.isEmpty() || range.duration.positiveInfinity) return;
  base::MutexLock lock(mutex_);
  Time end = segments_.empty() ? Time::zero() : segments_.back().target.end();
  // At or past the end, the piece is appended, after an empty gap when it starts later than the
  // end.
  if (compare(range.start, end) >= 0) {
    if (compare(range.start, end) > 0) {
      segments_.push_back(TrackSegment{{}, -1, {}, TimeRange::fromTimeToTime(end, range.start)});
    }
    segments_.push_back(TrackSegment{{}, -1, {}, range});
    return;
  }
  splitAt(range.start);
  std::size_t index = 0;
  while (index < segments_.size() && compare(segments_[index].target.start, range.start) < 0) {
    ++index;
  }
  shift(segments_, index, range.duration);
  segments_.insert(segments_.begin() + static_cast<long>(index), TrackSegment{{}, -1, {}, range});
}

void MutableCompositionTrack::removeTimeRange(const TimeRange& range) {
  if (!range.isValid() || range.isEmpty()) return;
  base::MutexLock lock(mutex_);
  // With both edges cut, every piece lies wholly inside the range, and is dropped, or wholly
  // outside it. Pieces after the range move back by its length.
  splitAt(range.start);
  splitAt(range.end());
  std::vector<TrackSegment> kept;
  for (auto& segment : segments_) {
    if (compare(segment.target.start, range.start) >= 0 &&
        compare(segment.target.end(), range.end()) <= 0) {
      continue;
    }
    if (compare(segment.target.start, range.end()) >= 0) {
      segment.target.start = segment.target.start - range.duration;
    }
    kept.push_back(segment);
  }
  segments_ = std::move(kept);
}

void MutableCompositionTrack::scaleTimeRange(const TimeRange& range, const Time& duration) {
  if (!range.isValid() || range.isEmpty() || !duration.isNumeric() || duration.value <= 0) return;
  base::MutexLock lock(mutex_);
  splitAt(range.start);
  splitAt(range.end());
  // Scaling 2 to 4 s to 6 s gives a factor of 3: pieces 2 to 3 s and 3 to 4 s become 2 to 5 s and
  // 5 to 8 s, and later pieces move 4 s on. Source ranges stay, so sourceTimeAt maps through the
  // ratio.
  const double factor = duration.seconds() / range.duration.seconds();
  Time cursor;
  bool first = true;
  const Time growth = duration - range.duration;
  for (auto& segment : segments_) {
    if (compare(segment.target.start, range.end()) >= 0) {
      segment.target.start = segment.target.start + growth;
      continue;
    }
    if (compare(segment.target.start, range.start) < 0) continue;
    if (first) cursor = range.start, first = false;
    std::int32_t scale = std::max(duration.timescale, segment.target.duration.timescale);
    Time scaled = Time::makeWithSeconds(segment.target.duration.seconds() * factor, scale);
    segment.target = TimeRange::make(cursor, scaled);
    cursor = cursor + scaled;
  }
  // Rounding of the pieces must not move what follows off the exact end.
  if (!first && compare(cursor, range.start + duration) != 0) {
    // The last piece that starts before the new end is stretched or shortened to end exactly
    // there.
    for (auto it = segments_.rbegin(); it != segments_.rend(); ++it) {
      if (compare(it->target.start, range.start + duration) < 0) {
        it->target.duration = (range.start + duration) - it->target.start;
        break;
      }
    }
  }
}

std::shared_ptr<MutableCompositionTrack> MutableComposition::addMutableTrackWithMediaType(
    const std::string& type, int preferredTrackID) {
  if (type != kMediaTypeVideo && type != kMediaTypeAudio) return nullptr;
  base::MutexLock lock(tracksMutex_);
  auto used = [&](int id) REQUIRES(tracksMutex_) {
    return std::any_of(tracks_.begin(), tracks_.end(),
                       [&](const auto& track) { return track->trackID() == id; });
  };
  int id = preferredTrackID;
  // Finds the smallest unused ID from 1; with 1 and 3 taken, it picks 2.
  if (id <= 0) {
    id = 1;
    while (used(id)) ++id;
  } else if (used(id)) {
    return nullptr;
  }
  auto track = std::make_shared<MutableCompositionTrack>(id, type);
  tracks_.push_back(track);
  return track;
}

void MutableComposition::removeTrack(const std::shared_ptr<AssetTrack>& track) {
  base::MutexLock lock(tracksMutex_);
  tracks_.erase(
      std::remove_if(tracks_.begin(), tracks_.end(), [&](const auto& t) { return t == track; }),
      tracks_.end());
}

Time MutableComposition::duration() const {
  Time longest = Time::zero();
  // Works on a copy of the list, so tracksMutex_ is not held while each track takes its own mutex.
  // With no tracks, the duration is zero.
  for (const auto& track : tracks()) longest = maximum(longest, track->duration());
  return longest;
}

std::vector<std::shared_ptr<AssetTrack>> MutableComposition::tracks() const {
  base::MutexLock lock(tracksMutex_);
  return {tracks_.begin(), tracks_.end()};
}

}  // namespace av
