/*
 * Shows sticker groups as a horizontal title bar above a paged collection view, one page per
 * title. Answers is the data source and delegate of both views and tells them apart by identity.
 * setTitles_contents and setCacheData fill titles_ and contents_, select the first title and call
 * buildSubviews, which creates the views once and only reloads them afterwards. A tap on a title
 * scrolls the pages. Scrolling the pages, unless stopAnimation_ is set, animates the current and
 * neighbouring title cells by the scroll fraction and moves selected_. The appearance accessors
 * read and write JRConfigTool::shareInstance() rather than this view.
 */
#include "editor/toolkit/JRStickerDisplayView.h"

#include <cmath>

#include "editor/toolkit/JRCollectionViewCell.h"
#include "editor/toolkit/JRCollectionViewDelegate.h"
#include "editor/toolkit/JRConfigTool.h"
#include "editor/toolkit/JRTitleCollectionViewCell.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/CollectionViewDataSource.h"
#include "platform/uikit/CollectionViewDelegate.h"
#include "platform/uikit/CollectionViewFlowLayout.h"

// Data source and delegate of both collection views, and the pages' delegate.
class JRStickerDisplayView::Answers final : public ui::CollectionViewDataSource,
                                            public ui::CollectionViewDelegate,
                                            public JRCollectionViewDelegate {
 public:
  explicit Answers(JRStickerDisplayView& view) : view_(view) {}

  // Compares addresses, so any collection view other than the title bar is treated as the pages.
  bool isTitleBar(const ui::CollectionView& collectionView) const {
    return view_.titleCollectionView().get() == &collectionView;
  }

  long collectionView_numberOfItemsInSection(ui::CollectionView&, long) override {
    // Both views count items by titles_, which gives one page per title.
    return static_cast<long>(view_.titles_.size());
  }
  std::shared_ptr<ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(
      ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override {
    const long row = indexPath.item;
    if (isTitleBar(collectionView)) {
      auto cell = std::static_pointer_cast<JRTitleCollectionViewCell>(
          collectionView.dequeueReusableCellWithReuseIdentifier(
              JRTitleCollectionViewCell::identifier(), indexPath));
      auto model = view_.titles_[row];
      cell->setCellData(model);
      cell->setBackgroundColor(ui::Color::clearColor());
      // Each reused cell first gets progress 1 with select false, and only the selected title then
      // gets it with select true, so no old highlight carries over.
      cell->showAnimationOfProgress_select(1, false);
      if (model == view_.selected_) cell->showAnimationOfProgress_select(1, true);
      return cell;
    }
    auto cell = std::static_pointer_cast<JRCollectionViewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(JRCollectionViewCell::identifier(),
                                                              indexPath));
    // Cells get the weak self of Answers, not a strong reference.
    cell->setDelegate(self_);
    cell->setBackgroundColor(ui::Color::clearColor());
    // When there are more titles than content groups, the extra pages get no entries.
    if (row < static_cast<long>(view_.contents_.size())) {
      cell->setEntries(view_.contents_[row]);
    } else {
      cell->setEntries(std::nullopt);
    }
    return cell;
  }
  std::optional<cg::Size> collectionView_layout_sizeForItemAtIndexPath(
      ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
      const ui::IndexPath& indexPath) override {
    if (isTitleBar(collectionView)) {
      // A title cell is the title's size plus 20 in width.
      cg::Size size = view_.titles_[indexPath.item]->size();
      size.width += 20;
      return size;
    }
    // Pages take the flow layout's item size, which layoutSubviews sets to the pages' frame.
    if (auto* flow = dynamic_cast<ui::CollectionViewFlowLayout*>(&layout)) return flow->itemSize();
    return std::nullopt;
  }
  void collectionView_didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                               const ui::IndexPath& indexPath) override {
    // Only title taps act; taps on the pages are handled by their cells.
    if (isTitleBar(collectionView)) view_.selectTitleAtIndex(indexPath.item);
  }

  void scrollViewDidScroll(ui::ScrollView& scrollView) override {
    // The title bar's own scrolling also lands here and is ignored.
    if (&scrollView == view_.collectionView().get()) view_.pagesDidScroll();
  }
  // Any drag or end of scrolling re-enables title tracking; layoutSubviews and selectTitleAtIndex
  // set the flag so that their own offset jumps do not animate titles.
  void scrollViewWillBeginDragging(ui::ScrollView&) override { view_.stopAnimation_ = false; }
  void scrollViewDidEndDragging(ui::ScrollView&, bool) override { view_.stopAnimation_ = false; }
  void scrollViewDidEndDecelerating(ui::ScrollView&) override { view_.stopAnimation_ = false; }
  void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override {
    view_.stopAnimation_ = false;
  }

  void didSelectData_thumbnailImage_index(std::shared_ptr<const ns::Data> data,
                                          std::shared_ptr<ui::Image> image, long index) override {
    view_.didSelectData_thumbnailImage_index(std::move(data), std::move(image), index);
  }

  std::weak_ptr<JRCollectionViewDelegate> self_;

 private:
  JRStickerDisplayView& view_;
};

JRStickerDisplayView::JRStickerDisplayView(const cg::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::blackColor());
  answers_ = std::make_shared<Answers>(*this);
  // A weak self, so cells can point back at Answers without extending its life.
  answers_->self_ = answers_;
}

JRStickerDisplayView::~JRStickerDisplayView() {
  if (auto pages = collectionView()) pages->removeFromSuperview();
  if (auto bar = titleCollectionView()) bar->removeFromSuperview();
}

ui::Color JRStickerDisplayView::selectTitleColor() const {
  return JRConfigTool::shareInstance()->selectTitleColor();
}
void JRStickerDisplayView::setSelectTitleColor(std::optional<ui::Color> color) {
  JRConfigTool::shareInstance()->setSelectTitleColor(color);
}
ui::Color JRStickerDisplayView::normalTitleColor() const {
  return JRConfigTool::shareInstance()->normalTitleColor();
}
void JRStickerDisplayView::setNormalTitleColor(std::optional<ui::Color> color) {
  JRConfigTool::shareInstance()->setNormalTitleColor(color);
}
cg::Size JRStickerDisplayView::itemSize() const {
  return JRConfigTool::shareInstance()->itemSize();
}
void JRStickerDisplayView::setItemSize(const cg::Size& size) {
  JRConfigTool::shareInstance()->setItemSize(size);
}
double JRStickerDisplayView::itemMargin() const {
  return JRConfigTool::shareInstance()->itemMargin();
}
void JRStickerDisplayView::setItemMargin(double margin) {
  JRConfigTool::shareInstance()->setItemMargin(margin);
}
std::shared_ptr<ui::Image> JRStickerDisplayView::normalImage() const {
  return JRConfigTool::shareInstance()->normalImage();
}
void JRStickerDisplayView::setNormalImage(std::shared_ptr<ui::Image> image) {
  JRConfigTool::shareInstance()->setNormalImage(std::move(image));
}
std::shared_ptr<ui::Image> JRStickerDisplayView::failureImage() const {
  return JRConfigTool::shareInstance()->failureImage();
}
void JRStickerDisplayView::setFailureImage(std::shared_ptr<ui::Image> image) {
  JRConfigTool::shareInstance()->setFailureImage(std::move(image));
}

void JRStickerDisplayView::setTitles_contents(
    const std::vector<std::string>& titles,
    const std::vector<std::vector<omvi::editor::StickerSource>>& contents) {
  // Titles and content groups are built independently, so their counts may differ.
  titles_.clear();
  contents_.clear();
  for (const auto& title : titles) {
    titles_.push_back(std::make_shared<JRCollectionViewTitleModel>(title));
  }
  for (const auto& group : contents) {
    std::vector<std::shared_ptr<JRStickerContent>> entries;
    for (const auto& source : group) {
      entries.push_back(JRStickerContent::stickerContentWithContent(source));
    }
    contents_.push_back(std::move(entries));
  }
  selected_ = titles_.empty() ? nullptr : titles_.front();
  // With no titles, nothing is built or reloaded.
  if (!titles_.empty()) buildSubviews();
}

void JRStickerDisplayView::setCacheData(const std::any& data) {
  // Only a CacheData value is accepted; anything else leaves the view unchanged.
  const auto* cache = std::any_cast<CacheData>(&data);
  if (!cache) return;
  titles_.clear();
  contents_.clear();
  for (const auto& title : cache->titles) {
    titles_.push_back(std::make_shared<JRCollectionViewTitleModel>(title));
  }
  for (const auto& group : cache->contents) {
    std::vector<std::shared_ptr<JRStickerContent>> entries;
    for (const auto& saved : group) entries.push_back(std::make_shared<JRStickerContent>(saved));
    contents_.push_back(std::move(entries));
  }
  selected_ = titles_.empty() ? nullptr : titles_.front();
  if (!titles_.empty()) buildSubviews();
}

JRStickerDisplayView::CacheData JRStickerDisplayView::cacheData() {
  CacheData cache;
  for (const auto& title : titles_) cache.titles.push_back(title->dictionary());
  for (const auto& group : contents_) {
    std::vector<JRStickerContent::Dictionary> saved;
    // dictionary() resets downloading entries to not loaded, which is why this is not const.
    for (const auto& entry : group) saved.push_back(entry->dictionary());
    cache.contents.push_back(std::move(saved));
  }
  return cache;
}

void JRStickerDisplayView::buildSubviews() {
  // Once the pages exist, later calls only reload both views.
  if (!pages_.expired()) {
    collectionView()->reloadData();
    titleCollectionView()->reloadData();
    return;
  }
  auto titleLayout = std::make_shared<ui::CollectionViewFlowLayout>();
  titleLayout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
  titleLayout->setMinimumInteritemSpacing(15);
  titleLayout->setSectionInset({15, 15, 15, 15});
  auto titleBar = std::make_shared<ui::CollectionView>(
      cg::Rect::make(0, 0, bounds().width(), titles_.front()->size().height + 30), titleLayout);
  titleBar->setBackgroundColor(ui::Color::clearColor());
  titleBar->setShowsHorizontalScrollIndicator(false);
  titleBar->setShowsVerticalScrollIndicator(false);
  titleBar->setDataSource(answers_);
  titleBar->setDelegate(answers_);
  titleBar->registerClass<JRTitleCollectionViewCell>(JRTitleCollectionViewCell::identifier());
  addSubview(titleBar);
  titleBar_ = titleBar;

  // Placed at the top for now; layoutSubviews moves it under the title bar.
  auto line = std::make_shared<ui::View>(cg::Rect::make(0, 0, titleBar->frame().width(), 0.3));
  line->setBackgroundColor(ui::Color::colorWithWhite(1, 0.8));
  addSubview(line);
  line_ = line;

  auto pageLayout = std::make_shared<ui::CollectionViewFlowLayout>();
  pageLayout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
  pageLayout->setMinimumLineSpacing(0);
  pageLayout->setMinimumInteritemSpacing(0);
  // The pages start at the full bounds; layoutSubviews moves them below the line.
  auto pages = std::make_shared<ui::CollectionView>(bounds(), pageLayout);
  pages->setPagingEnabled(true);
  pages->setShowsHorizontalScrollIndicator(false);
  pages->setShowsVerticalScrollIndicator(false);
  pages->setBackgroundColor(ui::Color::clearColor());
  pages->setPrefetchingEnabled(false);
  pages->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  pages->setDataSource(answers_);
  pages->setDelegate(answers_);
  pages->registerClass<JRCollectionViewCell>(JRCollectionViewCell::identifier());
  addSubview(pages);
  pages_ = pages;
  setNeedsLayout();
}

// Matches by pointer identity; returns −1 when no title is selected.
long JRStickerDisplayView::selectedIndex() const {
  for (std::size_t i = 0; i < titles_.size(); ++i) {
    if (titles_[i] == selected_) return static_cast<long>(i);
  }
  return -1;
}

void JRStickerDisplayView::layoutSubviews() {
  ui::View::layoutSubviews();
  // Set so that the offset change at the end does not animate titles; only the next drag or end of
  // scrolling clears it.
  stopAnimation_ = true;
  auto titleBar = titleCollectionView();
  auto line = lineView();
  auto pages = collectionView();
  if (!titleBar || !line || !pages) return;
  cg::Rect barFrame = titleBar->frame();
  barFrame.size.width = bounds().width();
  titleBar->setFrame(barFrame);
  titleBar->collectionViewLayout()->invalidateLayout();
  line->setFrame(cg::Rect::make(0, barFrame.maxY(), barFrame.width(), line->frame().height()));
  double top = pages->frame().minY();
  // Only the first layout puts the pages under the line; later passes keep their current top and
  // refit the height.
  if (!pagesPlaced_) {
    top = line->frame().maxY();
    pagesPlaced_ = true;
  }
  pages->setFrame(cg::Rect::make(0, top, bounds().width(), bounds().height() - top));
  if (auto* flow =
          dynamic_cast<ui::CollectionViewFlowLayout*>(pages->collectionViewLayout().get())) {
    // Each page fills the pages view exactly, which paging relies on.
    flow->setItemSize(pages->frame().size);
  }
  pages->layoutIfNeeded();
  const long selected = selectedIndex();
  if (selected >= 0) {
    // Keeps the selected page in view after a resize: 375 wide with title 2 selected gives offset
    // 750.
    pages->setContentOffset({pages->frame().width() * static_cast<double>(selected), 0}, false);
  }
}

void JRStickerDisplayView::selectTitleAtIndex(long index) {
  if (index < 0 || index >= static_cast<long>(titles_.size())) return;
  auto pages = collectionView();
  auto titleBar = titleCollectionView();
  // Only the old and new title cells reload; choosing the current title again just scrolls.
  if (titles_[index] != selected_) {
    stopAnimation_ = true;
    const long old = selectedIndex();
    selected_ = titles_[index];
    if (titleBar) {
      std::vector<ui::IndexPath> reload{{0, index}};
      if (old >= 0) reload.push_back({0, old});
      titleBar->reloadItemsAtIndexPaths(reload);
    }
  }
  if (pages)
    pages->setContentOffset({pages->frame().width() * static_cast<double>(index), 0}, false);
}

void JRStickerDisplayView::pagesDidScroll() {
  if (stopAnimation_) return;
  auto pages = collectionView();
  auto titleBar = titleCollectionView();
  if (!pages || !titleBar) return;
  const double width = pages->frame().width();
  // Offset 560 over width 375 gives position 1.493; with title 1 selected, p is 0.493 and the
  // neighbour is 2. A negative p picks the left neighbour.
  const double position = pages->contentOffset().x / width;
  const long i = selectedIndex();
  const double p = position - static_cast<double>(i);
  const long neighbour = p < 0 ? i - 1 : i + 1;
  if (neighbour >= 0 && neighbour < static_cast<long>(titles_.size())) {
    titleBar->layoutIfNeeded();
    if (auto cell = std::dynamic_pointer_cast<JRTitleCollectionViewCell>(
            titleBar->cellForItemAtIndexPath({0, i}))) {
      // The current cell gets p with select false and the neighbour gets p with select true.
      cell->showAnimationOfProgress_select(p, false);
    }
    if (auto cell = std::dynamic_pointer_cast<JRTitleCollectionViewCell>(
            titleBar->cellForItemAtIndexPath({0, neighbour}))) {
      cell->showAnimationOfProgress_select(p, true);
    }
  }
  // A zero width gives NaN and falls back to page 0. Truncation means position 1.99 still selects
  // title 1.
  long now = std::isnan(position) ? 0 : static_cast<long>(position);
  // Clamps to the titles; with none, the clamp gives 0 and the empty check below yields null.
  now = std::max(0L, std::min(now, static_cast<long>(titles_.size()) - 1));
  selected_ = titles_.empty() ? nullptr : titles_[now];
  if (i >= 0) {
    // Scrolls the title bar to the title selected before this scroll step, not to the new one.
    if (auto attributes = titleBar->layoutAttributesForItemAtIndexPath({0, i})) {
      titleBar->scrollRectToVisible(attributes->frame, false);
    }
  }
}

void JRStickerDisplayView::didSelectData_thumbnailImage_index(std::shared_ptr<const ns::Data> data,
                                                              std::shared_ptr<ui::Image> image,
                                                              long) {
  // The index is dropped; only the data and image reach the block.
  if (didSelectBlock_) didSelectBlock_(std::move(data), std::move(image));
}
