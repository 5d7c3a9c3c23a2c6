/*
 * These tests cover a wrapper view around an inner collection view. Items arrive as sections, and
 * three blocks supply each cell's reuse identifier, fill the cell, and report a selection. The
 * stage logs every block call and installs a Listener delegate whose size and inset answers can be
 * switched on. This lets tests see when the wrapper asks the delegate and when it falls back to
 * its own item size and spacing. Items are Numbers; valueOf maps anything else to -1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/toolkit/MZEditCollectionView.h"
#include "platform/objc/Number.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/support/WindowStage.h"

namespace {

class NumberCell : public ui::CollectionViewCell {
 public:
  // The value stays -1 until the configure block fills the cell.
  long value = -1;
};

long valueOf(const objc::Id& item) {
  auto number = std::dynamic_pointer_cast<objc::Number>(item);
  return number ? number->longLongValue() : -1;
}

class Listener : public MZEditCollectionViewDelegate {
 public:
  std::vector<std::string> heard;
  bool answersSizes = false;
  bool answersInsets = false;
  cg::Point offsetSeen;

  void scrollViewDidScroll(ui::ScrollView& scrollView) override {
    heard.push_back("scroll");
    offsetSeen = scrollView.contentOffset();
  }
  std::optional<cg::Size> collectionView_layout_sizeForItemAtIndexPath(
      ui::CollectionView&, ui::CollectionViewLayout&, const ui::IndexPath& path) override {
    // Returning nullopt means the delegate does not answer. Widths grow with the item index, so
    // item 2 is 22 by 30.
    if (!answersSizes) return std::nullopt;
    return cg::Size{20.0 + path.item, 30};
  }
  std::optional<ui::EdgeInsets> collectionView_layout_insetForSectionAtIndex(
      ui::CollectionView&, ui::CollectionViewLayout&, long) override {
    if (!answersInsets) return std::nullopt;
    return ui::EdgeInsets{7, 9, 7, 9};
  }
};

struct EditCollectionStage : omvi::testing::WindowStage {
  std::shared_ptr<MZEditCollectionView> view =
      std::make_shared<MZEditCollectionView>(cg::Rect::make(0, 100, 375, 200));
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
  std::vector<std::string> log;

  EditCollectionStage() {
    view->setItemSize({50, 50});
    view->setMinimumLineSpacing(5);
    view->setMinimumInteritemSpacing(5);
    view->registerClass<NumberCell>("Number");
    view->setDelegate(listener);
    view->callbackCellIdentifier_configureCell_didSelectItemAtIndexPath(
        [this](const ui::IndexPath& path) {
          // The identifier block returns the same name given to registerClass, so each cell
          // dequeues as a NumberCell.
          log.push_back("id " + std::to_string(path.item));
          return std::string("Number");
        },
        [this](const ui::IndexPath& path, const objc::Id& item, ui::CollectionViewCell& cell) {
          static_cast<NumberCell&>(cell).value = valueOf(item);
          log.push_back("fill " + std::to_string(path.section) + "." + std::to_string(path.item));
        },
        [this](const ui::IndexPath& path, const objc::Id& item) {
          log.push_back("pick " + std::to_string(path.item) + "=" + std::to_string(valueOf(item)));
        });
    add(view);
  }

  static std::vector<objc::Id> numbers(int from, int count) {
    std::vector<objc::Id> items;
    for (int i = 0; i < count; ++i) items.push_back(std::make_shared<objc::Number>(from + i));
    return items;
  }
  cg::Rect frameOf(long section, long item) {
    // Layout is forced first, so the frame reflects the current data and delegate answers.
    view->layoutIfNeeded();
    return view->collectionView()->layoutAttributesForItemAtIndexPath({section, item})->frame;
  }
};

TEST(MZEditCollectionViewTest, SectionsAndBlocksDriveTheInnerCollectionView) {
  EditCollectionStage stage;
  stage.view->layoutIfNeeded();
  EXPECT_EQ(stage.view->collectionView()->numberOfSections(), 0);
  EXPECT_TRUE(stage.view->visibleCells().empty());
  EXPECT_EQ(stage.view->collectionView()->frame(), stage.view->bounds());

  stage.view->setDataSources(
      {EditCollectionStage::numbers(10, 3), EditCollectionStage::numbers(20, 2)});
  stage.view->reloadData();
  stage.view->layoutIfNeeded();
  EXPECT_EQ(stage.view->collectionView()->numberOfSections(), 2);
  EXPECT_EQ(stage.view->collectionView()->numberOfItemsInSection(1), 2);
  auto cell = std::dynamic_pointer_cast<NumberCell>(stage.view->cellForItemAtIndexPath({1, 1}));
  ASSERT_TRUE(cell);
  // Section 1 holds the numbers 20 and 21, so item 1 is filled with 21.
  EXPECT_EQ(cell->value, 21);
  EXPECT_NE(std::find(stage.log.begin(), stage.log.end(), "fill 1.1"), stage.log.end());

  // A tap reaches the did-select block only, with the item.
  stage.log.clear();
  ASSERT_TRUE(stage.driver.tap(stage.view->cellForItemAtIndexPath({0, 2})));
  EXPECT_EQ(stage.log, std::vector<std::string>{"pick 2=12"});
}

TEST(MZEditCollectionViewTest, LayoutQuestionsGoToTheDelegateWhenItAnswersThem) {
  EditCollectionStage stage;
  stage.view->setDataSources({EditCollectionStage::numbers(0, 3)});
  stage.view->reloadData();
  // A 50-wide item plus 5 of spacing puts the second item at x = 55.
  EXPECT_EQ(stage.frameOf(0, 1), cg::Rect::make(55, 0, 50, 50)) << "without answers: the layout's";

  stage.listener->answersSizes = true;
  stage.listener->answersInsets = true;
  // The layout is invalidated so the newly switched-on answers are asked for again.
  stage.view->invalidateLayout();
  EXPECT_EQ(stage.frameOf(0, 0).size, (cg::Size{20, 30}));
  EXPECT_EQ(stage.frameOf(0, 2).size, (cg::Size{22, 30}));
  // The first item starts at the insets' left of 9 and top of 7.
  EXPECT_EQ(stage.frameOf(0, 0).origin, (cg::Point{9, 7}));

  // A layout of another kind: the layout properties read zero and ignore writes.
  class Fixed : public ui::CollectionViewLayout {
   public:
    cg::Size collectionViewContentSize() const override { return {}; }
    std::vector<ui::CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const cg::Rect&) const override {
      return {};
    }
    std::optional<ui::CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const ui::IndexPath&) const override {
      return std::nullopt;
    }
  };
  auto fixed = std::make_shared<Fixed>();
  // With a layout of another kind, the wrapper's layout accessor reports nothing and itemSize
  // reads zero even after a write. The inner view still holds the custom layout.
  stage.view->setCollectionViewLayout(fixed);
  stage.view->setItemSize({40, 40});
  EXPECT_FALSE(stage.view->collectionViewLayout());
  EXPECT_EQ(stage.view->itemSize(), (cg::Size{0, 0}));
  EXPECT_EQ(stage.view->collectionView()->collectionViewLayout(), fixed);
}

TEST(MZEditCollectionViewTest, ScrollingReachesTheDelegateWithTheInnerView) {
  EditCollectionStage stage;
  stage.view->setDataSources({EditCollectionStage::numbers(0, 40)});
  stage.view->reloadData();
  stage.view->layoutIfNeeded();
  // Setting the offset reaches the delegate exactly once, and the delegate sees the inner view at
  // the new offset.
  stage.view->setContentOffset({0, 120});
  EXPECT_EQ(stage.listener->heard, std::vector<std::string>{"scroll"});
  EXPECT_EQ(stage.listener->offsetSeen, (cg::Point{0, 120}));
  EXPECT_EQ(stage.view->contentOffset(), (cg::Point{0, 120}));
  stage.view->setPagingEnabled(true);
  EXPECT_TRUE(stage.view->collectionView()->isPagingEnabled());
  stage.view->setBounces(false);
  EXPECT_FALSE(stage.view->bounces());
}

}  // namespace
