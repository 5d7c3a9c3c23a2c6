#include "editor/toolkit/JRCollectionViewCell.h"

#include <cmath>

#include "editor/toolkit/JRConfigTool.h"
#include "editor/toolkit/JRImageCollectionViewCell.h"
#include "editor/toolkit/JRStickerContent.h"
#include "editor/toolkit/MZEditCollectionView.h"
#include "platform/uikit/LongPressGestureRecognizer.h"

class JRCollectionViewCell::Answers final : public MZEditCollectionViewDelegate {
 public:
  explicit Answers(JRCollectionViewCell& cell) : cell_(cell) {}
  std::optional<ui::EdgeInsets> collectionView_layout_insetForSectionAtIndex(
      ui::CollectionView&, ui::CollectionViewLayout&, long) override {
    const double s = cell_.spacing();
    return ui::EdgeInsets{s, s, s, s};
  }
  std::optional<double> collectionView_layout_minimumLineSpacingForSectionAtIndex(
      ui::CollectionView&, ui::CollectionViewLayout&, long) override {
    return cell_.spacing();
  }
  std::optional<double> collectionView_layout_minimumInteritemSpacingForSectionAtIndex(
      ui::CollectionView&, ui::CollectionViewLayout&, long) override {
    return cell_.spacing();
  }

 private:
  JRCollectionViewCell& cell_;
};

JRCollectionViewCell::JRCollectionViewCell(const cg::Rect& frame) : JRBaseCollectionViewCell(frame) {
  answers_ = std::make_shared<Answers>(*this);
  collectionView_ = std::make_shared<MZEditCollectionView>(contentView()->bounds());
  collectionView_->setItemSize(JRConfigTool::shareInstance()->itemSize());
  collectionView_->setDelegate(answers_);
  collectionView_->setBackgroundColor(ui::Color::clearColor());
  collectionView_->registerClass<JRImageCollectionViewCell>(JRImageCollectionViewCell::identifier());
  // The grid belongs to this cell: its blocks never outlive it.
  collectionView_->callbackCellIdentifier_configureCell_didSelectItemAtIndexPath(
      [](const ui::IndexPath&) { return JRImageCollectionViewCell::identifier(); },
      [](const ui::IndexPath&, const objc::Id& item, ui::CollectionViewCell& cell) {
        if (auto* image = dynamic_cast<JRImageCollectionViewCell*>(&cell)) image->setCellData(item);
      },
      [this](const ui::IndexPath& indexPath, const objc::Id& item) { didSelect(indexPath, item); });
  contentView()->addSubview(collectionView_);
  addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>(
      [this](ui::GestureRecognizer& recognizer) { _longpress(recognizer); }));
}

JRCollectionViewCell::~JRCollectionViewCell() { collectionView_->removeFromSuperview(); }

double JRCollectionViewCell::spacing() const {
  auto tool = JRConfigTool::shareInstance();
  const double width = collectionView_->frame().width();
  const double item = tool->itemSize().width;
  const double margin = tool->itemMargin();
  const double n = std::floor(width / (item + margin));
  return (width - n * item) / (n + 1);
}

void JRCollectionViewCell::setEntries(std::optional<Entries> entries) {
  entries_ = std::move(entries);
  collectionView_->setDataSources({});
  if (entries_) {
    std::vector<objc::Id> items(entries_->begin(), entries_->end());
    collectionView_->setDataSources({items});
  }
  // The reload, then an empty batch whose completion comes once the grid shows the new items.
  collectionView_->reloadData();
  collectionView_->performBatchUpdates([] {}, nullptr);
}

void JRCollectionViewCell::prepareForReuse() {
  JRBaseCollectionViewCell::prepareForReuse();
  entries_.reset();
  collectionView_->setDataSources({std::vector<objc::Id>{}});
  collectionView_->reloadData();
}

void JRCollectionViewCell::layoutSubviews() {
  JRBaseCollectionViewCell::layoutSubviews();
  collectionView_->setFrame(contentView()->bounds());
  collectionView_->invalidateLayout();
}

void JRCollectionViewCell::didSelect(const ui::IndexPath& indexPath, const objc::Id& item) {
  auto entry = std::dynamic_pointer_cast<JRStickerContent>(item);
  if (!entry) return;
  if (entry->state() == JRStickerContentStateSuccess) {
    auto d = delegate();
    if (!d) return;
    std::weak_ptr<JRCollectionViewDelegate> weak = d;
    const long row = indexPath.item;
    entry->jr_getImageAndData([weak, row](std::shared_ptr<const ns::Data> data,
                                          std::shared_ptr<ui::Image> image) {
      if (auto delegate = weak.lock()) delegate->didSelectData_thumbnailImage_index(data, image, row);
    });
    return;
  }
  if (entry->state() == JRStickerContentStateFail && entry->type() == JRStickerContentTypeURL) {
    if (auto cell = std::dynamic_pointer_cast<JRImageCollectionViewCell>(
            collectionView_->cellForItemAtIndexPath(indexPath))) {
      cell->resetForDownloadFail();
    }
  }
}

void JRCollectionViewCell::press(const std::optional<ui::IndexPath>& indexPath) {
  if (longPressIndexPath_) {
    if (auto old = std::dynamic_pointer_cast<JRImageCollectionViewCell>(
            collectionView_->cellForItemAtIndexPath(*longPressIndexPath_))) {
      old->showMaskLayer(false);
    }
  }
  longPressIndexPath_ = indexPath;
  if (!indexPath) return;
  if (auto cell = std::dynamic_pointer_cast<JRImageCollectionViewCell>(
          collectionView_->cellForItemAtIndexPath(*indexPath))) {
    cell->showMaskLayer(true);
  }
}

void JRCollectionViewCell::_longpress(ui::GestureRecognizer& recognizer) {
  auto inner = collectionView_->collectionView();
  if (!inner) return;
  const auto at = collectionView_->indexPathForItemAtPoint(recognizer.locationInView(inner.get()));
  switch (recognizer.state()) {
    case ui::GestureRecognizerState::Began:
      press(at);
      break;
    case ui::GestureRecognizerState::Changed:
      if (at == longPressIndexPath_) break;
      press(at);
      break;
    default:
      press(std::nullopt);
      break;
  }
}
