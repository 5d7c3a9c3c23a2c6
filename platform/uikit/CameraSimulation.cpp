/*
 * Implements the camera simulation as one function-local instance that a process reset hook
 * returns to its defaults. Every accessor takes mutex_, so callers on different threads see whole
 * updates. A capture prefers the one-time file, clearing it as it reads it, and otherwise uses the
 * per-camera file.
 */
#include "platform/uikit/CameraSimulation.h"

#include <utility>

#include "platform/base/ProcessState.h"

namespace ui {

// Both statics initialize once, so the reset hook is registered on first use only.
CameraSimulation& CameraSimulation::shared() {
  static CameraSimulation simulation;
  static const bool registered = [] {
    base::ProcessState::addResetHook("ui::CameraSimulation", [] { simulation.reset(); });
    return true;
  }();
  (void)registered;
  return simulation;
}

bool CameraSimulation::isAvailable() const {
  base::MutexLock lock(mutex_);
  return available_;
}

void CameraSimulation::setAvailable(bool available) {
  base::MutexLock lock(mutex_);
  available_ = available;
}

// The front camera counts only while the device has a camera at all.
bool CameraSimulation::isFrontAvailable() const {
  base::MutexLock lock(mutex_);
  return available_ && frontAvailable_;
}

void CameraSimulation::setFrontAvailable(bool available) {
  base::MutexLock lock(mutex_);
  frontAvailable_ = available;
}

// The front camera uses its own file if set, and otherwise the rear one's, which may itself be
// nullopt.
std::optional<std::filesystem::path> CameraSimulation::photoFile(Device device) const {
  base::MutexLock lock(mutex_);
  if (device == Device::Front && front_.photo) return front_.photo;
  return rear_.photo;
}

std::optional<std::filesystem::path> CameraSimulation::videoFile(Device device) const {
  base::MutexLock lock(mutex_);
  if (device == Device::Front && front_.video) return front_.video;
  return rear_.video;
}

void CameraSimulation::setPhotoFile(Device device, std::optional<std::filesystem::path> file) {
  base::MutexLock lock(mutex_);
  (device == Device::Front ? front_ : rear_).photo = std::move(file);
}

void CameraSimulation::setVideoFile(Device device, std::optional<std::filesystem::path> file) {
  base::MutexLock lock(mutex_);
  (device == Device::Front ? front_ : rear_).video = std::move(file);
}

void CameraSimulation::setNextPhotoFile(std::filesystem::path file) {
  base::MutexLock lock(mutex_);
  nextPhoto_ = std::move(file);
}

void CameraSimulation::setNextVideoFile(std::filesystem::path file) {
  base::MutexLock lock(mutex_);
  nextVideo_ = std::move(file);
}

// std::exchange hands out the one-time file and clears it, so a single capture uses it. The block
// ends, releasing the lock, before photoFile takes mutex_ itself.
std::optional<std::filesystem::path> CameraSimulation::takePhotoFile(Device device) {
  {
    base::MutexLock lock(mutex_);
    if (nextPhoto_) return std::exchange(nextPhoto_, std::nullopt);
  }
  return photoFile(device);
}

std::optional<std::filesystem::path> CameraSimulation::takeVideoFile(Device device) {
  {
    base::MutexLock lock(mutex_);
    if (nextVideo_) return std::exchange(nextVideo_, std::nullopt);
  }
  return videoFile(device);
}

void CameraSimulation::setRecordingWriter(RecordingWriter writer) {
  base::MutexLock lock(mutex_);
  recordingWriter_ = std::move(writer);
}

// Returns a copy, so the caller can run the writer without holding mutex_.
CameraSimulation::RecordingWriter CameraSimulation::recordingWriter() const {
  base::MutexLock lock(mutex_);
  return recordingWriter_;
}

// The recording writer is left in place.
void CameraSimulation::reset() {
  base::MutexLock lock(mutex_);
  available_ = true;
  frontAvailable_ = true;
  rear_ = {};
  front_ = {};
  nextPhoto_.reset();
  nextVideo_.reset();
}

}  // namespace ui
