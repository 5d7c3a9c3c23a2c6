#pragma once

#include <memory>

#include "picker/PGBaseOption.h"

// The camera's capture options: quality, which camera, photo or video, photo file type, longest
// recording. One per capture.
class PGCameraOption : public PGBaseOption {
 public:
  PGCameraOption();

  // A new option with the camera's defaults, then the dictionary read step by step.
  static std::shared_ptr<PGCameraOption> optionWithJSON(const Json& options);

  // 0 high, 1 medium, 2 low, 3 640x480, 4 1280x720, 5 960x540.
  long resolution() const { return resolution_; }
  void setResolution(long resolution) { resolution_ = resolution; }
  // 0 rear, 1 front.
  long cameraDevice() const { return cameraDevice_; }
  void setCameraDevice(long device) { cameraDevice_ = device; }
  // 1 photo, 0 video; set by the operation.
  long captureMode() const { return captureMode_; }
  void setCaptureMode(long mode) { captureMode_ = mode; }
  // 1 JPEG, 0 PNG.
  long encodingType() const { return encodingType_; }
  void setEncodingType(long type) { encodingType_ = type; }
  float videoMaximumDuration() const { return videoMaximumDuration_; }
  void setVideoMaximumDuration(float seconds) { videoMaximumDuration_ = seconds; }

 private:
  void parseCamera(const Json& options);

  long resolution_ = 4;
  long cameraDevice_ = 0;
  long captureMode_ = 0;
  long encodingType_ = 1;
  float videoMaximumDuration_ = 0;
};
