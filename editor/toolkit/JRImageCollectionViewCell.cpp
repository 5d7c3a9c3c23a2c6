/*
 * Loads a sticker entry into a data image view, choosing by entry type: a file read, the download
 * cache, a download or a photo library request. A progress view is shown while a load runs, and
 * the failure image when it fails. Every callback keeps the entry and only a weak cell. It updates
 * the entry's state and progress first, then touches the views only if the cell still shows that
 * same entry. A hidden translucent mask layer, a little larger than the content, can be shown on
 * demand.
 */
#include "editor/toolkit/JRImageCollectionViewCell.h"

#include "editor/toolkit/JRConfigTool.h"
#include "editor/toolkit/JRDataImageView.h"
#include "editor/toolkit/JRPHAssetManager.h"
#include "editor/toolkit/JRStickerContent.h"
#include "editor/toolkit/MZDownloadManagerView.h"
#include "editor/toolkit/MZStickerProgressView.h"
#include "picker/ImageContentType.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/uikit/ShapeLayer.h"

namespace {

bool isImageData(const std::shared_ptr<const ns::Data>& data) {
  if (!data) return false;
  // Null data is not an image. Otherwise the bytes count as an image unless the format check
  // returns -1.
  return omvi::picker::ImageContentType::jr_imageFormatForImageData(
             std::span<const std::uint8_t>(*data)) != -1;
}

}  // namespace

JRImageCollectionViewCell::JRImageCollectionViewCell(const cg::Rect& frame)
    : JRBaseCollectionViewCell(frame) {
  contentView()->setBackgroundColor(ui::Color::clearColor());
  maskLayer_ = std::make_shared<ca::ShapeLayer>();
  // Half-white at 0.7 alpha, with a clear fill. It stays hidden until showMaskLayer(true).
  maskLayer_->setBackgroundColor(ui::Color::colorWithWhite(0.5, 0.7));
  maskLayer_->setFillColor(ui::Color::clearColor());
  maskLayer_->setHidden(true);
  contentView()->layer()->addSublayer(maskLayer_);
  auto imageView = std::make_shared<JRDataImageView>(contentView()->bounds());
  // The cell starts on the configured placeholder image.
  imageView->setImage(JRConfigTool::shareInstance()->normalImage());
  imageView->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  imageView->setClipsToBounds(true);
  contentView()->addSubview(imageView);
  auto progress = std::make_shared<MZStickerProgressView>();
  progress->setHidden(true);
  contentView()->addSubview(progress);
  imageView_ = imageView;
  progressView_ = progress;
}

JRImageCollectionViewCell::~JRImageCollectionViewCell() {
  // Passes this cell to mz_downloadCancel, the same cell that download passes to
  // mz_downloadImageWithURL.
  MZDownloadManagerView::mz_downloadCancel(*this);
}

std::shared_ptr<ui::Image> JRImageCollectionViewCell::image() const {
  auto view = imageView();
  return view ? view->image() : nullptr;
}

std::shared_ptr<JRStickerContent> JRImageCollectionViewCell::entry() const {
  // Returns nullptr when the cell data is not a sticker entry.
  return std::dynamic_pointer_cast<JRStickerContent>(cellData());
}

bool JRImageCollectionViewCell::shows(const std::shared_ptr<JRStickerContent>& entry) const {
  // Compares by pointer identity. A null entry never matches, even when the cell holds none.
  return entry && this->entry() == entry;
}

void JRImageCollectionViewCell::layoutSubviews() {
  JRBaseCollectionViewCell::layoutSubviews();
  const cg::Rect bounds = contentView()->bounds();
  if (auto view = imageView()) view->setFrame(bounds);
  if (auto progress = progressView()) {
    progress->setFrame(cg::Rect::make(bounds.midX() - MZStickerProgressView::kFrameSide / 2,
                                      bounds.midY() - MZStickerProgressView::kFrameSide / 2,
                                      MZStickerProgressView::kFrameSide,
                                      MZStickerProgressView::kFrameSide));
  }
  const double half = JRConfigTool::shareInstance()->itemMargin() / 2;
  const cg::Rect grown = cg::Rect::make(bounds.minX() - half, bounds.minY() - half,
                                        bounds.width() + 2 * half, bounds.height() + 2 * half);
  // The mask grows by half the item margin on every side. Example: margin 10 and 80×80 bounds give
  // a 90×90 frame at (-5, -5) with corner radius 4.5.
  maskLayer_->setFrame(grown);
  maskLayer_->setCornerRadius(grown.width() * 0.05);
}

void JRImageCollectionViewCell::showMaskLayer(bool show) { maskLayer_->setHidden(!show); }

void JRImageCollectionViewCell::prepareForReuse() {
  JRBaseCollectionViewCell::prepareForReuse();
  // jr_setImage bumps the view's generation, so decodes still running for the previous sticker are
  // dropped.
  if (auto view = imageView()) view->jr_setImage(nullptr);
  if (auto progress = progressView()) {
    progress->setProgress(0);
    progress->setHidden(true);
  }
}

void JRImageCollectionViewCell::showData(const std::shared_ptr<JRStickerContent>& entry,
                                         std::shared_ptr<const ns::Data> data) {
  // Anything that is not image data, null included, sets the entry to failed.
  if (!isImageData(data)) return showFailure(entry);
  // The state is recorded even if the cell has moved on to another entry.
  entry->setState(JRStickerContentStateSuccess);
  if (!shows(entry)) return;
  if (auto view = imageView()) view->jr_dataForImage(std::move(data));
}

void JRImageCollectionViewCell::showFailure(const std::shared_ptr<JRStickerContent>& entry) {
  entry->setState(JRStickerContentStateFail);
  if (!shows(entry)) return;
  if (auto view = imageView()) view->jr_setImage(JRConfigTool::shareInstance()->failureImage());
}

void JRImageCollectionViewCell::setCellData(objc::Id data) {
  JRBaseCollectionViewCell::setCellData(data);
  auto entry = this->entry();
  if (!entry) return;
  // A failed entry shows the failure image and is not retried here; resetForDownloadFail retries
  // it.
  if (entry->state() == JRStickerContentStateFail) {
    if (auto view = imageView()) view->jr_setImage(JRConfigTool::shareInstance()->failureImage());
    return;
  }
  switch (entry->type()) {
    case JRStickerContentTypeFile: {
      const auto& url = std::get<ns::Url>(entry->content());
      // The file is read synchronously on the main thread. A missing or unreadable file leaves
      // bytes null, which shows as a failure.
      auto read = ns::FileManager::readData(url.path());
      std::shared_ptr<const ns::Data> bytes;
      if (read) bytes = std::make_shared<const ns::Data>(std::move(*read));
      showData(entry, std::move(bytes));
      return;
    }
    case JRStickerContentTypeURL: {
      auto cached =
          MZDownloadManagerView::dataFromCacheWithURL(std::get<ns::Url>(entry->content()));
      // A cache hit skips the network.
      if (cached) return showData(entry, std::move(cached));
      return download(entry);
    }
    case JRStickerContentTypePHAsset: {
      if (auto view = imageView()) view->jr_setImage(JRConfigTool::shareInstance()->normalImage());
      if (auto progress = progressView()) {
        progress->setHidden(false);
        progress->setProgress(0);
      }
      std::weak_ptr<JRImageCollectionViewCell> weak =
          std::static_pointer_cast<JRImageCollectionViewCell>(shared_from_this());
      JRPHAssetManager::jr_GetPhotoWithAsset(
          std::get<std::shared_ptr<ph::Asset>>(entry->content()), frame().width(),
          [weak, entry](std::shared_ptr<ui::Image> image, const Json&, bool) {
            auto cell = weak.lock();
            // A missing image marks the entry as failed, even when no cell shows it.
            entry->setState(image ? JRStickerContentStateSuccess : JRStickerContentStateFail);
            if (!cell || !cell->shows(entry)) return;
            if (auto progress = cell->progressView()) progress->setHidden(true);
            if (auto view = cell->imageView()) {
              view->jr_setImage(image ? image : JRConfigTool::shareInstance()->failureImage());
            }
          },
          [weak, entry](double value, const std::optional<ns::Error>&, bool*, const Json&) {
            auto cell = weak.lock();
            if (!cell || !cell->shows(entry)) return;
            if (auto progress = cell->progressView())
              progress->setProgress(static_cast<float>(value));
          });
      return;
    }
    // Any other type leaves the views as they are.
    default:
      return;
  }
}

void JRImageCollectionViewCell::resetForDownloadFail() {
  auto entry = this->entry();
  // Only a failed entry is retried. A missing entry, or one in any other state, is left alone.
  if (!entry || entry->state() != JRStickerContentStateFail) return;
  entry->setState(JRStickerContentStateDownloading);
  download(entry);
}

void JRImageCollectionViewCell::download(const std::shared_ptr<JRStickerContent>& entry) {
  // Only URL entries download. Others return without any change.
  if (entry->type() != JRStickerContentTypeURL) return;
  entry->setState(JRStickerContentStateDownloading);
  if (auto view = imageView()) view->jr_setImage(JRConfigTool::shareInstance()->normalImage());
  if (auto progress = progressView()) {
    progress->setHidden(false);
    // The ring starts from the entry's stored progress, so a refilled cell resumes where the
    // download stood.
    progress->setProgress(entry->progress());
  }
  const ns::Url url = std::get<ns::Url>(entry->content());
  std::weak_ptr<JRImageCollectionViewCell> weak =
      std::static_pointer_cast<JRImageCollectionViewCell>(shared_from_this());
  MZDownloadManagerView::mz_downloadImageWithURL(
      *this, url,
      [weak, entry, url](float progress, const ns::Url& from) {
        // Callbacks reporting another URL are ignored.
        if (from.absoluteString() != url.absoluteString()) return;
        // Progress is stored on the entry even when no cell shows it.
        entry->setProgress(progress);
        auto cell = weak.lock();
        if (!cell || !cell->shows(entry)) return;
        if (auto ring = cell->progressView()) ring->setProgress(progress);
      },
      [weak, entry, url](std::shared_ptr<const ns::Data> data,
                         const std::optional<ns::Error>& error, const ns::Url& from) {
        if (from.absoluteString() != url.absoluteString()) return;
        auto cell = weak.lock();
        if (cell && cell->shows(entry)) {
          if (auto ring = cell->progressView()) ring->setHidden(true);
        }
        // An error or non-image data marks the entry as failed whether or not the cell is still
        // alive.
        if (error || !isImageData(data)) {
          entry->setState(JRStickerContentStateFail);
          if (cell) cell->showFailure(entry);
          return;
        }
        if (cell) {
          cell->showData(entry, std::move(data));
        } else {
          // With the cell gone, the entry is only marked successful, and nothing is decoded.
          entry->setState(JRStickerContentStateSuccess);
        }
      });
}
