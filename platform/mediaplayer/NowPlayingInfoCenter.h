#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/Mutex.h"
#include "platform/foundation/Json.h"

namespace mp {

class MediaItemArtwork;

// The device's keys of the now-playing information.
inline constexpr const char* kMPMediaItemPropertyTitle = "title";
inline constexpr const char* kMPMediaItemPropertyAlbumTitle = "albumTitle";
inline constexpr const char* kMPMediaItemPropertyArtist = "artist";
inline constexpr const char* kMPMediaItemPropertyArtwork = "artwork";
inline constexpr const char* kMPMediaItemPropertyPlaybackDuration = "playbackDuration";
inline constexpr const char* kMPNowPlayingInfoPropertyElapsedPlaybackTime =
    "MPNowPlayingInfoPropertyElapsedPlaybackTime";
inline constexpr const char* kMPNowPlayingInfoPropertyPlaybackRate =
    "MPNowPlayingInfoPropertyPlaybackRate";

// One now-playing dictionary: its plain values (texts and numbers) under the keys above, and
// the artwork apart. Plain value.
struct NowPlayingInfo {
  Json values = Json::object();
  std::shared_ptr<MediaItemArtwork> artwork;

  // The values, with the artwork as {"width", "height"} under its key; for the page script.
  Json toJson() const;
};

// What the lock screen and control centre show of the app's playback (the device's
// MPNowPlayingInfoCenter): one dictionary, or none. Thread-safe.
class NowPlayingInfoCenter {
 public:
  static std::shared_ptr<NowPlayingInfoCenter> defaultCenter();

  std::optional<NowPlayingInfo> nowPlayingInfo() const;
  // Nothing removes the display.
  void setNowPlayingInfo(std::optional<NowPlayingInfo> info);

 private:
  mutable base::Mutex mutex_;
  std::optional<NowPlayingInfo> info_ GUARDED_BY(mutex_);
};

}  // namespace mp
