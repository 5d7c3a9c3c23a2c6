#pragma once

#include <memory>
#include <string>

#include "platform/foundation/RootedFiles.h"
#include "platform/uikit/ImagePickerController.h"

// The system camera as the camera plug-in opens it: never turns with the device, and carries the
// capture's callback id and output file. Main thread.
class PGImagePickerController : public ui::ImagePickerController {
 public:
  bool shouldAutorotate() const override { return false; }

  const std::string& callbackId() const { return callbackId_; }
  void setCallbackId(std::string callbackId) { callbackId_ = std::move(callbackId); }
  bool popoverSupported() const { return popoverSupported_; }
  void setPopoverSupported(bool supported) { popoverSupported_ = supported; }
  // The file the capture is written to: its path, and the place it was found at (held by its
  // folder's descriptor, so nothing renamed before the capture ends can move it).
  const std::string& saveFileName() const { return saveFileName_; }
  void setSaveFileName(std::string name) { saveFileName_ = std::move(name); }
  const std::shared_ptr<const ns::RootedPlace>& target() const { return target_; }
  void setTarget(std::shared_ptr<const ns::RootedPlace> target) { target_ = std::move(target); }
  bool animated() const { return animated_; }
  void setAnimated(bool animated) { animated_ = animated; }

 private:
  std::string callbackId_;
  bool popoverSupported_ = false;
  std::string saveFileName_;
  std::shared_ptr<const ns::RootedPlace> target_;
  bool animated_ = false;
};
