#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/ErrorCodes.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OnceFunction.h"

namespace av {

class Asset;
class VideoComposition;

// The device's export preset names.
inline constexpr const char* kAssetExportPresetLowQuality = "AVAssetExportPresetLowQuality";
inline constexpr const char* kAssetExportPresetMediumQuality = "AVAssetExportPresetMediumQuality";
inline constexpr const char* kAssetExportPresetHighestQuality = "AVAssetExportPresetHighestQuality";
inline constexpr const char* kAssetExportPreset640x480 = "AVAssetExportPreset640x480";
inline constexpr const char* kAssetExportPreset960x540 = "AVAssetExportPreset960x540";
inline constexpr const char* kAssetExportPreset1280x720 = "AVAssetExportPreset1280x720";
inline constexpr const char* kAssetExportPreset1920x1080 = "AVAssetExportPreset1920x1080";

// The device's file type identifiers of the containers an export writes.
inline constexpr const char* kFileTypeMPEG4 = "public.mpeg-4";
inline constexpr const char* kFileTypeQuickTimeMovie = "com.apple.quicktime-movie";

// With the device's numbering.
enum class AssetExportSessionStatus {
  Unknown = 0,
  Waiting = 1,
  Exporting = 2,
  Completed = 3,
  Failed = 4,
  Cancelled = 5,
};

// Settings an export encodes with instead of its preset's, as an asset writer is given them.
struct VideoExportSettings {
  // Pixels; odd sizes are rounded to even numbers of at least 2, which H.264 needs. Frames beyond
  // the device encoder's limit (4096 a side, 4096 x 2304 pixels) fail the export.
  int width = 0;
  int height = 0;
  // Bits per second of the video.
  long averageBitRate = 0;
  // Frames per second; 0 keeps the source's timing. Never above the source's rate: repeating
  // frames would only spend bits.
  double frameRate = 0;
};

// Transcodes an asset (its first video track and first audio track) into H.264 and AAC in an
// MPEG-4 or QuickTime file, on the FFmpeg libraries: the preset, or explicit settings, chooses
// size, bit rate and frame rate; a video composition turns and sizes the frames, else the
// source's display transform is kept. One export per session; it runs on a background queue and
// the completion handler is called there once, after the status has its final value. A failed
// or cancelled export leaves no output file; an existing output file fails the export, as on
// the device. Thread-safe.
class AssetExportSession : public std::enable_shared_from_this<AssetExportSession> {
 public:
  // Every preset this stand-in knows.
  static std::vector<std::string> allExportPresets();
  // nullptr for no asset or an unknown preset.
  static std::shared_ptr<AssetExportSession> exportSessionWithAsset(std::shared_ptr<Asset> asset,
                                                                    const std::string& presetName);

  AssetExportSession(std::shared_ptr<Asset> asset, std::string presetName);
  ~AssetExportSession();

  const std::shared_ptr<Asset>& asset() const { return asset_; }
  const std::string& presetName() const { return presetName_; }
  // MPEG-4 and QuickTime movie, for any asset.
  std::vector<std::string> supportedFileTypes() const;

  std::optional<std::filesystem::path> outputURL() const;
  void setOutputURL(std::filesystem::path path);
  // MPEG-4 when unset; a type outside supportedFileTypes() fails the export.
  std::string outputFileType() const;
  void setOutputFileType(std::string type);
  // Puts the index at the front of the file so playback can start while it downloads.
  bool shouldOptimizeForNetworkUse() const;
  void setShouldOptimizeForNetworkUse(bool optimize);
  std::shared_ptr<VideoComposition> videoComposition() const;
  void setVideoComposition(std::shared_ptr<VideoComposition> composition);
  std::optional<VideoExportSettings> videoSettings() const;
  void setVideoSettings(std::optional<VideoExportSettings> settings);

  void exportAsynchronouslyWithCompletionHandler(ns::OnceFunction<void()> handler);
  // Stops a waiting or running export (status Cancelled, output removed); nothing once it ended.
  void cancelExport();

  AssetExportSessionStatus status() const;
  std::optional<ns::Error> error() const;
  // 0 to 1, how much of the source's duration has been written.
  float progress() const;

 private:
  struct Job;
  void run(ns::OnceFunction<void()> handler);
  void finish(AssetExportSessionStatus status, std::optional<ns::Error> error);

  const std::shared_ptr<Asset> asset_;
  const std::string presetName_;
  mutable base::Mutex mutex_;
  std::optional<std::filesystem::path> outputURL_ GUARDED_BY(mutex_);
  std::string outputFileType_ GUARDED_BY(mutex_);
  bool optimizeForNetworkUse_ GUARDED_BY(mutex_) = false;
  std::shared_ptr<VideoComposition> videoComposition_ GUARDED_BY(mutex_);
  std::optional<VideoExportSettings> videoSettings_ GUARDED_BY(mutex_);
  AssetExportSessionStatus status_ GUARDED_BY(mutex_) = AssetExportSessionStatus::Unknown;
  std::optional<ns::Error> error_ GUARDED_BY(mutex_);
  std::atomic<float> progress_{0};
  std::atomic<bool> cancelled_{false};
};

}  // namespace av
