/*
 * Builds a horizontal strip of filter cells inside a container view and keeps the selected model.
 * Answers forwards the collection view's data source and delegate calls back into the bar's
 * private methods. Cells are filled from list_. A missing thumbnail is asked from the data source
 * on the serial queue and stored on the model on the main queue. The model's cell is then
 * refreshed in place, or its row is reloaded. Selecting a row reloads the old and new rows,
 * centres the new one and tells the delegate.
 */
#include "editor/toolkit/JRFilterBar.h"

#include <cmath>

#include "editor/toolkit/JRFilterBarCell.h"
#include "editor/toolkit/JRFilterModel.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/CollectionViewDataSource.h"
#include "platform/uikit/CollectionViewDelegate.h"
#include "platform/uikit/CollectionViewFlowLayout.h"

// Adapter between the collection view and the bar. It holds a plain reference, and the bar owns it
// through answers_.
class JRFilterBar::Answers final : public ui::CollectionViewDataSource,
                                   public ui::CollectionViewDelegate {
 public:
  explicit Answers(JRFilterBar& bar) : bar_(bar) {}

  long collectionView_numberOfItemsInSection(ui::CollectionView&, long) override {
    return static_cast<long>(bar_.list_.size());
  }
  std::shared_ptr<ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(
      ui::CollectionView& view, const ui::IndexPath& indexPath) override {
    return bar_.cellFor(view, indexPath.item);
  }
  void collectionView_didSelectItemAtIndexPath(ui::CollectionView&,
                                               const ui::IndexPath& indexPath) override {
    bar_.didSelectRow(indexPath.item);
  }
  std::optional<cg::Size> collectionView_layout_sizeForItemAtIndexPath(
      ui::CollectionView&, ui::CollectionViewLayout&, const ui::IndexPath&) override {
    // Every cell gets the size computed in layoutSubviews; before the first layout this is
    // cellSize_'s default value.
    return bar_.cellSize_;
  }
  std::optional<ui::EdgeInsets> collectionView_layout_insetForSectionAtIndex(
      ui::CollectionView&, ui::CollectionViewLayout&, long) override {
    // A 5-point inset on the left and right only.
    return ui::EdgeInsets{0, 5, 0, 5};
  }
  std::optional<double> collectionView_layout_minimumLineSpacingForSectionAtIndex(
      ui::CollectionView&, ui::CollectionViewLayout&, long) override {
    // Zero line and item spacing, so cells sit edge to edge.
    return 0.0;
  }
  std::optional<double> collectionView_layout_minimumInteritemSpacingForSectionAtIndex(
      ui::CollectionView&, ui::CollectionViewLayout&, long) override {
    return 0.0;
  }

 private:
  JRFilterBar& bar_;
};

JRFilterBar::JRFilterBar(const cg::Rect& frame, long defalutEffectType,
                         const std::vector<long>& types)
    : ui::View(frame),
      serialQueue_(dispatch::SerialQueue::create("com.JRFilterBar.SerialQueue")),
      defalutEffectType_(defalutEffectType) {
  // The model list is filled before the strip is built.
  _createDataSource(types);
  _createCustomView_jr();
}

JRFilterBar::~JRFilterBar() = default;

void JRFilterBar::_createDataSource(const std::vector<long>& types) {
  for (long type : types) {
    auto model = std::make_shared<JRFilterModel>();
    model->effectType = type;
    list_.push_back(model);
    // A repeated type overwrites the choice, so the last match wins. Example: types {3, 5, 3} with
    // default 3 selects the third model.
    if (type == defalutEffectType_) selectModel_ = model;
  }
  // An unmatched default falls back to the first model; with no types, selectModel_ stays null.
  if (!selectModel_ && !list_.empty()) selectModel_ = list_.front();
}

void JRFilterBar::_createCustomView_jr() {
  auto container = std::make_shared<ui::View>(bounds());
  addSubview(container);
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
  auto strip = std::make_shared<ui::CollectionView>(container->bounds(), layout);
  strip->setBackgroundColor(ui::Color::clearColor());
  strip->setShowsHorizontalScrollIndicator(true);
  // The strip's data source and delegate are set to answers_, which the bar keeps.
  answers_ = std::make_shared<Answers>(*this);
  strip->setDataSource(answers_);
  strip->setDelegate(answers_);
  strip->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  container->addSubview(strip);
  strip->registerClass<JRFilterBarCell>(JRFilterBarCell::identifier());
  // Only weak references are stored; the view tree holds the views.
  backgroundView_ = container;
  collectionView_ = strip;
}

void JRFilterBar::layoutSubviews() {
  ui::View::layoutSubviews();
  auto container = backgroundView();
  auto strip = collectionView();
  if (!container || !strip) return;
  const cg::Rect b = bounds();
  container->setFrame(
      cg::Rect::make(b.minX(), b.minY(), b.width(), b.height() - safeAreaInsets().bottom));
  strip->setFrame(container->bounds());
  // Cells are 100 points wide and as tall as the container.
  cellSize_ = {100, container->bounds().height()};
  // The flow layout must be invalidated, or it keeps the item sizes it got from the old cellSize_.
  strip->collectionViewLayout()->invalidateLayout();
  // Laying out now gives the selected item a position before scrollToSelected scrolls to it.
  strip->layoutIfNeeded();
  scrollToSelected(false);
}

long JRFilterBar::rowOf(const std::shared_ptr<JRFilterModel>& model) const {
  for (std::size_t i = 0; i < list_.size(); ++i) {
    // Matches by pointer identity, not by effect type.
    if (list_[i] == model) return static_cast<long>(i);
  }
  // Returns -1 when the model is absent or null; callers must check for it.
  return -1;
}

void JRFilterBar::scrollToSelected(bool animated) {
  auto strip = collectionView();
  const long row = rowOf(selectModel_);
  if (!strip || row < 0) return;
  strip->scrollToItemAtIndexPath({0, row}, ui::kCollectionViewScrollPositionCenteredHorizontally,
                                 animated);
}

std::shared_ptr<ui::CollectionViewCell> JRFilterBar::cellFor(ui::CollectionView& view, long row) {
  auto cell = std::static_pointer_cast<JRFilterBarCell>(
      view.dequeueReusableCellWithReuseIdentifier(JRFilterBarCell::identifier(), {0, row}));
  if (row < 0 || row >= static_cast<long>(list_.size())) return cell;
  auto model = list_[row];
  cell->setDefaultColor(defaultColor_);
  cell->setSelectColor(selectColor_);
  auto source = dataSource();
  // A thumbnail is requested each time the cell is filled while the model has no image. A request
  // that yields nullptr leaves the image empty, so a later fill asks again.
  if (!model->image && source) {
    std::weak_ptr<JRFilterBar> weakBar = std::static_pointer_cast<JRFilterBar>(shared_from_this());
    std::weak_ptr<JRFilterModel> weakModel = model;
    std::weak_ptr<JRFilterBarCell> weakCell = cell;
    std::weak_ptr<JRFilterBarDataSource> weakSource = source;
    const long type = model->effectType;
    // Everything is captured weakly, so queued work keeps neither the bar, model, cell nor source
    // alive. Requests run one at a time on the serial queue.
    serialQueue_->async([weakBar, weakModel, weakCell, weakSource, type] {
      auto asked = weakSource.lock();
      if (!asked) return;
      auto thumbnail = asked->jr_async_filterBarImageForEffectType(type);
      dispatch::MainQueue::shared()->async([weakBar, weakModel, weakCell, thumbnail] {
        auto bar = weakBar.lock();
        auto model = weakModel.lock();
        if (!bar || !model) return;
        // The thumbnail is stored even when no cell shows the model, so later fills use it.
        model->image = thumbnail;
        // A reused cell may show another filter by now: only the model's own cell takes it.
        auto cell = weakCell.lock();
        if (cell && cell->model() == model) {
          cell->setCellData(model);
          return;
        }
        const long row = bar->rowOf(model);
        auto strip = bar->collectionView();
        // Otherwise the row is reloaded, so whichever cell shows the model now picks up the image.
        if (strip && row >= 0) strip->reloadItemsAtIndexPaths({{0, row}});
      });
    });
  }
  // The name is asked for once, on the main thread; after that the stored name is reused.
  if (!model->name && source)
    model->name = source->jr_filterBarNameForEffectType(model->effectType);
  // Selection is applied before the data, using the colours set just above.
  cell->setIsSelectedModel(model == selectModel_);
  cell->setCellData(model);
  return cell;
}

void JRFilterBar::didSelectRow(long row) {
  if (row < 0 || row >= static_cast<long>(list_.size())) return;
  auto model = list_[row];
  // Tapping the row already chosen does nothing, and the delegate is not told again.
  if (model == selectModel_) return;
  auto strip = collectionView();
  auto previous = selectModel_;
  selectModel_ = model;
  if (strip) {
    std::vector<ui::IndexPath> reload;
    // Both rows are reloaded so that the border moves from the old cell to the new one.
    if (previous) reload.push_back({0, rowOf(previous)});
    reload.push_back({0, row});
    strip->reloadItemsAtIndexPaths(reload);
    strip->scrollToItemAtIndexPath({0, row}, ui::kCollectionViewScrollPositionCenteredHorizontally,
                                   true);
  }
  if (auto d = delegate()) {
    // The image is nullptr if the thumbnail has not arrived yet.
    d->jr_filterBar_didSelectImage_effectType(*this, model->image, model->effectType);
  }
}
