#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"

namespace ui {

// The simulated cameras: whether the device has one (and a front one), and what they see: a
// photo file for stills and a clip file for recordings, for the rear and the front camera. A
// camera whose file is missing cannot take that medium. A file set for the next capture wins
// once. A recording is as long as it ran: made from the clip by the recording writer. Set by the
// device profile and the page script; read by the image picker. Thread-safe.
class CameraSimulation {
 public:
  enum class Device { Rear = 0, Front = 1 };

  static CameraSimulation& shared();

  bool isAvailable() const;
  void setAvailable(bool available);
  bool isFrontAvailable() const;
  void setFrontAvailable(bool available);

  // What a camera sees; the front camera sees the rear one's files unless it has its own.
  std::optional<std::filesystem::path> photoFile(Device device) const;
  std::optional<std::filesystem::path> videoFile(Device device) const;
  void setPhotoFile(Device device, std::optional<std::filesystem::path> file);
  void setVideoFile(Device device, std::optional<std::filesystem::path> file);
  // For the next capture only, whichever camera takes it.
  void setNextPhotoFile(std::filesystem::path file);
  void setNextVideoFile(std::filesystem::path file);
  // The file the next capture uses (the one-time file first), taken.
  std::optional<std::filesystem::path> takePhotoFile(Device device);
  std::optional<std::filesystem::path> takeVideoFile(Device device);

  // Makes a recording: `seconds` of the clip the camera sees written to `target`; calls `done`
  // once, on any thread, with whether the file was written.
  using RecordingWriter =
      std::function<void(const std::filesystem::path& clip, double seconds,
                         const std::filesystem::path& target, std::function<void(bool)> done)>;
  // Set by the media layer above, which cuts and loops the clip; without one the camera stores
  // no recording.
  void setRecordingWriter(RecordingWriter writer);
  RecordingWriter recordingWriter() const;

  // Back to the defaults: a camera with nothing to see, and no front camera files. The recording
  // writer stays.
  void reset();

 private:
  struct Files {
    std::optional<std::filesystem::path> photo;
    std::optional<std::filesystem::path> video;
  };

  mutable base::Mutex mutex_;
  bool available_ GUARDED_BY(mutex_) = true;
  bool frontAvailable_ GUARDED_BY(mutex_) = true;
  Files rear_ GUARDED_BY(mutex_);
  Files front_ GUARDED_BY(mutex_);
  std::optional<std::filesystem::path> nextPhoto_ GUARDED_BY(mutex_);
  std::optional<std::filesystem::path> nextVideo_ GUARDED_BY(mutex_);
  RecordingWriter recordingWriter_ GUARDED_BY(mutex_);
};

}  // namespace ui
