#pragma once

#include <memory>
#include <string>

#include "editor/toolkit/JRBaseCollectionViewCell.h"
#include "platform/foundation/Data.h"

namespace ca {
class ShapeLayer;
}
namespace ui {
class Image;
}
class JRDataImageView;
class JRStickerContent;
class MZStickerProgressView;

// One sticker of a page: loads its entry from a file, the download cache, the network or the
// photo library, with a progress ring while it loads and the failure image when it cannot.
// Loads are tied to their entry: what arrives for an entry the cell no longer shows only
// updates that entry. Main thread.
class JRImageCollectionViewCell : public JRBaseCollectionViewCell {
 public:
  static std::string identifier() { return "JRImageCollectionViewCell"; }
  explicit JRImageCollectionViewCell(const cg::Rect& frame = {});
  ~JRImageCollectionViewCell() override;

  std::shared_ptr<JRDataImageView> imageView() const { return imageView_.lock(); }
  std::shared_ptr<MZStickerProgressView> progressView() const { return progressView_.lock(); }
  const std::shared_ptr<ca::ShapeLayer>& maskLayer() const { return maskLayer_; }
  std::shared_ptr<ui::Image> image() const;
  std::shared_ptr<JRStickerContent> entry() const;

  void setCellData(objc::Id data) override;
  void showMaskLayer(bool show);
  void resetForDownloadFail();
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  void download(const std::shared_ptr<JRStickerContent>& entry);
  void showData(const std::shared_ptr<JRStickerContent>& entry,
                std::shared_ptr<const ns::Data> data);
  void showFailure(const std::shared_ptr<JRStickerContent>& entry);
  bool shows(const std::shared_ptr<JRStickerContent>& entry) const;

  std::weak_ptr<JRDataImageView> imageView_;
  std::weak_ptr<MZStickerProgressView> progressView_;
  std::shared_ptr<ca::ShapeLayer> maskLayer_;
};
