/*
 * A sticker page cell owns an MZEditCollectionView grid of image cells. A private Answers object
 * gives the grid equal insets and spacings taken from spacing(), and the grid's callbacks
 * configure image cells and send taps to didSelect. A long press drives press(), which moves a
 * mask highlight between image cells. It also shows an enlarged copy in one preview container on
 * the key window, shared by all pages, built on first use and torn down when the press ends or a
 * page is destroyed. setEntries reloads the grid and, once a batch completes, points a user guide
 * at the first sticker.
 */
#include "editor/toolkit/JRCollectionViewCell.h"

#include <algorithm>
#include <cmath>

#include "editor/toolkit/JRCollectionViewDelegate.h"
#include "editor/toolkit/JRConfigTool.h"
#include "editor/toolkit/JRImageCollectionViewCell.h"
#include "editor/toolkit/JRStickerContent.h"
#include "editor/toolkit/MZEditCollectionView.h"
#include "editor/toolkit/MZMEGifView.h"
#include "editor/toolkit/MZTipsGuide.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/KeyWindow.h"
#include "platform/uikit/LongPressGestureRecognizer.h"
#include "platform/uikit/Window.h"

namespace {

// The enlarged sticker under the finger: one for the whole application, on the key window.
struct Preview {
  std::shared_ptr<ui::View> container;
  std::shared_ptr<MZMEGifView> gifView;
  std::shared_ptr<JRStickerContent> entry;
};

// Allocated once and never deleted, so the preview stays usable even while statics are destroyed
// at exit.
Preview& preview() {
  static Preview* shared = new Preview;
  return *shared;
}

void removePreview() {
  auto& p = preview();
  if (p.gifView) p.gifView->removeFromSuperview();
  if (p.container) p.container->removeFromSuperview();
  // Dropping every reference makes the next showPreview build a new container and gif view on
  // whichever window is key then.
  p = Preview();
}

// Only hides the container; the views stay on the window for the next preview.
void hidePreview() {
  if (preview().container) preview().container->setHidden(true);
}

// Rounds as float, half away from zero: 12.5 gives 13 and -2.5 gives -3.
float roundHalfAway(double value) { return std::round(static_cast<float>(value)); }

void showPreview(const std::shared_ptr<JRImageCollectionViewCell>& cell) {
  if (!cell) return hidePreview();
  auto entry = cell->entry();
  // The entry is recorded before any early return, so an image callback still pending for an
  // earlier sticker no longer matches and is dropped.
  preview().entry = entry;
  auto image = cell->image();
  auto window = ui::currentKeyWindow();
  if (!entry || entry->state() == JRStickerContentStateFail || !image || !window) {
    return hidePreview();
  }
  const double m = JRConfigTool::shareInstance()->itemMargin();
  cg::Rect r = cell->convertRectToView(cell->bounds(), window.get());
  // Grows the cell's window rect by half the item margin on each side; a 60×60 cell at (100, 300)
  // with margin 10 becomes (95, 295, 70, 70).
  r = cg::Rect::make(r.minX() - m / 2, r.minY() - m / 2, r.width() + m, r.height() + m);
  auto& p = preview();
  if (!p.container) {
    p.container = std::make_shared<ui::View>();
    p.container->setBackgroundColor(ui::Color::whiteColor());
    p.container->setHidden(true);
    window->addSubview(p.container);
    window->bringSubviewToFront(p.container.get());
    p.gifView = std::make_shared<MZMEGifView>();
    p.container->addSubview(p.gifView);
  }
  const cg::Size size = image->size();
  if (size.width <= 0 || size.height <= 0) return hidePreview();
  // Aims at twice the grown rect, less 16 for the 8-point padding around the gif view. The shorter
  // image side fills that space: for a 70×70 rect, inner is 124×124, and a 200×100 image scales by
  // 124/100 to 248×124.
  const double innerW = 2 * r.width() - 16, innerH = 2 * r.height() - 16;
  const double scale = size.width <= size.height ? innerW / size.width : innerH / size.height;
  double w = roundHalfAway(size.width * scale), h = roundHalfAway(size.height * scale);
  const cg::Rect bounds = window->bounds();
  // Too wide for the window less 16: both sides shrink by the same factor. Otherwise, too tall for
  // the room above the rect: the factor comes from r.minY - 32 - 2m, which is 243/h for r.minY 295
  // and m 10.
  if (w > bounds.width() - 16) {
    const double f = (bounds.width() - 16) / w;
    w = roundHalfAway(w * f);
    h = roundHalfAway(h * f);
  } else if (h > r.minY() - 16 - 2 * m) {
    double f = (r.minY() - 32 - 2 * m) / h;
    // No room above (a sticker at the top of the screen): fit the room below instead of
    // shrinking to a negative size.
    if (f <= 0) f = std::max(0.0, bounds.height() - r.maxY() - 32 - 2 * m) / h;
    w = roundHalfAway(w * f);
    h = roundHalfAway(h * f);
  }
  // The container adds 8 points of padding on every side of the image.
  const double cw = w + 16, ch = h + 16;
  double x = r.midX() - cw / 2;
  // Centred on the cell, the margin's width above the grown rect.
  double y = r.minY() - m - ch;
  // Slides left just far enough to bring the right edge back inside the window.
  if (x + cw > bounds.width()) x -= x + cw - bounds.width();
  // When the space above runs off the top, it goes below the rect, and back above if below would
  // pass the bottom edge.
  if (y < 0) {
    y = r.maxY() + m;
    if (y + ch > bounds.height()) y = r.minY() - m - ch;
  }
  // Clamped on the left after the right-edge shift, so a container wider than the window stays at
  // x 0.
  if (x < 0) x = 0;
  p.container->setFrame(cg::Rect::make(x, y, cw, ch));
  // The corner radius is 5% of the container's shorter side.
  p.container->layer()->setCornerRadius(std::min(cw, ch) * 0.05);
  p.gifView->setFrame(cg::Rect::make(8, 8, w, h));
  // The image arrives later. The container is shown only when the picture is non-null and the
  // preview still belongs to this entry with its views in place.
  entry->jr_getImage([entry](std::shared_ptr<ui::Image> picture, bool) {
    auto& shown = preview();
    if (!picture || shown.entry != entry || !shown.gifView) return;
    shown.gifView->setImage(picture);
    shown.container->setHidden(false);
  });
}

}  // namespace

class JRCollectionViewCell::Answers final : public MZEditCollectionViewDelegate {
 public:
  explicit Answers(JRCollectionViewCell& cell) : cell_(cell) {}
  // All four insets and both spacings share the one value, so the gaps at the edges equal the gaps
  // between stickers.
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

JRCollectionViewCell::JRCollectionViewCell(const cg::Rect& frame)
    : JRBaseCollectionViewCell(frame) {
  // The Answers object must exist before it is handed to the grid as delegate; it reads the cell
  // through a reference.
  answers_ = std::make_shared<Answers>(*this);
  collectionView_ = std::make_shared<MZEditCollectionView>(contentView()->bounds());
  collectionView_->setItemSize(JRConfigTool::shareInstance()->itemSize());
  collectionView_->setDelegate(answers_);
  collectionView_->setBackgroundColor(ui::Color::clearColor());
  collectionView_->registerClass<JRImageCollectionViewCell>(
      JRImageCollectionViewCell::identifier());
  // The grid belongs to this cell: its blocks never outlive it.
  collectionView_->callbackCellIdentifier_configureCell_didSelectItemAtIndexPath(
      [](const ui::IndexPath&) { return JRImageCollectionViewCell::identifier(); },
      [](const ui::IndexPath&, const objc::Id& item, ui::CollectionViewCell& cell) {
        // Cells of any other class are left unconfigured.
        if (auto* image = dynamic_cast<JRImageCollectionViewCell*>(&cell)) image->setCellData(item);
      },
      [this](const ui::IndexPath& indexPath, const objc::Id& item) { didSelect(indexPath, item); });
  contentView()->addSubview(collectionView_);
  // The long press covers the whole cell, not only the grid; its handler calls _longpress on this
  // cell.
  addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>(
      [this](ui::GestureRecognizer& recognizer) { _longpress(recognizer); }));
}

JRCollectionViewCell::~JRCollectionViewCell() {
  collectionView_->removeFromSuperview();
  // Tears down the shared preview even when another page was showing it.
  removePreview();
}

// Fits as many items as item plus margin allows, then spreads the leftover width over the n + 1
// gaps. For width 375, item 80 and margin 10: n = floor(375/90) = 4 and (375 - 320)/5 = 11. Width
// 0 gives 0; a width under item plus margin gives n = 0 and returns the whole width.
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
  // Clearing first means nullopt leaves the grid with no sections at all, while prepareForReuse
  // keeps one empty section.
  collectionView_->setDataSources({});
  if (entries_) {
    // The stickers become the grid's generic items, in order, as one section.
    std::vector<objc::Id> items(entries_->begin(), entries_->end());
    collectionView_->setDataSources({items});
  }
  // The reload, then an empty batch whose completion comes once the grid shows the new items.
  collectionView_->reloadData();
  // weak_from_this is expired when the cell is not owned by a shared_ptr. shared_from_this would
  // throw then, so `weak` stays empty and the completion does nothing.
  std::weak_ptr<JRCollectionViewCell> weak;
  if (!weak_from_this().expired()) {
    weak = std::static_pointer_cast<JRCollectionViewCell>(shared_from_this());
  }
  collectionView_->performBatchUpdates(
      [] {},
      [weak](bool) {
        auto cell = weak.lock();
        auto window = ui::currentKeyWindow();
        if (!cell || !window) return;
        // Forces layout so the cell at item 0, section 0 exists before it is looked up.
        if (auto inner = cell->collectionView_->collectionView()) inner->layoutIfNeeded();
        auto first = cell->collectionView_->cellForItemAtIndexPath({0, 0});
        // An empty page has no first cell, so no guide is shown.
        if (!first) return;
        const cg::Rect frame = first->convertRectToView(first->bounds(), window.get());
        // Gives mz_showInView the first sticker's frame in window coordinates and the long-press
        // guide text.
        mz_showInView(*cell, window, std::vector<cg::Rect>{frame},
                      {VexlorEditing::MZME_localizedStringForKey(
                          "_MZME_UserGuide_StickerView_DisplayView_LongPress")});
      });
}

void JRCollectionViewCell::prepareForReuse() {
  JRBaseCollectionViewCell::prepareForReuse();
  entries_.reset();
  // Leaves one empty section in the grid rather than none.
  collectionView_->setDataSources({std::vector<objc::Id>{}});
  collectionView_->reloadData();
}

void JRCollectionViewCell::layoutSubviews() {
  JRBaseCollectionViewCell::layoutSubviews();
  collectionView_->setFrame(contentView()->bounds());
  // The spacings are read from the grid's frame width, so the layout is invalidated after each
  // resize to recompute them.
  collectionView_->invalidateLayout();
}

void JRCollectionViewCell::didSelect(const ui::IndexPath& indexPath, const objc::Id& item) {
  auto entry = std::dynamic_pointer_cast<JRStickerContent>(item);
  if (!entry) return;
  // Only loaded stickers reach the delegate. Their image and data are fetched asynchronously, so
  // the delegate is held weakly and the row copied; the section is not passed on.
  if (entry->state() == JRStickerContentStateSuccess) {
    auto d = delegate();
    if (!d) return;
    std::weak_ptr<JRCollectionViewDelegate> weak = d;
    const long row = indexPath.item;
    entry->jr_getImageAndData(
        [weak, row](std::shared_ptr<const ns::Data> data, std::shared_ptr<ui::Image> image) {
          if (auto delegate = weak.lock())
            delegate->didSelectData_thumbnailImage_index(data, image, row);
        });
    return;
  }
  // A failed web sticker resets its visible cell to download again; taps on stickers in other
  // states do nothing.
  if (entry->state() == JRStickerContentStateFail && entry->type() == JRStickerContentTypeURL) {
    if (auto cell = std::dynamic_pointer_cast<JRImageCollectionViewCell>(
            collectionView_->cellForItemAtIndexPath(indexPath))) {
      cell->resetForDownloadFail();
    }
  }
}

void JRCollectionViewCell::press(const std::optional<ui::IndexPath>& indexPath) {
  // Unmasks the previously pressed sticker, if the grid still returns a cell for it.
  if (longPressIndexPath_) {
    if (auto old = std::dynamic_pointer_cast<JRImageCollectionViewCell>(
            collectionView_->cellForItemAtIndexPath(*longPressIndexPath_))) {
      old->showMaskLayer(false);
    }
  }
  longPressIndexPath_ = indexPath;
  // Ending the press removes the preview entirely rather than hiding it.
  if (!indexPath) return removePreview();
  auto cell = std::dynamic_pointer_cast<JRImageCollectionViewCell>(
      collectionView_->cellForItemAtIndexPath(*indexPath));
  if (cell) cell->showMaskLayer(true);
  // A null cell (finger over a gap) hides the preview.
  showPreview(cell);
}

void JRCollectionViewCell::_longpress(ui::GestureRecognizer& recognizer) {
  auto inner = collectionView_->collectionView();
  if (!inner) return;
  // The point is taken in the inner collection view's coordinates, because index paths are looked
  // up there.
  const auto at = collectionView_->indexPathForItemAtPoint(recognizer.locationInView(inner.get()));
  switch (recognizer.state()) {
    case ui::GestureRecognizerState::Began:
      press(at);
      break;
    case ui::GestureRecognizerState::Changed:
      // While the finger moves, the highlight changes only on reaching a different item or leaving
      // the items.
      if (at == longPressIndexPath_) break;
      press(at);
      break;
    default:
      // Any other state ends the press, including ended, cancelled and failed.
      press(std::nullopt);
      break;
  }
}
