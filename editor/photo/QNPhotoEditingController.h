#pragma once

#include <memory>

#include "editor/photo/MZPhotoEditingController.h"

// The editor as the preview page opens it for a full edit; the navigation bar hides under it.
class QNPhotoEditingController : public MZPhotoEditingController {
 public:
  // Not set by the picker.
  std::shared_ptr<class QNKVAssetModel> assetModel;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
};
