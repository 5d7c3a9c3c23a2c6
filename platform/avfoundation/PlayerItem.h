#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/Time.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OnceFunction.h"

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

namespace ns {
class Url;
}

namespace av {

class Asset;
class AudioDecoder;
class MediaDownload;
class MutableAudioMix;
class PlayerItem;
class PlayerItemOutput;
class PlayerSound;

enum class PlayerItemStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

// Posted on the main queue, with the item as object, when an item has played to its end.
inline constexpr const char* kPlayerItemDidPlayToEndTimeNotification =
    "AVPlayerItemDidPlayToEndTimeNotification";

// Key paths an item's observers can watch.
inline constexpr const char* kPlayerItemStatusKey = "status";
inline constexpr const char* kPlayerItemLoadedTimeRangesKey = "loadedTimeRanges";
inline constexpr const char* kPlayerItemPlaybackBufferEmptyKey = "playbackBufferEmpty";
inline constexpr const char* kPlayerItemPlaybackLikelyToKeepUpKey = "playbackLikelyToKeepUp";
inline constexpr const char* kPlayerItemPlaybackBufferFullKey = "playbackBufferFull";

// Options of an observation: `Initial` reports the current value at once, inside the call that
// adds the observer; `New` reports every change.
enum KeyValueObservingOptions : unsigned {
  kKeyValueObservingOptionNew = 0x01,
  kKeyValueObservingOptionInitial = 0x04,
};

// Hears that a watched key path of an item changed; always on the main queue, and the item
// already holds the new value.
class PlayerItemObserver {
 public:
  virtual ~PlayerItemObserver() = default;
  virtual void observeValueForKeyPath(const std::string& keyPath,
                                      const std::shared_ptr<PlayerItem>& object) = 0;
};

// One piece of media a player plays (the device's AVPlayerItem): an asset (a file or a
// composition, whose audio tracks play mixed at the volumes of the item's audio mix), or the
// URL of a file or of a web resource. It loads once a player takes it: a file is opened at once, a
// web resource downloads (libcurl) and becomes ready when enough has arrived to read it, its loaded
// range growing as the rest comes. The audio of the media (the containers av::Asset opens) is
// decoded with the FFmpeg libraries, its speed changed at the same pitch with libavfilter's
// atempo. Status, error, loaded ranges and buffer flags are reported to observers on the main
// queue. Thread-safe: the speaker renders it on its own thread.
class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
 public:
  // File and web ("http", "https") URLs; nullptr for other schemes.
  static std::shared_ptr<PlayerItem> playerItemWithURL(const ns::Url& url);
  static std::shared_ptr<PlayerItem> playerItemWithAsset(std::shared_ptr<Asset> asset);
  explicit PlayerItem(std::shared_ptr<Asset> asset);
  ~PlayerItem();
  PlayerItem(const PlayerItem&) = delete;
  PlayerItem& operator=(const PlayerItem&) = delete;

  const std::shared_ptr<Asset>& asset() const { return asset_; }
  // The asset's duration for a file; for a web resource invalid until the item is ready.
  Time duration() const;
  PlayerItemStatus status() const;
  std::optional<ns::Error> error() const;
  std::vector<TimeRange> loadedTimeRanges() const;
  bool isPlaybackBufferEmpty() const;
  bool isPlaybackLikelyToKeepUp() const;
  bool isPlaybackBufferFull() const;
  Time currentTime() const;
  // Moves the play position; `completion` hears on the main queue whether it was done (a seek
  // asked before the item is ready is done when it becomes ready).
  void seekToTime(Time time, ns::OnceFunction<void(bool finished)> completion = nullptr);

  // The volumes a composition's tracks play at; a mix set again applies from the next sound on.
  std::shared_ptr<const MutableAudioMix> audioMix() const;
  void setAudioMix(std::shared_ptr<const MutableAudioMix> mix);
  // Every algorithm keeps the pitch here; stored for callers that set it.
  std::string audioTimePitchAlgorithm() const;
  void setAudioTimePitchAlgorithm(std::string algorithm);

  // Video outputs pull frames of the item (PlayerItemVideoOutput).
  void addOutput(const std::shared_ptr<PlayerItemOutput>& output);
  void removeOutput(const std::shared_ptr<PlayerItemOutput>& output);
  std::vector<std::shared_ptr<PlayerItemOutput>> outputs() const;

  // The observer is held weakly.
  void addObserver(const std::shared_ptr<PlayerItemObserver>& observer, const std::string& keyPath,
                   unsigned options = kKeyValueObservingOptionNew);
  void removeObserver(const PlayerItemObserver* observer, const std::string& keyPath);

  // Internal to Player and AudioOutput.
  // Starts loading; once.
  void load();
  // Renders up to `frames` frames of 48 kHz stereo float samples at `rate` (the media's speed)
  // into `out`; answers how many (the rest is left as it was). Sets `ended` when the media ran
  // out.
  std::size_t render(float* out, std::size_t frames, double rate, bool& ended);
  // The rate of the player that plays the item (0 when none does).
  float playbackRate() const { return playbackRate_.load(); }
  void setPlaybackRate(float rate);

  PlayerItem(std::shared_ptr<Asset> asset, std::string webUrl);

 private:
  struct Watch {
    std::weak_ptr<PlayerItemObserver> observer;
    std::string keyPath;
  };

  void openFile();
  void downloadProgressed();
  void tryOpenDownloadLocked() REQUIRES(mutex_);
  void becomeReadyLocked(std::unique_ptr<PlayerSound> sound, std::vector<std::string>& changed)
      REQUIRES(mutex_);
  void failLocked(ns::Error error, std::vector<std::string>& changed) REQUIRES(mutex_);
  void updateBufferLocked(std::vector<std::string>& changed) REQUIRES(mutex_);
  double loadedSecondsLocked() const REQUIRES(mutex_);
  bool buildTempoLocked(double rate) REQUIRES(mutex_);
  void dropTempoLocked() REQUIRES(mutex_);
  std::size_t decodeLocked(float* out, std::size_t frames, bool& ended) REQUIRES(mutex_);
  void notify(std::vector<std::string> keyPaths);
  void postEnd();

  const std::shared_ptr<Asset> asset_;
  const std::string webUrl_;
  mutable base::Mutex mutex_;
  bool loading_ GUARDED_BY(mutex_) = false;
  PlayerItemStatus status_ GUARDED_BY(mutex_) = PlayerItemStatus::Unknown;
  std::optional<ns::Error> error_ GUARDED_BY(mutex_);
  double duration_ GUARDED_BY(mutex_) = 0;
  bool bufferEmpty_ GUARDED_BY(mutex_) = false;
  bool likelyToKeepUp_ GUARDED_BY(mutex_) = false;
  bool bufferFull_ GUARDED_BY(mutex_) = false;
  std::unique_ptr<PlayerSound> decoder_ GUARDED_BY(mutex_);
  std::shared_ptr<const MutableAudioMix> audioMix_ GUARDED_BY(mutex_);
  std::string pitchAlgorithm_ GUARDED_BY(mutex_);
  std::vector<std::shared_ptr<PlayerItemOutput>> outputs_ GUARDED_BY(mutex_);
  std::atomic<float> playbackRate_{0};
  std::unique_ptr<MediaDownload> download_ GUARDED_BY(mutex_);
  bool progressPosted_ GUARDED_BY(mutex_) = false;
  // A seek asked before the item was ready, with its completion.
  std::optional<double> pendingSeek_ GUARDED_BY(mutex_);
  std::vector<ns::OnceFunction<void(bool)>> pendingSeekCompletions_;
  // The decoder reached the end of what had arrived before the download finished.
  bool starved_ GUARDED_BY(mutex_) = false;
  double tempoRate_ GUARDED_BY(mutex_) = 1;
  AVFilterGraph* tempoGraph_ GUARDED_BY(mutex_) = nullptr;
  AVFilterContext* tempoIn_ GUARDED_BY(mutex_) = nullptr;
  AVFilterContext* tempoOut_ GUARDED_BY(mutex_) = nullptr;
  AVFrame* tempoFrame_ GUARDED_BY(mutex_) = nullptr;
  bool tempoDrained_ GUARDED_BY(mutex_) = false;
  std::vector<Watch> watches_ GUARDED_BY(mutex_);
  // Media without sound: the play position moves with the clock alone.
  bool silent_ GUARDED_BY(mutex_) = false;
  double silentPosition_ GUARDED_BY(mutex_) = 0;
};

}  // namespace av
