#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/View.h"

class QNKVAssetModel;

// Posted by the preview pager on every scroll; playing video pages pause.
inline constexpr const char* kPhotoPreviewCollectionViewDidScrollNotification =
    "photoPreviewCollectionViewDidScroll";

// The base of the pager's pages: black, told of pager scrolls while it lives. Main thread.
class QNKVAssetPreviewCell : public ui::CollectionViewCell {
 public:
  explicit QNKVAssetPreviewCell(const cg::Rect& frame = {});
  ~QNKVAssetPreviewCell() override;

  const std::shared_ptr<QNKVAssetModel>& model() const { return model_; }
  virtual void setModel(std::shared_ptr<QNKVAssetModel> model) { model_ = std::move(model); }
  std::function<void()> singleTapGestureBlock;

  virtual void configSubviews() {}
  virtual void photoPreviewCollectionViewDidScroll() {}

 protected:
  std::shared_ptr<QNKVAssetModel> model_;

 private:
  ns::NotificationCenter::Token scrollToken_;
};
