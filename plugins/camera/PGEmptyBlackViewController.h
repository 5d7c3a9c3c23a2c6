#pragma once

#include <memory>

#include "platform/uikit/NavigationController.h"

class PGImagePickerController;

// The clear host that carries the camera while a crop step follows it. Main thread.
class PGEmptyBlackViewController : public ui::NavigationController {
 public:
  // Replaces whatever the host shows by the camera's view.
  void addImagePicker(const std::shared_ptr<PGImagePickerController>& picker);

  void viewDidLoad() override;
};
