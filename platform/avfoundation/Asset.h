#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/AssetTrack.h"
#include "platform/avfoundation/MetadataItem.h"
#include "platform/avfoundation/Time.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OnceFunction.h"

namespace ns {
class Url;
}

namespace av {

enum class KeyValueStatus { Unknown, Loading, Loaded, Failed, Cancelled };

// The keys an asset loads.
inline constexpr const char* kAssetKeyDuration = "duration";
inline constexpr const char* kAssetKeyTracks = "tracks";
inline constexpr const char* kAssetKeyAvailableMetadataFormats = "availableMetadataFormats";
inline constexpr const char* kAssetKeyCommonMetadata = "commonMetadata";
inline constexpr const char* kAssetKeyPlayable = "playable";

// A media file (the device's AVURLAsset), read with the FFmpeg libraries: duration, tracks with
// their sizes, display transforms, frame and data rates, and the file's embedded metadata. The
// file is probed once, the first time a value is asked for or loaded; a file that cannot be read
// as media leaves every key failed with the same error. Thread-safe.
class Asset : public std::enable_shared_from_this<Asset> {
 public:
  // File URLs are read, and URLs of a scheme with a resolver (the music library's) as the file
  // it names; any other URL makes an asset whose values fail to load.
  static std::shared_ptr<Asset> assetWithURL(const ns::Url& url);
  // The file a URL of `scheme` stands for, nullopt for none; registered by the layer that owns
  // the scheme. Thread-safe.
  using URLResolver = std::function<std::optional<std::filesystem::path>(const ns::Url&)>;
  static void setURLResolver(const std::string& scheme, URLResolver resolver);
  static std::shared_ptr<Asset> assetWithPath(const std::filesystem::path& path);

  // Probes the file on a background queue, then calls `handler` there (not on the main thread),
  // as the device does.
  void loadValuesAsynchronouslyForKeys(std::vector<std::string> keys,
                                       ns::OnceFunction<void()> handler);
  // Unknown for a key never asked for and for keys the asset does not know; the error of a
  // failed load goes to `error`.
  KeyValueStatus statusOfValueForKey(const std::string& key, ns::Error* error = nullptr) const;

  // These probe the file when it was not loaded yet (blocking, as on the device); a file that
  // failed to load answers an invalid duration and nothing else.
  virtual Time duration() const;
  virtual std::vector<std::shared_ptr<AssetTrack>> tracks() const;
  std::vector<std::shared_ptr<AssetTrack>> tracksWithMediaType(const std::string& mediaType) const;
  // nullptr when no track has that ID.
  std::shared_ptr<AssetTrack> trackWithTrackID(int trackID) const;
  // Whether a player can play it: it loads and has a sound or picture track.
  bool isPlayable() const;
  std::vector<std::string> availableMetadataFormats() const;
  std::vector<MetadataItem> metadataForFormat(const std::string& format) const;
  // The items of every format that have a common key.
  std::vector<MetadataItem> commonMetadata() const;

  // Empty for an asset of pieces of other files (a composition).
  const std::filesystem::path& path() const { return path_; }

  explicit Asset(std::filesystem::path path, bool readable = true);
  virtual ~Asset() = default;

 private:
  struct Contents {
    std::optional<ns::Error> error;
    Time duration;
    std::vector<std::shared_ptr<AssetTrack>> tracks;
    std::string metadataFormat;
    std::vector<MetadataItem> metadata;
  };

  const Contents& contents() const;
  static Contents probe(const std::filesystem::path& path);

  std::filesystem::path path_;
  bool readable_;
  mutable base::Mutex mutex_;
  mutable std::vector<std::string> requestedKeys_ GUARDED_BY(mutex_);
  mutable std::once_flag probed_;
  mutable bool probeDone_ GUARDED_BY(mutex_) = false;
  // A composition's values are its own, known once asked for.
  mutable bool composedLoaded_ GUARDED_BY(mutex_) = false;
  mutable Contents contents_ GUARDED_BY(mutex_);
};

}  // namespace av
