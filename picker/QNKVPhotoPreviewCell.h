#pragma once

#include <functional>
#include <memory>

#include "picker/QNKVAssetPreviewCell.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/View.h"

class QNKVPhotoPreviewView;

class QNKVAssetModel;

// A page showing one zoomable photo (or a video's picture) and reporting its download.
class QNKVPhotoPreviewCell : public QNKVAssetPreviewCell {
 public:
  explicit QNKVPhotoPreviewCell(const cg::Rect& frame = {});

  const std::shared_ptr<QNKVPhotoPreviewView>& previewView() const { return previewView_; }
  std::function<void(double progress)> imageProgressUpdateBlock;
  bool allowCrop() const { return allowCrop_; }
  void setAllowCrop(bool allowCrop);
  const cg::Rect& cropRect() const { return cropRect_; }
  void setCropRect(const cg::Rect& rect);

  // Shows the model's edited image when it has one, else loads its asset.
  void setModel(std::shared_ptr<QNKVAssetModel> model) override;
  void recoverSubviews();
  void configSubviews() override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<QNKVPhotoPreviewView> previewView_;
  bool allowCrop_ = false;
  cg::Rect cropRect_;
};
