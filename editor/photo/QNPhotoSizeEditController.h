#pragma once

#include "editor/photo/MZPhotoEditingController.h"

// The editor as the grid, the preview page and the camera open it to crop to a size.
class QNPhotoSizeEditController : public MZPhotoEditingController {
 public:
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
};
