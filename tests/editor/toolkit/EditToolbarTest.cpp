/*
 * Drives an MZEditToolbar inside a test window stage and checks its layout, the delegate calls it
 * makes and how it handles touches. EditToolbarStage builds a toolbar for a type number, hooks an
 * EditToolbarListener in as its delegate, adds it to the window and pumps the driver once. Each
 * test then calls the toolbar directly or taps through the driver, and reads what the listener
 * recorded. Menu changes are animated, so the tests advance the driver's clock before checking
 * alpha, offsets or the open menu.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/toolkit/MZEditToolbar.h"
#include "editor/toolkit/MZStampBrush.h"
#include "editor/toolkit/MZToolCollectionItem.h"
#include "editor/toolkit/MZToolCollectionViewCell.h"
#include "editor/toolkit/Registration.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Slider.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/support/WindowStage.h"

namespace {

// Records each delegate call in arrival order, as a short string, a brush or a rate, so a test can
// compare whole sequences. canRevoke is the answer the toolbar gets when it asks whether revoking
// is allowed, and it starts true.
struct EditToolbarListener : MZEditToolbarDelegate {
  std::vector<std::string> heard;
  std::vector<std::shared_ptr<MZBrush>> brushes;
  std::vector<float> rates;
  bool canRevoke = true;
  void mz_editToolbar_mainDidSelectAtIndex(MZEditToolbar&, unsigned long i) override {
    heard.push_back("main " + std::to_string(i));
  }
  void mz_editToolbar_subDidRevokeAtIndex(MZEditToolbar&, unsigned long i) override {
    heard.push_back("revoke " + std::to_string(i));
  }
  void mz_editToolbar_subDidSelectAtIndex(MZEditToolbar&, const ui::IndexPath& p) override {
    heard.push_back("sub " + std::to_string(p.section) + "." + std::to_string(p.item));
  }
  bool mz_editToolbar_canRevokeAtIndex(MZEditToolbar&, unsigned long) override { return canRevoke; }
  void mz_editToolbar_drawColorDidChange(MZEditToolbar&, const ui::Color& c) override {
    heard.push_back("color " + c.hexString());
  }
  void mz_editToolbar_drawBrushDidChange(MZEditToolbar&,
                                         const std::shared_ptr<MZBrush>& b) override {
    brushes.push_back(b);
  }
  void mz_editToolbar_rateDidChange(MZEditToolbar&, float rate) override { rates.push_back(rate); }
};

// A toolbar of a type at the bottom of a plain screen, with a view underneath that counts taps.
struct EditToolbarStage : omvi::testing::WindowStage {
  std::shared_ptr<MZEditToolbar> toolbar;
  std::shared_ptr<EditToolbarListener> listener = std::make_shared<EditToolbarListener>();

  // Brush classes are registered before the toolbar is built, because the brush test expects
  // instances such as MZPaintBrush by class name. The pump runs the first layout, so frames and
  // item sizes are ready when a test reads them.
  explicit EditToolbarStage(unsigned long type) {
    editor_toolkit::registerBrushClasses();
    toolbar = MZEditToolbar::initWithType(type);
    toolbar->setDelegate(listener);
    add(toolbar);
    driver.pump();
  }
  // Width of the stage's root view, which the toolbar's button row is measured against.
  double width() const { return root->view()->bounds().width(); }
};

TEST(EditToolbarTest, TheRowHoldsTheTypesButtonsAndSnapsToWholeButtons) {
  {
    // Type 0 has no buttons: only the base menu exists, with neither a scrolling row nor a draw
    // menu.
    EditToolbarStage s(0);
    EXPECT_EQ(s.toolbar->items(), 0u);
    EXPECT_TRUE(s.toolbar->edit_menu());
    EXPECT_FALSE(s.toolbar->edit_scrollMenu());
    EXPECT_FALSE(s.toolbar->edit_drawMenu());
  }
  {
    // With four buttons, each takes a quarter of the width, and the toolbar sits flush with the
    // bottom of the root view.
    EditToolbarStage s(29);
    EXPECT_EQ(s.toolbar->items(), 4u);
    EXPECT_DOUBLE_EQ(s.toolbar->edit_scrollMenu()->itemSize().width, s.width() / 4);
    EXPECT_TRUE(s.toolbar->edit_drawMenu());
    EXPECT_TRUE(s.toolbar->edit_splashMenu());
    EXPECT_FALSE(s.toolbar->edit_rateMenu());
    EXPECT_EQ(s.toolbar->frame().maxY(), s.root->view()->bounds().height());
  }
  // Nine buttons do not fit, so each is a sixth of the width and the row scrolls over 9 * width /
  // 6 of content.
  EditToolbarStage s(511);
  EXPECT_EQ(s.toolbar->items(), 9u);
  auto row = s.toolbar->edit_scrollMenu();
  const double item = s.width() / 6;
  EXPECT_DOUBLE_EQ(row->itemSize().width, item);
  EXPECT_NEAR(row->contentSize().width, 9 * item, 1e-6);
  // The order of the buttons: draw, sticker, text, splash, filter, crop, audio, rate, clip.
  std::vector<long> tags;
  // Tags are read from the row's single section. The order is not ascending, since 128 comes
  // before 16.
  for (const auto& entry : row->dataSources()[0])
    tags.push_back(std::dynamic_pointer_cast<MZToolCollectionItem>(entry)->tag);
  EXPECT_EQ(tags, (std::vector<long>{1, 2, 4, 8, 128, 16, 32, 256, 64}));
  // Ending a drag at 1.4 buttons snaps to the nearest whole button, 1. After the 0.5 second
  // animation the offset is exactly one button width.
  row->setContentOffset({item * 1.4, 0});
  s.toolbar->scrollViewDidEndDragging(*row->collectionView(), false);
  s.driver.advance(0.5);
  EXPECT_NEAR(row->contentOffset().x, item, 1e-6);
  // Ending deceleration at 2.6 buttons snaps up to 3, so both end paths round to the nearest
  // button.
  row->setContentOffset({item * 2.6, 0});
  s.toolbar->scrollViewDidEndDecelerating(*row->collectionView());
  s.driver.advance(0.5);
  EXPECT_NEAR(row->contentOffset().x, item * 3, 1e-6);
}

TEST(EditToolbarTest, BrushAndStampChoicesSendTheRightBrush) {
  EditToolbarStage s(29);
  // Index 0 of group 0 gives a paint brush, and the delegate hears it at once with no pump.
  s.toolbar->setDrawBrushAtIndex(0, 0);
  ASSERT_EQ(s.listener->brushes.size(), 1u);
  EXPECT_EQ(s.listener->brushes[0]->className(), "MZPaintBrush");

  // Index 4 of group 1 gives a stamp brush with scale 8 and six pattern images. It also shows the
  // stamp view in place of the colour slider and selects the draw menu's action button, tag 2.
  s.toolbar->setDrawBrushAtIndex(4, 1);
  ASSERT_EQ(s.listener->brushes.size(), 2u);
  auto stamp = std::dynamic_pointer_cast<MZStampBrush>(s.listener->brushes[1]);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->scale(), 8.0);
  EXPECT_EQ(stamp->patterns().size(), 6u);
  EXPECT_EQ(stamp->patterns().front(), "brush/fruit/1@2x.png");
  EXPECT_FALSE(s.toolbar->draw_stampView()->isHidden());
  EXPECT_TRUE(s.toolbar->draw_colorSlider()->isHidden());
  EXPECT_EQ(s.toolbar->edit_drawMenu_action_button()->tag(), 2);
  EXPECT_TRUE(s.toolbar->edit_drawMenu_action_button()->isSelected());
  EXPECT_EQ(s.toolbar->edit_drawMenu_stampBrushType(), 1u);

  // Group 0 has no brush at index 6, so no delegate call is made and the count stays at two.
  s.toolbar->setDrawBrushAtIndex(6, 0);
  EXPECT_EQ(s.listener->brushes.size(), 2u) << "no such brush: nothing";
  // Index 2 of group 1 is a chalk brush, not a stamp, so the stamp view hides again.
  s.toolbar->setDrawBrushAtIndex(2, 1);
  EXPECT_EQ(s.listener->brushes.back()->className(), "MZChalkBrush");
  EXPECT_TRUE(s.toolbar->draw_stampView()->isHidden());
  // Slider colour 2 is reported to the delegate as its hex string.
  s.toolbar->setDrawSliderColorAtIndex(2);
  EXPECT_EQ(s.listener->heard.back(), "color #EB3310");
}

TEST(EditToolbarTest, MainButtonsOpenOneMenuAtATimeAndReportEveryTap) {
  EditToolbarStage s(29);
  // Item 0 of section 0 is the first cell of the row, and its button carries tag 1.
  auto cell = std::dynamic_pointer_cast<MZToolCollectionViewCell>(
      s.toolbar->edit_scrollMenu()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
  ASSERT_TRUE(cell);
  // A real tap through the driver reports main 1 and opens the draw menu fully after the 0.3
  // second fade. Its revoke button is enabled because canRevoke starts true.
  ASSERT_TRUE(s.driver.tap(cell->mz_button()));
  s.driver.advance(0.3);
  EXPECT_EQ(s.listener->heard, (std::vector<std::string>{"main 1"}));
  EXPECT_EQ(s.toolbar->selectMenu(), s.toolbar->edit_drawMenu());
  EXPECT_EQ(s.toolbar->mainSelectAtIndex(), 1);
  EXPECT_TRUE(s.toolbar->edit_drawMenu_revoke()->isEnabled());
  EXPECT_DOUBLE_EQ(s.toolbar->edit_drawMenu()->alpha(), 1);

  // Selecting tag 8 swaps the menus: the splash menu opens and the draw menu fades to alpha 0.
  s.toolbar->selectMainMenuIndex(8);
  s.driver.advance(0.3);
  EXPECT_EQ(s.toolbar->selectMenu(), s.toolbar->edit_splashMenu());
  EXPECT_EQ(s.toolbar->mainSelectAtIndex(), 8);
  EXPECT_DOUBLE_EQ(s.toolbar->edit_drawMenu()->alpha(), 0);

  s.toolbar->selectMainMenuIndex(4);  // text: reported, the menu stays
  EXPECT_EQ(s.toolbar->selectMenu(), s.toolbar->edit_splashMenu());
  s.toolbar->selectMainMenuIndex(256);  // not in this type: nothing
  s.toolbar->selectMainMenuIndex(8);    // the open one again: closed
  s.driver.advance(0.3);
  // With the open menu closed, no menu is selected and the index reads -1. The tag absent from
  // type 29 made no report, so four main entries were heard.
  EXPECT_EQ(s.toolbar->selectMenu(), nullptr);
  EXPECT_EQ(s.toolbar->mainSelectAtIndex(), -1);
  EXPECT_EQ(s.listener->heard, (std::vector<std::string>{"main 1", "main 8", "main 4", "main 8"}));

  // A sub choice is reported as section.item, with the main tag as the section. Repeating the
  // current choice adds nothing, which leaves five entries.
  s.toolbar->setSplashIndex(1);
  s.toolbar->setSplashIndex(1);  // already chosen: nothing more
  EXPECT_EQ(s.listener->heard.back(), "sub 8.1");
  EXPECT_EQ(s.listener->heard.size(), 5u);
  s.listener->canRevoke = false;
  // The revoke is reported, then canRevoke, now false, disables the button. setRevokeAtIndex(8)
  // turns it back on even though canRevoke is still false.
  s.toolbar->edit_splashMenu_revoke()->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  EXPECT_EQ(s.listener->heard.back(), "revoke 8");
  EXPECT_FALSE(s.toolbar->edit_splashMenu_revoke()->isEnabled());
  s.toolbar->setRevokeAtIndex(8);
  EXPECT_TRUE(s.toolbar->edit_splashMenu_revoke()->isEnabled());
}

TEST(EditToolbarTest, AWaitingSplashButtonHasOneSpinner) {
  // Type 8 on its own is enough to build a splash menu.
  EditToolbarStage s(8);
  auto menu = s.toolbar->edit_splashMenu();
  // Counts activity indicators among the splash menu's direct subviews only.
  auto spinners = [&] {
    int n = 0;
    for (const auto& v : menu->subviews())
      n += std::dynamic_pointer_cast<ui::ActivityIndicatorView>(v) != nullptr;
    return n;
  };
  // Asking twice to wait on splash button 1 still leaves one spinner.
  s.toolbar->setSplashWait(true, 1);
  s.toolbar->setSplashWait(true, 1);
  EXPECT_EQ(spinners(), 1);
  // The button tagged 2 is hidden, and the spinner tagged 102 takes its exact frame. Turning the
  // wait off removes the spinner and shows the button again.
  EXPECT_TRUE(menu->viewWithTag(2)->isHidden());
  EXPECT_EQ(menu->viewWithTag(102)->frame(), menu->viewWithTag(2)->frame());
  s.toolbar->setSplashWait(false, 1);
  EXPECT_EQ(spinners(), 0);
  EXPECT_FALSE(menu->viewWithTag(2)->isHidden());
}

TEST(EditToolbarTest, TheRateIsSentToOneDecimal) {
  // Type 256 builds the rate menu, and the rate starts at 1.0.
  EditToolbarStage s(256);
  EXPECT_FLOAT_EQ(s.toolbar->rate(), 1.0f);
  auto slider = s.toolbar->edit_rateMenu_slider();
  // While the value changes, 1.26 shows as x 1.3 but is not reported. On touch up the delegate
  // gets 1.3, and the slider itself is set to 1.3.
  slider->setValue(1.26);
  slider->sendActionsForControlEvents(ui::kControlEventValueChanged);
  EXPECT_EQ(s.toolbar->edit_rateMenu_tipsButton()->titleForState(ui::kControlStateNormal), "x 1.3");
  slider->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  ASSERT_EQ(s.listener->rates.size(), 1u);
  EXPECT_FLOAT_EQ(s.listener->rates[0], 1.3f);
  EXPECT_NEAR(slider->value(), 1.3, 1e-6);
  // Tapping the tips button resets the rate to 1.0, reports it and relabels the button.
  s.toolbar->edit_rateMenu_tipsButton()->sendActionsForControlEvents(
      ui::kControlEventTouchUpInside);
  EXPECT_FLOAT_EQ(s.listener->rates.back(), 1.0f);
  EXPECT_EQ(s.toolbar->edit_rateMenu_tipsButton()->titleForState(ui::kControlStateNormal), "x 1.0");
}

TEST(EditToolbarTest, TouchesOnTheEmptyPartReachTheViewsBelow) {
  EditToolbarStage s(29);
  // A full-screen button inserted beneath everything counts the taps that fall through the
  // toolbar.
  auto below = std::make_shared<ui::Button>();
  below->setFrame(s.root->view()->bounds());
  int taps = 0;
  below->addTarget([&](ui::Control&) { ++taps; }, ui::kControlEventTouchUpInside);
  s.root->view()->insertSubview(below, 0);
  const cg::Rect bar = s.toolbar->frame();
  // With no menu open, a point 20 below the toolbar's top edge is empty space, so the tap reaches
  // the button below.
  ASSERT_TRUE(s.driver.tapAt({bar.midX(), bar.minY() + 20}));
  EXPECT_EQ(taps, 1) << "no menu open: the empty part lets the tap through";
  s.toolbar->selectMainMenuIndex(1);
  s.driver.advance(0.3);
  // With the draw menu open, a tap 5 below the top lands on the menu and the count stays at one.
  ASSERT_TRUE(s.driver.tapAt({bar.midX(), bar.minY() + 5}));
  EXPECT_EQ(taps, 1) << "an open menu takes it";
}

}  // namespace
