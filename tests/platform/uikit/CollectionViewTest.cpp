/*
 * Exercises a collection view with a flow layout through a small fixture. Grid builds a window, a
 * root controller and a collection view of square cells. Source serves as both data source and
 * delegate and records the items it was asked for, selections, button taps and show/hide events.
 * ItemCell counts its constructions in a static counter, and Grid zeroes that counter, so a test
 * can tell new cells from reused ones. Tests drive touches through ui::Driver and compare frames,
 * offsets, logs and rendered pixels with values worked out from the 375-point width and the
 * 5-point gaps.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/graphics/ImageContext.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/CollectionViewFlowLayout.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace {

using ui::IndexPath;

// A cell that remembers which item it shows and carries a button in its top-right corner.
class ItemCell : public ui::CollectionViewCell {
 public:
  // Every construction bumps `made`, so a test can tell newly built cells from reused ones. The
  // button is created at the origin and reaches the corner only in layoutSubviews.
  ItemCell() {
    button = std::make_shared<ui::Button>(cg::Rect{{0, 0}, {20, 20}});
    contentView()->addSubview(button);
    ++made;
  }
  // The base call comes first so bounds() holds the cell's laid-out size. In the four-column
  // grid's 87.5-point cells the button lands at x = 67.5, a 20-point square against the right
  // edge.
  void layoutSubviews() override {
    ui::CollectionViewCell::layoutSubviews();
    button->setFrame({{bounds().width() - 20, 0}, {20, 20}});
  }
  std::shared_ptr<ui::Button> button;
  // Stays -1 until cellForItem fills it in and is overwritten on every reuse, so comparing it with
  // the view's index path shows whether a reused cell was set up for its new item.
  long item = -1;
  static inline int made = 0;
};

// `count` is handed back whenever the view asks for the item count, so a test changes it before
// telling the view about inserts or deletes; the other fields are what the tests read afterwards.
class Source : public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
 public:
  long count = 0;
  std::vector<long> asked;
  std::vector<IndexPath> selected;
  std::vector<std::string> log;
  int buttonTaps = 0;

  long collectionView_numberOfItemsInSection(ui::CollectionView&, long) override { return count; }
  std::shared_ptr<ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(
      ui::CollectionView& view, const IndexPath& path) override {
    // Recorded before dequeuing, so `asked` lists every item the view requested, in request order,
    // reloads included.
    asked.push_back(path.item);
    // The cast assumes ItemCell, which is the class every view here registers under "Item".
    auto cell = std::static_pointer_cast<ItemCell>(
        view.dequeueReusableCellWithReuseIdentifier("Item", path));
    cell->item = path.item;
    // A reused cell still carries the target added when it last served an item; clearing every
    // target first keeps one tap from raising buttonTaps more than once.
    cell->button->removeTargetsForControlEvents(ui::kControlEventAllEvents);
    cell->button->addTarget([this](ui::Control&) { ++buttonTaps; }, ui::kControlEventTouchUpInside);
    return cell;
  }
  void collectionView_didSelectItemAtIndexPath(ui::CollectionView&,
                                               const IndexPath& path) override {
    selected.push_back(path);
  }
  void collectionView_willDisplayCell_forItemAtIndexPath(ui::CollectionView&,
                                                         ui::CollectionViewCell&,
                                                         const IndexPath& path) override {
    // The scrolling test searches this log for "hide 0" to see that the first item left the
    // screen.
    log.push_back("show " + std::to_string(path.item));
  }
  void collectionView_didEndDisplayingCell_forItemAtIndexPath(ui::CollectionView&,
                                                              ui::CollectionViewCell&,
                                                              const IndexPath& path) override {
    log.push_back("hide " + std::to_string(path.item));
  }
};

// The photo grid's geometry: `columns` squares with 5-point gaps and content insets of 5.
struct Grid {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::CollectionViewFlowLayout> layout =
      std::make_shared<ui::CollectionViewFlowLayout>();
  std::shared_ptr<ui::CollectionView> view;
  std::shared_ptr<Source> source = std::make_shared<Source>();
  ui::Driver driver;
  double side = 0;

  // Zeroing ItemCell::made here makes the count a test reads start with this grid's own cells.
  Grid(long items, int columns, cg::Rect frame = {{0, 100}, {375, 400}}) {
    ItemCell::made = 0;
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // The item side is the frame width less columns + 1 gaps of 5 (two insets plus columns - 1
    // spacings). With 375 and 4 columns that is (375 - 25) / 4 = 87.5, so a row of four fills
    // exactly 365 points.
    side = (frame.width() - (columns + 1) * 5.0) / columns;
    layout->setItemSize({side, side});
    layout->setMinimumInteritemSpacing(5);
    layout->setMinimumLineSpacing(5);
    view = std::make_shared<ui::CollectionView>(frame, layout);
    // With Never, the view keeps the 5-point inset as set rather than adding anything for the
    // window's safe area, and the expected offsets and positions depend on that.
    view->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    view->setContentInset({5, 5, 5, 5});
    // Registration comes before the data source is set and layout runs, since cellForItem dequeues
    // by this identifier.
    view->registerClass<ItemCell>("Item");
    source->count = items;
    view->setDataSource(source);
    view->setDelegate(source);
    root->view()->addSubview(view);
    // Laying out here already asks for the visible items, so `asked` and ItemCell::made hold the
    // first screen's cells when the test body starts.
    view->layoutIfNeeded();
  }

  // Index paths are {section, item} with the single section 0; the tests assert the result before
  // using it.
  std::shared_ptr<ItemCell> cell(long item) const {
    return std::static_pointer_cast<ItemCell>(view->cellForItemAtIndexPath({0, item}));
  }
};

// Layout frames are in content coordinates, so the 5-point inset is not in them. Item 9 of a
// four-column grid is row 2, column 1, at x = 92.5 and y = 185, so the short last row keeps the
// same column positions.
TEST(CollectionViewTest, GridFramesCountTheContentInsetAndFillEachRow) {
  struct Case {
    const char* name;
    long items;
    int columns;
    long probe;
    cg::Rect frame;
  };
  // 375 wide, insets 5: four columns of 87.5, three of 118.333...
  const double four = (375 - 25) / 4.0;
  // three = 118.333..., so item 5 of seven in three columns is row 1, column 2.
  const double three = (375 - 20) / 3.0;
  const Case cases[] = {
      {"first item", 10, 4, 0, {{0, 0}, {four, four}}},
      {"end of the first row", 10, 4, 3, {{3 * (four + 5), 0}, {four, four}}},
      {"start of the second row", 10, 4, 4, {{0, four + 5}, {four, four}}},
      {"last, shorter row keeps the columns", 10, 4, 9, {{four + 5, 2 * (four + 5)}, {four, four}}},
      {"three columns", 7, 3, 5, {{2 * (three + 5), three + 5}, {three, three}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g(c.items, c.columns);
    auto attributes = g.view->layoutAttributesForItemAtIndexPath({0, c.probe});
    ASSERT_TRUE(attributes);
    EXPECT_NEAR(attributes->frame.minX(), c.frame.minX(), 1e-9);
    EXPECT_NEAR(attributes->frame.minY(), c.frame.minY(), 1e-9);
    EXPECT_NEAR(attributes->frame.width(), c.frame.width(), 1e-9);
  }
  // The content is 365 wide (375 less both insets) and three rows tall: 3 × 87.5 + 2 × 5 = 272.5.
  Grid g(10, 4);
  EXPECT_NEAR(g.view->contentSize().width, 365, 1e-9);
  EXPECT_NEAR(g.view->contentSize().height, 3 * four + 2 * 5, 1e-9);
  // At rest the inset shows: the first cell sits 5 points in from the collection's corner.
  EXPECT_EQ(g.view->contentOffset(), (cg::Point{-5, -5}));
  auto first = g.cell(0);
  ASSERT_TRUE(first);
  // The collection view sits at y = 100 in its superview, so the first cell's corner, 5 points
  // inside it, is at (5, 105).
  EXPECT_EQ(first->convertPointToView({0, 0}, g.view->superview().get()), (cg::Point{5, 105}));
  EXPECT_EQ(first->contentView()->frame(), first->bounds()) << "the content view fills the cell";
}

TEST(CollectionViewTest, AsksOnlyForVisibleItemsAndReusesCellsWhileScrolling) {
  Grid g(400, 4);
  // 400 points tall with rows every 92.5 points: rows 0 to 4 show (the fifth in part).
  std::set<long> asked(g.source->asked.begin(), g.source->asked.end());
  // Comparing the set's size with the raw list's catches any item asked for twice.
  EXPECT_EQ(asked.size(), g.source->asked.size()) << "each item asked once";
  EXPECT_EQ(*asked.rbegin(), 19);
  EXPECT_EQ(g.view->visibleCells().size(), 20u);
  const int madeAtStart = ItemCell::made;
  // Each step moves down exactly one row of 92.5 points while keeping x at -5. After 40 steps the
  // offset is 3700 and the top row is row 40, which starts with item 160.
  for (int step = 1; step <= 40; ++step) {
    g.view->setContentOffset({-5, step * 92.5});
    g.view->layoutIfNeeded();
  }
  // The allowance is one row of four beyond what the first screen made; every other cell on screen
  // must be one that scrolled away.
  EXPECT_LE(ItemCell::made, madeAtStart + 4) << "cells that left the screen serve new items";
  for (const auto& cell : g.view->visibleCells()) {
    auto item = std::static_pointer_cast<ItemCell>(cell);
    auto path = g.view->indexPathForCell(*cell);
    ASSERT_TRUE(path);
    EXPECT_EQ(item->item, path->item) << "a reused cell shows its new item";
    EXPECT_FALSE(cell->isHidden());
  }
  EXPECT_EQ(g.view->indexPathsForVisibleItems().front().item, 160);
  EXPECT_NE(std::find(g.source->log.begin(), g.source->log.end(), "hide 0"), g.source->log.end());
}

TEST(CollectionViewTest, ScrollToItemPlacesItAndClampsToTheContent) {
  struct Case {
    const char* name;
    long item;
    ui::CollectionViewScrollPosition position;
    double y;
  };
  // Here row = 92.5 and content = 2307.5, so the largest offset is 2307.5 + 5 - 400 = 1912.5. Item
  // 40 is row 10 at y = 925, which gives a top offset of 920; its centre, 968.75, less half the
  // 400-point height gives 768.75. Item 98's row top (2220) would pass 1912.5 and item 1's bottom
  // would go before the start, so both clamp.
  const double row = (375 - 25) / 4.0 + 5;
  const double content = 25 * row - 5;  // 100 items in 25 rows
  const Case cases[] = {
      {"bottom of the last item shows above the bottom inset", 99,
       ui::kCollectionViewScrollPositionBottom, content + 5 - 400},
      {"top of a middle row under the top inset", 40, ui::kCollectionViewScrollPositionTop,
       10 * row - 5},
      {"top of the first row is the start", 0, ui::kCollectionViewScrollPositionTop, -5},
      {"bottom of the first row clamps to the start", 1, ui::kCollectionViewScrollPositionBottom,
       -5},
      {"top of the last row clamps to the end", 98, ui::kCollectionViewScrollPositionTop,
       content + 5 - 400},
      {"centred", 40, ui::kCollectionViewScrollPositionCenteredVertically,
       10 * row + (row - 5) / 2 - 195 - 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g(100, 4);
    // Not animated, so the offset is final when read; the layout after it then makes the cell for
    // the item.
    g.view->scrollToItemAtIndexPath({0, c.item}, c.position, false);
    EXPECT_NEAR(g.view->contentOffset().y, c.y, 1e-9);
    g.view->layoutIfNeeded();
    EXPECT_TRUE(g.view->cellForItemAtIndexPath({0, c.item})) << "the item is on screen";
  }
}

TEST(CollectionViewTest, ADragPagesAHorizontalPagerOnePageAtATime) {
  // The preview pager: pages 20 points wider than the screen, the view starting at -10.
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
  layout->setItemSize({395, 812});
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  // The pager spans x = -10 to 385 on a 375-wide screen. With pages exactly its width and no
  // spacing, every page offset is a multiple of 395.
  auto pager = std::make_shared<ui::CollectionView>(cg::Rect{{-10, 0}, {395, 812}}, layout);
  pager->setPagingEnabled(true);
  // Reaching past the screen's sides, the pager would otherwise take them as unsafe insets.
  pager->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  auto source = std::make_shared<Source>();
  source->count = 5;
  pager->registerClass<ItemCell>("Item");
  pager->setDataSource(source);
  pager->setDelegate(source);
  root->view()->addSubview(pager);
  pager->layoutIfNeeded();
  // Five pages of 395 make 1975 points of content.
  EXPECT_EQ(pager->contentSize(), (cg::Size{5 * 395, 812}));
  auto second = pager->layoutAttributesForItemAtIndexPath({0, 1});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->frame, (cg::Rect{{395, 0}, {395, 812}}));

  ui::Driver driver;
  // A 200-point drag is more than half of 395, so the pager settles one page on. The 50-point drag
  // below over the same half second is too short to turn and returns to 395.
  driver.drag({{300, 400}, {100, 400}}, 0.5);
  driver.advance(1);
  EXPECT_EQ(pager->contentOffset(), (cg::Point{395, 0})) << "more than half a page turns it";
  driver.drag({{300, 400}, {250, 400}}, 0.5);
  driver.advance(1);
  EXPECT_EQ(pager->contentOffset(), (cg::Point{395, 0})) << "a short slow drag springs back";
  // Six more full drags would pass the end, but with five items the offset stops at the fifth
  // page, 4 × 395 = 1580.
  for (int i = 0; i < 6; ++i) {
    driver.drag({{350, 400}, {50, 400}}, 0.3);
    driver.advance(1);
  }
  EXPECT_EQ(pager->contentOffset(), (cg::Point{4 * 395, 0})) << "the last page stops it";
  // A page exactly fills the pager, so only one item is visible once it has settled.
  EXPECT_EQ(pager->indexPathsForVisibleItems().size(), 1u);
}

TEST(CollectionViewTest, ATapSelectsUnlessAControlInTheCellTookIt) {
  Grid g(8, 4);
  auto cell = g.cell(2);
  ASSERT_TRUE(cell);
  // The tap goes to the button's target and does not reach the collection view as a selection.
  ASSERT_TRUE(g.driver.tap(cell->button));
  EXPECT_EQ(g.source->buttonTaps, 1);
  EXPECT_TRUE(g.source->selected.empty()) << "the button kept its tap";
  cg::Point middle = ui::Driver::screenCenterOf(*cell);
  // The point is 20 left of and 20 below the cell's centre, away from the button in the top-right
  // 20-point corner, so the cell itself takes the tap.
  ASSERT_TRUE(g.driver.tapAt({middle.x - 20, middle.y + 20}));
  EXPECT_EQ(g.source->selected, (std::vector<IndexPath>{{0, 2}}));
  EXPECT_TRUE(cell->isSelected());
  EXPECT_EQ(g.view->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 2}}));
  // Selecting item 5 clears item 2, because the view allows one selection at a time here.
  ASSERT_TRUE(g.driver.tap(g.cell(5)));
  EXPECT_FALSE(cell->isSelected()) << "single selection moves";
  EXPECT_EQ(g.view->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 5}}));
}

// The picker grid's own collection view lets a drag that starts on a cell's button scroll.
class ScrollsOverControls : public ui::CollectionView {
 public:
  using ui::CollectionView::CollectionView;
  // Returning true lets the view's scrolling cancel a touch that a control in the content had
  // already received.
  bool touchesShouldCancelInContentView(ui::View*) override { return true; }
};

TEST(CollectionViewTest, ADragHeldOnAControlScrollsOnlyWhereTheViewAllowsIt) {
  for (bool overridden : {false, true}) {
    SCOPED_TRACE(overridden ? "overridden" : "default");
    Grid g(100, 4);
    // The replacement view copies the grid's item geometry and data source, takes the old view's
    // place in the superview and becomes g.view, so the rest of the loop runs unchanged on either
    // view.
    if (overridden) {
      auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
      layout->setItemSize({g.side, g.side});
      layout->setMinimumInteritemSpacing(5);
      layout->setMinimumLineSpacing(5);
      auto view = std::make_shared<ScrollsOverControls>(g.view->frame(), layout);
      view->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
      view->registerClass<ItemCell>("Item");
      view->setDataSource(g.source);
      g.view->superview()->addSubview(view);
      g.view->removeFromSuperview();
      g.view = view;
      view->layoutIfNeeded();
    }
    // Item 5 is in the second row; its button's centre is where every touch below starts.
    cg::Point start = ui::Driver::screenCenterOf(*g.cell(5)->button);
    double before = g.view->contentOffset().y;
    // The finger rests on the button longer than the content-touch delay, then drags.
    auto ids = g.driver.touchDown({start});
    g.driver.advance(0.3);
    // Twenty 10-point moves take the finger 200 points up over 0.2 s.
    for (int i = 1; i <= 20; ++i) {
      g.driver.advance(0.01);
      g.driver.touchMove({{ids.front(), {start.x, start.y - 10 * i}}});
    }
    g.driver.touchUp(ids);
    g.driver.advance(1);
    if (overridden) {
      EXPECT_GT(g.view->contentOffset().y, before + 100);
      EXPECT_EQ(g.source->buttonTaps, 0) << "the scroll cancelled the button's touch";
    } else {
      // Without the override, the button keeps the touch and the content stays put.
      EXPECT_EQ(g.view->contentOffset().y, before);
    }
    // A quick flick from the same button scrolls either way: the content never held it.
    double now = g.view->contentOffset().y;
    // This drags 150 points in 0.1 s, and the three seconds that follow let any deceleration
    // finish before the offset is read.
    g.driver.drag({start, {start.x, start.y - 150}}, 0.1);
    g.driver.advance(3);
    EXPECT_GT(g.view->contentOffset().y, now);
  }
}

TEST(CollectionViewTest, BatchUpdatesMoveCellsWithTheirItemsAndCheckTheCounts) {
  Grid g(8, 4);
  auto cell0 = g.cell(0);
  auto cell3 = g.cell(3);
  g.source->asked.clear();
  g.source->count = 9;
  g.view->insertItemsAtIndexPaths({{0, 0}});
  g.view->layoutIfNeeded();
  // Existing cells are kept and shifted: old item 0's cell now answers for item 1, and only the
  // new item 0 needs a cell.
  EXPECT_EQ(g.cell(1), cell0) << "the old first item moved down with its cell";
  EXPECT_EQ(g.cell(4), cell3);
  EXPECT_EQ(g.source->asked, (std::vector<long>{0})) << "only the new item was asked for";

  bool completed = false;
  g.source->asked.clear();
  // Inside the batch, deletes and reloads use the numbering from before the updates and inserts
  // use the numbering after. The result is 9 - 2 + 1 = 8 items. Reloaded old item 4 becomes item 2
  // once items 1 and 2 are gone, so the source is asked for 2 and for the inserted 7.
  g.view->performBatchUpdates(
      [&] {
        g.source->count = 8;
        g.view->deleteItemsAtIndexPaths({{0, 1}, {0, 2}});
        g.view->insertItemsAtIndexPaths({{0, 7}});
        g.view->reloadItemsAtIndexPaths({{0, 4}});
      },
      [&](bool finished) { completed = finished; });
  g.view->layoutIfNeeded();
  EXPECT_EQ(g.source->asked, (std::vector<long>{2, 7}));
  EXPECT_EQ(g.cell(2)->item, 2) << "the reloaded item was set up afresh";
  // The completion runs only once the driver pumps, and it is given true.
  g.driver.pump();
  EXPECT_TRUE(completed);

  // The source still says 8 while this delete would leave 7, so the view throws rather than apply
  // it.
  EXPECT_THROW(g.view->deleteItemsAtIndexPaths({{0, 0}}), std::logic_error)
      << "the data source still gives 8";
  // No class was registered under "Nothing", so dequeuing it throws.
  EXPECT_THROW(g.view->dequeueReusableCellWithReuseIdentifier("Nothing", {0, 0}),
               std::invalid_argument);
}

TEST(CollectionViewTest, ReloadDataAsksAgainAndAnotherLayoutTakesOver) {
  Grid g(8, 4);
  g.source->asked.clear();
  g.source->count = 2;
  // After reloadData the view asks for every item again from the new count of 2.
  g.view->reloadData();
  g.view->layoutIfNeeded();
  EXPECT_EQ(g.source->asked, (std::vector<long>{0, 1}));
  EXPECT_EQ(g.view->visibleCells().size(), 2u);

  auto wide = std::make_shared<ui::CollectionViewFlowLayout>();
  wide->setItemSize({365, 50});
  // Not animated, so the new layout takes over at once; the old layout loses its view and the new
  // one gains it.
  g.view->setCollectionViewLayout(wide, false);
  g.view->layoutIfNeeded();
  EXPECT_EQ(g.layout->collectionView(), nullptr);
  EXPECT_EQ(wide->collectionView(), g.view.get());
  // Item 1 sits at y = 60: item 0's 50-point height plus 10 points of line spacing, since this
  // layout's spacing is left unset. A 365-wide item fills the content width, so each row holds one
  // item.
  EXPECT_EQ(g.cell(1)->frame(), (cg::Rect{{0, 60}, {365, 50}}));
}

TEST(CollectionViewTest, AGridDrawsItsCellsInPlace) {
  // Three 118.33-point columns in a frame at (0, 0) of the rendered root view, so at scale 1
  // points map straight to pixels and the insets lie at the image's edges.
  Grid g(6, 3, {{0, 0}, {375, 300}});
  g.window->rootViewController()->view()->setBackgroundColor(ui::Color::whiteColor());
  for (long i = 0; i < 6; ++i) {
    // Even items are red and odd items blue, so a colour tells which item covers a point.
    g.cell(i)->contentView()->setBackgroundColor(i % 2 ? ui::Color::blueColor()
                                                       : ui::Color::redColor());
  }
  auto image = ui::Renderer::imageOfView(*g.window->rootViewController()->view(), 1);
  ASSERT_TRUE(image);
  auto pixel = [&](double x, double y) {
    return image->CGImage()->pixelAt(static_cast<int>(x), static_cast<int>(y));
  };
  // Item 0's centre is 5 + side / 2 ≈ 64.2, and x = 5 + side + 2.5 is the middle of the gap
  // between columns 0 and 1. Item 1's centre is at x = 10 + 1.5 side, and item 5's at (15 + 2.5
  // side, 10 + 1.5 side); both items are odd, so both are blue.
  const double side = (375 - 20) / 3.0;
  EXPECT_EQ(pixel(2, 2), (cg::Pixel{255, 255, 255, 255})) << "the inset shows the background";
  EXPECT_EQ(pixel(5 + side / 2, 5 + side / 2), (cg::Pixel{255, 0, 0, 255}));
  EXPECT_EQ(pixel(5 + side + 2.5, 20), (cg::Pixel{255, 255, 255, 255})) << "the gap";
  EXPECT_EQ(pixel(10 + side * 1.5, 5 + side / 2), (cg::Pixel{0, 0, 255, 255}));
  EXPECT_EQ(pixel(15 + side * 2.5, 10 + side * 1.5), (cg::Pixel{0, 0, 255, 255}));
}

}  // namespace
