/*
 * Wraps one QNKVPhotoPreviewView as the page's only subview and forwards to it. configSubviews
 * builds it and relays its tap and download-progress callbacks through the cell's own blocks,
 * which the owner sets and may replace. Crop settings are kept here and pushed down. setModel
 * chooses between the model's edited image and its asset.
 */
#include "picker/QNKVPhotoPreviewCell.h"

#include "picker/QNKVAssetModel.h"
#include "picker/QNKVAssetPreviewCell.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVPhotoPreviewView.h"
#include "picker/QNKVProgressView.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/photos/Asset.h"
#include "platform/photos/ImageManager.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"

QNKVPhotoPreviewCell::QNKVPhotoPreviewCell(const cg::Rect& frame) : QNKVAssetPreviewCell(frame) {
  configSubviews();
}

void QNKVPhotoPreviewCell::configSubviews() {
  previewView_ = std::make_shared<QNKVPhotoPreviewView>();
  // The preview view is the cell's own subview: a raw back-reference cannot dangle.
  previewView_->singleTapGestureBlock = [this] {
    if (singleTapGestureBlock) singleTapGestureBlock();
  };
  previewView_->imageProgressUpdateBlock = [this](double progress) {
    if (imageProgressUpdateBlock) imageProgressUpdateBlock(progress);
  };
  addSubview(previewView_);
}

void QNKVPhotoPreviewCell::setAllowCrop(bool allowCrop) {
  allowCrop_ = allowCrop;
  previewView_->setAllowCrop(allowCrop);
}

void QNKVPhotoPreviewCell::setCropRect(const cg::Rect& rect) {
  cropRect_ = rect;
  previewView_->setCropRect(rect);
}

void QNKVPhotoPreviewCell::setModel(std::shared_ptr<QNKVAssetModel> model) {
  QNKVAssetPreviewCell::setModel(model);
  // The base class stores the model in model_. A null model returns here, so the view keeps
  // showing whatever it had.
  if (!model_) return;
  if (model_->editedImage) {
    // A request still running for an earlier page must not cover the edit.
    previewView_->setAsset(nullptr);
    previewView_->imageView()->setImage(model_->editedImage);
    return;
  }
  // A model whose asset is not a ph::Asset hands the view a null pointer.
  previewView_->setAsset(std::dynamic_pointer_cast<ph::Asset>(model_->asset));
}

void QNKVPhotoPreviewCell::recoverSubviews() { previewView_->recoverSubviews(); }

void QNKVPhotoPreviewCell::layoutSubviews() {
  QNKVAssetPreviewCell::layoutSubviews();
  // The preview fills the whole cell, so its size follows the item size the controller's layout
  // gives.
  previewView_->setFrame(bounds());
}
