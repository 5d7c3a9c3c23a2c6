/*
 * Opens a media file with FFmpeg once, on first use, and turns what it finds into Contents:
 * duration, one AssetTrack per video, audio or subtitle stream, a metadata format and the
 * container's tag entries. contents() guards that single probe with a once flag, and every public
 * accessor reads through it. The asynchronous loader starts the probe on a global queue, and
 * statusOfValueForKey reports its progress under mutex_. URL schemes other than file go through
 * resolvers registered per scheme. Open failures are mapped to errors by whether the file exists
 * and what FFmpeg returned.
 */
#include "platform/avfoundation/Asset.h"

#include "platform/avfoundation/Composition.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
}

#include "platform/avfoundation/ErrorCodes.h"
#include "platform/avfoundation/MediaContainers.h"
#include "platform/avfoundation/MediaPipeline.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/Url.h"

namespace av {
namespace {

namespace fs = std::filesystem;

// Container-level entries FFmpeg reports that are no metadata items on the device.
constexpr std::string_view kNotMetadata[] = {"major_brand", "minor_version", "compatible_brands"};

// Builds an error whose info holds the description and the file path, and the POSIX code as an
// underlying error when it is nonzero.
ns::Error makeError(const char* domain, long code, const std::string& description,
                    const fs::path& path, int underlying = 0) {
  Json info = Json::object();
  info[ns::kLocalizedDescriptionKey] = description;
  info[ns::kFilePathErrorKey] = path.string();
  if (underlying != 0) {
    info[ns::kUnderlyingErrorKey] = Json{{"domain", ns::kPOSIXErrorDomain}, {"code", underlying}};
  }
  return ns::Error(domain, code, std::move(info));
}

// Picks the error from the file itself first. A path stat cannot reach is file-not-found with
// errno. Bad data, EINVAL or a directory is format-not-recognized. Anything else is unknown,
// carrying FFmpeg's negative code turned back into a positive POSIX one (AVERROR(ENOMEM) gives
// ENOMEM).
ns::Error assetOpenError(const fs::path& path, int averror) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return makeError(ns::kURLErrorDomain, ns::kURLErrorFileDoesNotExist,
                     "The requested URL was not found on this server.", path, errno);
  }
  if (averror == AVERROR_INVALIDDATA || averror == AVERROR(EINVAL) || S_ISDIR(st.st_mode)) {
    return makeError(kAVFoundationErrorDomain, kAVErrorFileFormatNotRecognized, "Cannot Open",
                     path);
  }
  return makeError(kAVFoundationErrorDomain, kAVErrorUnknown,
                   "The operation could not be completed", path,
                   averror < 0 ? AVUNERROR(averror) : 0);
}

// Maps a container tag to a common key, ignoring case. "Title" and "title" both give the title
// key, and several tags share one key (date and creation_time, comment and description). Unmapped
// tags get nullopt.
std::optional<std::string> commonKeyFor(std::string_view key) {
  // Never destroyed: a probe may still run on a worker while the process exits.
  static const auto& kCommonKeys = *new std::map<std::string_view, const char*>{
      {"title", kMetadataCommonKeyTitle},         {"artist", kMetadataCommonKeyArtist},
      {"album", kMetadataCommonKeyAlbumName},     {"composer", kMetadataCommonKeyCreator},
      {"date", kMetadataCommonKeyCreationDate},   {"creation_time", kMetadataCommonKeyCreationDate},
      {"comment", kMetadataCommonKeyDescription}, {"description", kMetadataCommonKeyDescription},
      {"genre", kMetadataCommonKeyType},          {"copyright", kMetadataCommonKeyCopyrights},
      {"publisher", kMetadataCommonKeyPublisher}, {"language", kMetadataCommonKeyLanguage},
      {"location", kMetadataCommonKeyLocation},   {"encoder", kMetadataCommonKeySoftware},
      {"make", kMetadataCommonKeyMake},           {"model", kMetadataCommonKeyModel},
  };
  std::string lower(key);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = kCommonKeys.find(lower);
  if (it == kCommonKeys.end()) return std::nullopt;
  return std::string(it->second);
}

// The display matrix holds a, b, u, c, d, v, x, y, w in the QuickTime layout: 16.16 fixed point
// except u, v and w (2.30), and in the same row-vector form as the device's transforms.
cg::AffineTransform transformOf(const AVStream* stream) {
  // Falls back to identity when the stream has no display matrix or fewer than nine 32-bit
  // entries.
  std::size_t size = 0;
  const auto* matrix = reinterpret_cast<const std::int32_t*>(
      av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
  if (!matrix || size < 9 * sizeof(std::int32_t)) return cg::AffineTransform::identity();
  auto fixed = [&](int i) { return static_cast<double>(matrix[i]) / 65536.0; };
  // Keeps entries 0, 1, 3, 4, 6 and 7 (a, b, c, d, x, y) and drops the 2.30 column; for example
  // 65536 in entry 0 gives a = 1.0.
  return {fixed(0), fixed(1), fixed(3), fixed(4), fixed(6), fixed(7)};
}

// FFmpeg's MOV/MP4 demuxer has "mov" in its name. Inside it, a major brand starting with "qt"
// means QuickTime metadata and any other brand iTunes metadata. Every other container is treated
// as ID3.
std::string metadataFormatOf(const AVFormatContext* format) {
  if (std::string_view(format->iformat->name).find("mov") != std::string_view::npos) {
    const AVDictionaryEntry* brand = av_dict_get(format->metadata, "major_brand", nullptr, 0);
    if (brand && std::string_view(brand->value).substr(0, 2) == "qt") {
      return kMetadataFormatQuickTimeMetadata;
    }
    return kMetadataFormatiTunes;
  }
  return kMetadataFormatID3;
}

// Deleter for the unique_ptr; avformat_close_input takes the pointer by address, closes the input
// and frees the context.
struct FormatCloser {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};

}  // namespace

// With `readable` false the file is never opened and every value fails to load with
// format-not-recognized.
Asset::Asset(std::filesystem::path path, bool readable)
    : path_(std::move(path)), readable_(readable) {}

namespace {

// Resolvers by URL scheme, shared by the whole process and guarded by their own mutex.
struct Resolvers {
  base::Mutex mutex;
  std::map<std::string, Asset::URLResolver> byScheme;
};

Resolvers& resolvers() {
  static Resolvers shared;
  return shared;
}

}  // namespace

void Asset::setURLResolver(const std::string& scheme, URLResolver resolver) {
  auto& r = resolvers();
  base::MutexLock lock(r.mutex);
  // A null resolver removes the scheme; a second resolver for a scheme replaces the first.
  if (resolver)
    r.byScheme[scheme] = std::move(resolver);
  else
    r.byScheme.erase(scheme);
}

// The resolver is copied under the lock and called after it is released, so a resolver that
// registers resolvers does not run under the lock. A resolver answering nullopt gives the same
// unreadable asset as an unknown scheme.
std::shared_ptr<Asset> Asset::assetWithURL(const ns::Url& url) {
  if (url.isFileUrl()) return std::make_shared<Asset>(url.path());
  URLResolver resolver;
  {
    auto& r = resolvers();
    base::MutexLock lock(r.mutex);
    if (auto it = r.byScheme.find(url.scheme()); it != r.byScheme.end()) resolver = it->second;
  }
  if (resolver) {
    if (auto file = resolver(url)) return std::make_shared<Asset>(*file);
  }
  return std::make_shared<Asset>(url.absoluteString(), false);
}

std::shared_ptr<Asset> Asset::assetWithPath(const std::filesystem::path& path) {
  return std::make_shared<Asset>(path);
}

void Asset::loadValuesAsynchronouslyForKeys(std::vector<std::string> keys,
                                            ns::OnceFunction<void()> handler) {
  {
    base::MutexLock lock(mutex_);
    // Keys accumulate across calls; duplicates are kept and only matter to the lookup in
    // statusOfValueForKey.
    for (auto& key : keys) requestedKeys_.push_back(std::move(key));
  }
  // The task holds the asset, so it lives until the probe and handler are done.
  auto self = shared_from_this();
  // A composition made of pieces knows its values already; an empty path alone is not one.
  const bool composed = dynamic_cast<const MutableComposition*>(this) != nullptr;
  dispatch::globalQueue()->async([self, composed, handler = std::move(handler)]() mutable {
    if (composed) {
      base::MutexLock lock(self->mutex_);
      self->composedLoaded_ = true;
    } else {
      // Runs the one probe here, off the caller's thread; a probe already done or under way
      // elsewhere makes this return or wait.
      self->contents();
    }
    if (handler) std::move(handler)();
  });
}

// A key counts only when it is one of the five known keys and was asked for. Once the probe is
// done, every requested key gets the same answer: Failed with the error copied out, or Loaded. A
// composition is Loading until its task ran, then Loaded.
KeyValueStatus Asset::statusOfValueForKey(const std::string& key, ns::Error* error) const {
  static const std::string_view kKnown[] = {kAssetKeyDuration, kAssetKeyTracks,
                                            kAssetKeyAvailableMetadataFormats,
                                            kAssetKeyCommonMetadata, kAssetKeyPlayable};
  if (std::find(std::begin(kKnown), std::end(kKnown), key) == std::end(kKnown)) {
    return KeyValueStatus::Unknown;
  }
  base::MutexLock lock(mutex_);
  if (std::find(requestedKeys_.begin(), requestedKeys_.end(), key) == requestedKeys_.end()) {
    return KeyValueStatus::Unknown;
  }
  if (dynamic_cast<const MutableComposition*>(this)) {
    return composedLoaded_ ? KeyValueStatus::Loaded : KeyValueStatus::Loading;
  }
  if (!probeDone_) return KeyValueStatus::Loading;
  if (contents_.error) {
    if (error) *error = *contents_.error;
    return KeyValueStatus::Failed;
  }
  return KeyValueStatus::Loaded;
}

// Every accessor reads through contents(), so the first one called may block on the probe.
Time Asset::duration() const { return contents().duration; }

std::vector<std::shared_ptr<AssetTrack>> Asset::tracks() const { return contents().tracks; }

std::shared_ptr<AssetTrack> Asset::trackWithTrackID(int trackID) const {
  for (const auto& track : tracks()) {
    if (track->trackID() == trackID) return track;
  }
  return nullptr;
}

// One segment mapping the track's time range onto itself in its source stream. It is empty when
// the track has no source file or an invalid range.
std::vector<TrackSegment> AssetTrack::segments() const {
  TrackSegment segment;
  segment.sourcePath = properties_.sourcePath;
  segment.sourceStreamIndex = properties_.streamIndex;
  segment.source = segment.target = timeRange();
  if (segment.sourcePath.empty() || !segment.source.isValid()) return {};
  return {segment};
}

std::vector<std::shared_ptr<AssetTrack>> Asset::tracksWithMediaType(
    const std::string& mediaType) const {
  std::vector<std::shared_ptr<AssetTrack>> out;
  for (const auto& track : tracks()) {
    if (track->mediaType() == mediaType) out.push_back(track);
  }
  return out;
}

// True at the first audio or video track; a failed load has no tracks, so it answers false.
bool Asset::isPlayable() const {
  for (const auto& track : tracks()) {
    if (track->mediaType() == kMediaTypeAudio || track->mediaType() == kMediaTypeVideo) return true;
  }
  return false;
}

// At most one format, and none when the file had no metadata entries.
std::vector<std::string> Asset::availableMetadataFormats() const {
  const Contents& c = contents();
  if (c.metadata.empty()) return {};
  return {c.metadataFormat};
}

std::vector<MetadataItem> Asset::metadataForFormat(const std::string& format) const {
  const Contents& c = contents();
  if (c.metadata.empty() || format != c.metadataFormat) return {};
  return c.metadata;
}

std::vector<MetadataItem> Asset::commonMetadata() const {
  std::vector<MetadataItem> out;
  for (const auto& item : contents().metadata) {
    if (item.commonKey) out.push_back(item);
  }
  return out;
}

// call_once lets exactly one caller probe while concurrent callers wait for it. contents_ is
// assigned under mutex_ together with probeDone_, so statusOfValueForKey never sees one without
// the other. It is never written again, so the returned reference stays valid.
const Asset::Contents& Asset::contents() const {
  std::call_once(probed_, [this] {
    Contents probed =
        readable_ ? probe(path_)
                  : Contents{makeError(kAVFoundationErrorDomain, kAVErrorFileFormatNotRecognized,
                                       "Cannot Open", path_),
                             {},
                             {},
                             {},
                             {}};
    base::MutexLock lock(mutex_);
    contents_ = std::move(probed);
    probeDone_ = true;
  });
  return contents_;
}

Asset::Contents Asset::probe(const std::filesystem::path& path) {
  pipeline::quietLibraries();
  Contents contents;
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) {
    contents.error = assetOpenError(path, AVERROR(ENOMEM));
    return contents;
  }
  // Limits the demuxers FFmpeg may pick to kReadableContainers. The string is duplicated with
  // av_strdup because the context frees it.
  raw->format_whitelist = av_strdup(kReadableContainers);
  int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (rc < 0) {
    // avformat_open_input frees the context on failure.
    contents.error = assetOpenError(path, rc);
    return contents;
  }
  // From here the context is closed by FormatCloser on every return.
  std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
  // Other containers are probed by decoding their first frames.
  rc = headerDescribesStreams(*format) ? 0 : avformat_find_stream_info(format.get(), nullptr);
  if (rc < 0) {
    contents.error = assetOpenError(path, rc);
    return contents;
  }

  // The container duration is in AV_TIME_BASE units. When it is missing, the longest stream
  // duration rescaled to that base is used; 90000 ticks at 1/90000 give 1000000, one second.
  std::int64_t duration = format->duration;
  if (duration == AV_NOPTS_VALUE || duration <= 0) {
    duration = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      const AVStream* stream = format->streams[i];
      if (stream->duration == AV_NOPTS_VALUE) continue;
      duration = std::max(
          duration, av_rescale_q(stream->duration, stream->time_base, AVRational{1, AV_TIME_BASE}));
    }
  }
  contents.duration = Time::make(duration, AV_TIME_BASE);
  // The file's own timescale when a stream carries the whole duration, so trims and ticks
  // at that timescale land exactly on its samples.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->duration == AV_NOPTS_VALUE || stream->time_base.num != 1 ||
        stream->time_base.den <= 0) {
      continue;
    }
    if (av_rescale_q(stream->duration, stream->time_base, AVRational{1, AV_TIME_BASE}) >=
        duration) {
      contents.duration = Time::make(stream->duration, stream->time_base.den);
      break;
    }
  }

  // Keeps each stream's index beside its properties so the byte counts below can be matched to
  // their track.
  struct Pending {
    unsigned index;
    AssetTrack::Properties properties;
  };
  std::vector<Pending> pending;
  bool needsByteCount = false;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    // Cover art rides in a video stream but is no track.
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
    AssetTrack::Properties p;
    switch (stream->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        p.mediaType = kMediaTypeVideo;
        break;
      case AVMEDIA_TYPE_AUDIO:
        p.mediaType = kMediaTypeAudio;
        p.sampleRate = stream->codecpar->sample_rate;
        p.channelCount = stream->codecpar->ch_layout.nb_channels;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        p.mediaType = kMediaTypeSubtitle;
        break;
      // Data, attachment and other streams make no track.
      default:
        continue;
    }
    // Uses the container's stream ID when positive, else the position plus one, so stream 0
    // without an ID becomes track 1.
    p.trackID = stream->id > 0 ? stream->id : static_cast<int>(i) + 1;
    if (p.mediaType == kMediaTypeVideo) {
      p.naturalSize = {static_cast<double>(stream->codecpar->width),
                       static_cast<double>(stream->codecpar->height)};
      p.preferredTransform = transformOf(stream);
      // Falls back to the real base rate when no average is known; with neither, nominalFrameRate
      // keeps its default.
      AVRational rate = stream->avg_frame_rate;
      if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
      if (rate.num > 0 && rate.den > 0) p.nominalFrameRate = static_cast<float>(av_q2d(rate));
    }
    p.sourcePath = path;
    p.streamIndex = static_cast<int>(i);
    // Time bases of the form 1/den keep their ticks exactly. Others are rescaled to timescale 600;
    // for example 300 ticks at 1001/30000 are 10.01 s, stored as 6006/600. A stream with no
    // duration takes the asset's.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && stream->time_base.num == 1) {
      p.duration = Time::make(stream->duration, stream->time_base.den);
    } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
      p.duration =
          Time::make(av_rescale_q(stream->duration, stream->time_base, AVRational{1, 600}), 600);
    } else {
      p.duration = Time::make(av_rescale(duration, 600, AV_TIME_BASE), 600);
    }
    p.estimatedDataRate = static_cast<float>(stream->codecpar->bit_rate);
    if (p.estimatedDataRate <= 0) needsByteCount = true;
    pending.push_back({i, std::move(p)});
  }

  // Containers that store no rate: count the track's bytes over its duration.
  if (needsByteCount) {
    // Reads every packet once to the end, summing sizes per stream index; nothing reads packets
    // after this. Rate is bits over seconds, so 1,250,000 bytes over 10 s give 1,000,000 bits/s. A
    // track with a zero duration keeps its nonpositive rate.
    std::vector<std::int64_t> bytes(format->nb_streams, 0);
    AVPacket* packet = av_packet_alloc();
    while (packet && av_read_frame(format.get(), packet) >= 0) {
      if (packet->stream_index >= 0 &&
          static_cast<unsigned>(packet->stream_index) < format->nb_streams) {
        bytes[static_cast<std::size_t>(packet->stream_index)] += packet->size;
      }
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    for (auto& [index, p] : pending) {
      const double secs = p.duration.seconds();
      if (p.estimatedDataRate <= 0 && secs > 0) {
        p.estimatedDataRate = static_cast<float>(static_cast<double>(bytes[index]) * 8.0 / secs);
      }
    }
  }
  // The asset lasts as long as its longest track, so a track's whole range is the asset's.
  Time longest;
  // Only numeric durations compete; the first one sets `longest`, then only a strictly longer one
  // replaces it.
  for (auto& entry : pending) {
    if (entry.properties.duration.isNumeric() &&
        (!longest.isValid() || compare(entry.properties.duration, longest) > 0)) {
      longest = entry.properties.duration;
    }
    contents.tracks.push_back(std::make_shared<AssetTrack>(std::move(entry.properties)));
  }
  // A positive longest track overrides the container duration and the timescale chosen above.
  if (longest.isValid() && longest.value > 0) contents.duration = longest;

  contents.metadataFormat = metadataFormatOf(format.get());
  const AVDictionaryEntry* entry = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks the whole container
  // dictionary in order.
  while ((entry = av_dict_get(format->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    const std::string_view key(entry->key);
    if (std::find(std::begin(kNotMetadata), std::end(kNotMetadata), key) !=
        std::end(kNotMetadata)) {
      continue;
    }
    MetadataItem item;
    // Every item is tagged with the one format the file was given.
    item.keySpace = contents.metadataFormat;
    item.key = entry->key;
    item.commonKey = commonKeyFor(key);
    item.stringValue = entry->value;
    contents.metadata.push_back(std::move(item));
  }
  return contents;
}

}  // namespace av
