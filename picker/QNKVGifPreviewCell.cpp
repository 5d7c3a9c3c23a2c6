/*
 * Builds the GIF page. The constructor creates the preview view; setModel stores the model in the
 * base and passes it on; layout keeps the preview the size of the cell. Taps go through
 * signleTapAction to the base's block, which may be unset.
 */
#include "picker/QNKVGifPreviewCell.h"

#include "picker/QNKVAssetModel.h"
#include "picker/QNKVAssetPreviewCell.h"
#include "picker/QNKVPhotoPreviewView.h"
#include "platform/uikit/Button.h"

QNKVGifPreviewCell::QNKVGifPreviewCell(const cg::Rect& frame) : QNKVAssetPreviewCell(frame) {
  configSubviews();
}

void QNKVGifPreviewCell::configSubviews() {
  previewView_ = std::make_shared<QNKVPhotoPreviewView>();
  previewView_->singleTapGestureBlock = [this] { signleTapAction(); };
  addSubview(previewView_);
}

void QNKVGifPreviewCell::setModel(std::shared_ptr<QNKVAssetModel> model) {
  QNKVAssetPreviewCell::setModel(model);
  previewView_->setModel(model_);
}

void QNKVGifPreviewCell::signleTapAction() {
  if (singleTapGestureBlock) singleTapGestureBlock();
}

void QNKVGifPreviewCell::layoutSubviews() {
  QNKVAssetPreviewCell::layoutSubviews();
  previewView_->setFrame(bounds());
}
