/*
 * Declares the GIF page: it owns one photo preview view, hands the model on to it and forwards
 * that view's single tap to the base cell's singleTapGestureBlock.
 */
#pragma once

#include <memory>

#include "picker/QNKVAssetPreviewCell.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/View.h"

class QNKVPhotoPreviewView;

class QNKVAssetModel;

// A page showing an animated GIF through the zoomable photo view.
class QNKVGifPreviewCell : public QNKVAssetPreviewCell {
 public:
  explicit QNKVGifPreviewCell(const cg::Rect& frame = {});

  const std::shared_ptr<QNKVPhotoPreviewView>& previewView() const { return previewView_; }
  void setModel(std::shared_ptr<QNKVAssetModel> model) override;
  void configSubviews() override;
  void signleTapAction();
  void layoutSubviews() override;

 private:
  std::shared_ptr<QNKVPhotoPreviewView> previewView_;
};
