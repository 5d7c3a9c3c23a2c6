/*
 * Exercises the drop-down menu at three levels. SPDropItem rows size themselves around a wrapped
 * title and an optional icon. The class-level SPDropMenu keeps one current menu, shown under an
 * anchor view or from a point. An SPDropMainMenu instance has its own row limit and direction.
 * DropMenuStage supplies the window, records which row handlers ran and tears the current menu
 * down, so class-level state does not carry from one test into the next. Layout is read only after
 * the driver has advanced 0.3 seconds past a show or a tap.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/photo/SPDropItem.h"
#include "editor/photo/SPDropMainMenu.h"
#include "editor/photo/SPDropMenu.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Framesetter.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/editor/toolkit/LayerPixel.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/WindowStage.h"

namespace {

using Items = std::vector<std::shared_ptr<SPDropItemProtocol>>;

struct DropMenuStage : omvi::testing::WindowStage {
  // Titles of rows whose tap handler ran, in the order they fired.
  std::vector<std::string> taps;

  // The current menu is class-level state; it is dismissed without animation and the driver is
  // advanced so the next test starts with no menu shown.
  ~DropMenuStage() {
    SPDropMenu::dismissWithAnimated(false);
    driver.advance(1);
  }
  // Builds a row; with handler false no tap handler is set, which the tests use to see that a row
  // without one still selects and closes. The handler captures this, so the stage must outlive any
  // tap on the row.
  std::shared_ptr<SPDropItem> item(const std::string& title, bool selected = false,
                                   bool handler = true) {
    auto item = std::make_shared<SPDropItem>();
    item->title = title;
    item->setSelected(selected);
    if (handler) item->setTapHandler([this, title](SPDropItemProtocol&) { taps.push_back(title); });
    return item;
  }
  std::shared_ptr<ui::View> anchor(const cg::Rect& frame) {
    auto view = std::make_shared<ui::View>(frame);
    add(view);
    return view;
  }
};

// Measures a title with the 17-point system font at the given width and unbounded height, the
// figure the row heights are compared against.
double textHeight(const std::string& title, double width) {
  ui::TextAttributes attributes;
  attributes.font = ui::Font::systemFontOfSize(17);
  return ct::Framesetter(ns::AttributedString(title, attributes))
      .suggestFrameSizeWithConstraints({width, 0})
      .height;
}

TEST(SPDropItemTest, RowsMeasureTheirTitleBesideAnOptionalIcon) {
  auto plain = std::make_shared<SPDropItem>();
  plain->title = "Rotate left and then crop";
  auto row = plain->displayView();
  EXPECT_EQ(row, plain->displayView()) << "built once";
  // 84 is the row width of 100 less the 8-point inset on each side (100 - 8 - 8); the row is this
  // text height plus 17.
  const double th = textHeight(*plain->title, 84);
  EXPECT_GT(th, 25) << "wraps within 84 points";
  EXPECT_DOUBLE_EQ(row->frame().height(), th + 17);
  EXPECT_DOUBLE_EQ(row->frame().width(), 100);
  EXPECT_LE(plain->textLabel()->frame().width(), 84);
  EXPECT_DOUBLE_EQ(plain->textLabel()->frame().minX(), 8);

  auto iconic = std::make_shared<SPDropItem>();
  iconic->title = "A";
  // The 20 by 40 icons are taller than one line of "A", so the row is 40 + 8 + 8 = 56 and the
  // label starts at 8 + 20 + 8 = 36.
  auto off = ui::Image::imageWithCGImage(graphics_test::solidImage(20, 40, 0xFFFF0000u));
  auto on = ui::Image::imageWithCGImage(graphics_test::solidImage(20, 40, 0xFF00FF00u));
  iconic->setImage(off, false);
  iconic->setImage(on, true);
  iconic->setTitleColor(ui::Color::whiteColor(), false);
  iconic->setTitleColor(ui::Color::colorWithRed(1, 0, 0, 1), true);
  auto iconRow = iconic->displayView();
  EXPECT_DOUBLE_EQ(iconRow->frame().height(), 40 + 16) << "the icon is taller than the text";
  EXPECT_EQ(iconic->imageView()->frame(), cg::Rect::make(8, 8, 20, 40));
  EXPECT_DOUBLE_EQ(iconic->textLabel()->frame().minX(), 36);
  // Selecting swaps in the selected-state image and title colour given above.
  iconic->setSelected(true);
  EXPECT_EQ(iconic->imageView()->image(), on);
  EXPECT_TRUE(iconic->textLabel()->textColor() == ui::Color::colorWithRed(1, 0, 0, 1));
  // Setting nullptr for the selected state removes that state's image.
  iconic->setImage(nullptr, true);
  EXPECT_EQ(iconic->imageForState(true), nullptr);
}

TEST(SPDropMenuTest, ShowsUnderItsAnchorAndARowTapAnswersAndCloses) {
  DropMenuStage s;
  auto anchor = s.anchor(cg::Rect::make(100, 200, 80, 40));
  // "Turn" and "Draw" both arrive selected; showing keeps only the first of them selected.
  Items items{s.item("Crop"), s.item("Turn", true), s.item("Draw", true)};
  SPDropMenu::showInView(anchor, items);
  auto menu = SPDropMenu::currentMenu();
  ASSERT_TRUE(menu);
  EXPECT_TRUE(SPDropMenu::isOnShow());
  EXPECT_TRUE(items[1]->isSelected());
  EXPECT_FALSE(items[2]->isSelected()) << "only the first selected item stays selected";
  s.driver.advance(0.3);
  const cg::Rect f = menu->frame();
  // The anchor spans y 200 to 240 and x 100 to 180, so the menu's top is 240 and its centre is
  // 140.
  EXPECT_DOUBLE_EQ(f.minY(), 240) << "under the anchor";
  EXPECT_DOUBLE_EQ(f.midX(), 140);
  double rows = 0;
  // Each row adds 3 points of spacing; the frame is 20 taller than the rows, the container 10
  // taller, and the list starts 10 down, where the arrow sits at half the 100-point width.
  for (const auto& item : items) rows += item->displayView()->frame().height() + 3;
  EXPECT_DOUBLE_EQ(f.height(), rows + 20) << "every row (a class-level menu shows all)";
  EXPECT_EQ(menu->arrowPoint(), (cg::Point{50, 0}));
  EXPECT_EQ(menu->containView()->frame(), cg::Rect::make(0, 0, 100, rows + 10));
  EXPECT_EQ(menu->collectionView()->frame(), cg::Rect::make(0, 10, 100, rows));
  // The bubble's arrow is drawn; beside it the mask leaves the corner clear.
  EXPECT_NE(toolkit_test::pixelAt(*menu->containView()->layer(), 50, 3), 0u);
  // Alpha-free pixel beside the arrow shows the mask clears the corner there.
  EXPECT_EQ(toolkit_test::pixelAt(*menu->containView()->layer(), 20, 3), 0u);

  // A tap in the list's empty area does not close the menu; a row does, after its handler.
  cg::Point firstRow = items[0]->displayView()->convertPointToView({50, 10}, nullptr);
  s.driver.tapAt(firstRow);
  EXPECT_EQ(s.taps, std::vector<std::string>{"Crop"});
  EXPECT_TRUE(items[0]->isSelected());
  EXPECT_FALSE(items[1]->isSelected());
  s.driver.advance(0.3);
  EXPECT_EQ(menu->superview(), nullptr);
  EXPECT_EQ(menu->bigView(), nullptr);
  // isOnShow stays true until dismiss() clears the current menu.
  EXPECT_TRUE(SPDropMenu::isOnShow()) << "a menu that closed itself stays the current one";
}

TEST(SPDropMenuTest, EdgesDirectionsAndTheBackgroundTap) {
  DropMenuStage s;
  // Near the left edge: kept a margin in, the arrow two margins from the menu's edge.
  SPDropMenu::showFromPoint({5, 300}, Items{s.item("One"), s.item("Two")});
  auto first = SPDropMenu::currentMenu();
  s.driver.advance(0.3);
  // A point at x 5 would push the menu off the left edge, so its left side is held at 10.
  EXPECT_DOUBLE_EQ(first->frame().minX(), 10);
  EXPECT_DOUBLE_EQ(first->arrowPoint().x, 20);
  // A menu shown from a point reports that it was not shown in a view.
  EXPECT_FALSE(first->isShowInView());

  // A second menu removes the first at once; direction 0 opens above.
  SPDropMenu::setDirection(0);
  auto anchor = s.anchor(cg::Rect::make(150, 400, 60, 30));
  SPDropMenu::showInView(anchor, Items{s.item("Up")});
  EXPECT_EQ(first->superview(), nullptr);
  auto above = SPDropMenu::currentMenu();
  s.driver.advance(0.3);
  // Opening above puts the menu's bottom on the anchor's top (400); the container moves 10 down
  // and the list sits at its top.
  EXPECT_DOUBLE_EQ(above->frame().maxY(), 400);
  EXPECT_EQ(above->containView()->frame().minY(), 10);
  EXPECT_EQ(above->collectionView()->frame().minY(), 0);

  // Direction 1 is laid out as 0, so it is seen; a tap outside the list closes it.
  SPDropMenu::setDirection(1);
  // The class-level colour set before showing lands on the container's background.
  SPDropMenu::setBackgroundColor(ui::Color::colorWithRed(0, 0, 1, 1));
  SPDropMenu::showInView(anchor, Items{s.item("Side", false, false)});
  auto side = SPDropMenu::currentMenu();
  s.driver.advance(0.3);
  EXPECT_FALSE(side->containView()->frame().isEmpty());
  EXPECT_TRUE(*side->containView()->backgroundColor() == ui::Color::colorWithRed(0, 0, 1, 1));
  // (20, 700) lies outside the list, so this tap closes the menu.
  s.driver.tapAt({20, 700});
  s.driver.advance(0.3);
  EXPECT_EQ(side->superview(), nullptr);

  // A row without a handler is selected and closes the menu.
  SPDropMenu::setDirection(2);
  auto quiet = s.item("Quiet", false, false);
  SPDropMenu::showInView(anchor, Items{quiet});
  s.driver.advance(0.3);
  s.driver.tapAt(quiet->displayView()->convertPointToView({50, 10}, nullptr));
  s.driver.advance(0.3);
  EXPECT_TRUE(quiet->isSelected());
  // The menu closed itself, so it stays the current one though it has no superview.
  EXPECT_EQ(SPDropMenu::currentMenu()->superview(), nullptr);
  EXPECT_TRUE(s.taps.empty());
  SPDropMenu::dismiss();
  // dismiss() clears the current menu, and isOnShow turns false.
  EXPECT_FALSE(SPDropMenu::isOnShow());

  // A menu of its own, limited to two rows of four.
  auto menu = std::make_shared<SPDropMainMenu>();
  EXPECT_EQ(menu->displayMaxNum(), 4u);
  // The wrapped -1 is out of range and reads back as 2.
  menu->setDirection(static_cast<unsigned long>(-1));
  EXPECT_EQ(menu->direction(), 2u);
  menu->setDisplayMaxNum(2);
  // A null item is not kept: after four real items the count is 4.
  menu->addItem(nullptr);
  Items four{s.item("a"), s.item("b"), s.item("c"), s.item("d")};
  for (const auto& item : four) menu->addItem(item);
  EXPECT_EQ(menu->items().size(), 4u);
  // Showing twice replaces the background catcher; the first one must be gone from the hierarchy.
  menu->showFromPoint({200, 150}, false);
  auto firstCatcher = menu->bigView();
  menu->showFromPoint({200, 100}, false);
  EXPECT_EQ(firstCatcher->superview(), nullptr) << "shown again, it leaves one catcher behind";
  // With a limit of 2 only the first two rows count: their heights plus 3 each, plus the same 20
  // as above.
  const double two =
      four[0]->displayView()->frame().height() + four[1]->displayView()->frame().height() + 6;
  EXPECT_DOUBLE_EQ(menu->frame().height(), two + 20);
  menu->dismissWithAnimated(false);
  EXPECT_EQ(menu->superview(), nullptr);
}

}  // namespace
