/*
 * Describes one video edit: the asset, an optional final file and the edit JSON. On construction
 * it reads the duration and a first-frame preview from the final file if given, and otherwise from
 * the asset. It then makes a smaller poster from the preview.
 */
#include "editor/video/MZVideoEdit.h"

#include "editor/video/MZAssetDegress.h"
#include "picker/MZBlurryBrush.h"
#include "platform/avfoundation/Asset.h"
#include "platform/graphics/UIImage.h"

MZVideoEdit::MZVideoEdit(std::shared_ptr<av::Asset> editAsset, std::optional<ns::Url> editFinalURL,
                         Json data)
    : asset_(std::move(editAsset)), finalURL_(std::move(editFinalURL)), data_(std::move(data)) {
  std::shared_ptr<av::Asset> source = finalURL_ ? av::Asset::assetWithURL(*finalURL_) : asset_;
  if (!source) return;
  const av::Time length = source->duration();
  // A non-numeric duration, such as an indefinite one, is stored as 0.
  duration_ = length.isNumeric() ? length.seconds() : 0;
  ns::Error error;
  if (cg::ImageRef first = MZAssetDegress::mz_firstImage(source, &error)) {
    preview_ = ui::Image::imageWithCGImage(first);
  }
  // With no first frame, both the preview and the poster stay empty. Otherwise the poster is the
  // preview scaled to a size computed against 160 by 160.
  if (!preview_) return;
  const cg::Size size =
      UIImage_MZBlurryBrush::MZME_scaleImageSizeBySize(preview_->size(), cg::Size{160, 160}, true);
  poster_ = UIImage_MZBlurryBrush::MZME_scaleToFitSize(preview_, size);
}
