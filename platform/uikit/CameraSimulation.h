#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ui {

// The simulated cameras: whether the device has one (and a front one), and what they see: a
// photo file for stills and a clip file for recordings, for the rear and the front camera. A
// camera whose file is missing cannot take that medium. A file set for the next capture wins
// once. Set by the device profile and the page script; read by the image picker. Thread-safe.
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

  // Back to the defaults: a camera with nothing to see, and no front camera files.
  void reset();

 private:
  struct Files {
    std::optional<std::filesystem::path> photo;
    std::optional<std::filesystem::path> video;
  };

  mutable std::mutex mutex_;
  bool available_ = true;
  bool frontAvailable_ = true;
  Files rear_;
  Files front_;
  std::optional<std::filesystem::path> nextPhoto_;
  std::optional<std::filesystem::path> nextVideo_;
};

}  // namespace ui
