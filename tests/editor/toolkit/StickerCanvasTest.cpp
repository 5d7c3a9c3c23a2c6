// The sticker canvas: scales, gestures, activation, the remove target and edit data.
#include <gtest/gtest.h>

#include "editor/toolkit/MZMovingView.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/MZStickerView.h"
#include "editor/toolkit/MZTipsGuideManager.h"
#include "editor/toolkit/Registration.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/Window.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/ManualTime.h"
#include "tests/support/WindowStage.h"

namespace {

// Builds a sticker item around a solid red bitmap of w by h pixels, cutting both sizes down to
// whole pixels.
std::shared_ptr<MZStickerItem> imageItem(double w, double h) {
  auto item = std::make_shared<MZStickerItem>();
  item->setImage(ui::Image::imageWithCGImage(
      graphics_test::solidImage(static_cast<int>(w), static_cast<int>(h), 0xFFFF0000u)));
  return item;
}

// Puts a 375 by 812 canvas into a window of the same size, registers the UI and editor classes,
// and switches off the tips guide. Every test then starts from the same layout, and the canvas
// centre is (187.5, 406).
struct StickerCanvasStage : omvi::testing::WindowStage {
  std::shared_ptr<MZStickerView> canvas =
      std::make_shared<MZStickerView>(cg::Rect::make(0, 0, 375, 812));
  StickerCanvasStage() : WindowStage(cg::Rect::make(0, 0, 375, 812)) {
    ui::registerClasses();
    editor_toolkit::registerClasses();
    window->addSubview(canvas);
    MZTipsGuideManager::manager()->setEnable(false);
  }
  // Returns the moving view the canvas has just appended for the item, which is the last one in
  // movingViews().
  std::shared_ptr<MZMovingView> add(const std::shared_ptr<MZStickerItem>& item) {
    canvas->createStickerItem(item);
    return canvas->movingViews().back();
  }
};

TEST(MZStickerViewTest, ScalesOfANewSticker) {
  StickerCanvasStage s;
  s.canvas->setMinScale(0.5);
  s.canvas->setMaxScale(2);
  auto view = s.add(imageItem(200, 100));
  // The sticker's limits are the canvas limits 0.5 and 2, each multiplied by 0.9375.
  EXPECT_DOUBLE_EQ(view->minScale(), 0.46875);
  EXPECT_DOUBLE_EQ(view->maxScale(), 1.875);
  EXPECT_NEAR(view->scale(), 0.656, 0.001);
  // A newly added sticker becomes the single active view and is placed at the canvas centre.
  EXPECT_TRUE(view->isActive());
  EXPECT_EQ(MZMovingView::activeEmoticonView(), view);
  EXPECT_EQ(view->center(), (cg::Point{187.5, 406}));
  // Frames: the content 40 and the moving view 62 larger than the display, here scaled.
  EXPECT_EQ(view->view()->frame().size, (cg::Size{200, 100}));
  EXPECT_EQ(view->contentView()->bounds().size, (cg::Size{240, 140}));
  EXPECT_NEAR(view->bounds().size.width, 240 * view->scale() + 22, 1e-9);
  // The delete button sits centred on the top-left corner of the content frame.
  EXPECT_EQ(view->deleteButton()->center(), view->contentView()->frame().origin);

  // Pinch limits; a text sticker takes the canvas limits.
  view->setScale(5);
  // setScale clamps to the view's own limits, so 5 gives the maximum 1.875 and 0.1 gives the
  // minimum 0.46875.
  EXPECT_DOUBLE_EQ(view->scale(), 1.875);
  view->setScale(0.1);
  EXPECT_DOUBLE_EQ(view->scale(), 0.46875);
  auto text = std::make_shared<MZStickerItem>();
  text->setText(MZText{ns::AttributedString("Hi"), std::nullopt, cg::Rect::null()});
  auto textView = s.add(text);
  // Adding a second sticker makes it the active one and takes activation away from the first.
  EXPECT_DOUBLE_EQ(textView->minScale(), 0.5);
  EXPECT_DOUBLE_EQ(textView->scale(), 1);
  EXPECT_FALSE(view->isActive());

  // Zero and negative screen scales are both ignored, so the value stays at 1.
  s.canvas->setScreenScale(0);
  s.canvas->setScreenScale(-2);
  EXPECT_EQ(s.canvas->screenScale(), 1);
}

TEST(MZStickerViewTest, PinchAndHandleDrag) {
  StickerCanvasStage s;
  auto view = s.add(imageItem(100, 100));
  view->setMinScale(0.2f);
  view->setMaxScale(3);
  view->setScale(1);
  const cg::Point c = view->center();
  // A pinch from 40 to 200 apart asks for a factor of 5, which clamps to 3. The next pinch, from
  // 100 to 10 apart, asks for 0.1, which clamps to 0.2.
  ASSERT_TRUE(s.driver.pinch(c, 40, 200));
  EXPECT_DOUBLE_EQ(view->scale(), 3);
  view->setScale(1);
  ASSERT_TRUE(s.driver.pinch(c, 100, 10));
  EXPECT_NEAR(view->scale(), 0.2, 1e-6);

  // The handle straight away from the centre to twice its distance: scale doubles, rotation kept.
  view->setScale(1, 0);
  cg::Point handle = ui::Driver::screenCenterOf(*view->circleView());
  // This point lies on the same ray from the centre through the handle, at twice the distance.
  cg::Point far{c.x + 2 * (handle.x - c.x), c.y + 2 * (handle.y - c.y)};
  ASSERT_TRUE(s.driver.drag({handle, far}));
  EXPECT_NEAR(view->scale(), 2, 0.02);
  EXPECT_NEAR(view->rotation(), 0, 1e-3);
}

TEST(MZStickerViewTest, DeactivationAfterFourSecondsRestartedByGestures) {
  StickerCanvasStage s;
  auto view = s.add(imageItem(100, 100));
  EXPECT_FALSE(view->deleteButton()->isHidden());
  EXPECT_FALSE(view->circleView()->isHidden());
  // The drag after 3 seconds restarts the timer. Three more seconds is still under four, and the
  // extra 1.5 seconds, 4.5 in all since the drag, passes it.
  omvi::testing::advanceSeconds(3);
  ASSERT_TRUE(s.driver.drag({view->center(), {view->center().x + 20, view->center().y}}));
  omvi::testing::advanceSeconds(3);
  EXPECT_TRUE(view->isActive());
  omvi::testing::advanceSeconds(1.5);
  EXPECT_FALSE(view->isActive());
  EXPECT_TRUE(view->deleteButton()->isHidden());
  EXPECT_TRUE(view->circleView()->isHidden());
  // Deactivation hides both handles, removes the border and clears the shared active view.
  EXPECT_EQ(view->contentView()->layer()->borderWidth(), 0);
  EXPECT_FALSE(MZMovingView::activeEmoticonView());

  // A tap on the content activates; a touch on the empty canvas deactivates and falls through.
  ASSERT_TRUE(s.driver.tapAt(view->center()));
  EXPECT_TRUE(view->isActive());
  // An empty spot returns no view, so the touch reaches whatever is underneath. The same call also
  // deactivates the sticker.
  EXPECT_FALSE(s.canvas->hitTest({5, 5}, nullptr));
  EXPECT_FALSE(view->isActive());

  // A main sticker never shows its delete button.
  auto main = s.add(MZStickerItem::mainWithImage(
      ui::Image::imageWithCGImage(graphics_test::solidImage(50, 50, 0xFF00FF00u))));
  EXPECT_TRUE(main->isActive());
  EXPECT_TRUE(main->deleteButton()->isHidden());
  EXPECT_FALSE(main->circleView()->isHidden());
}

TEST(MZStickerViewTest, ActivationAcrossTwoCanvases) {
  StickerCanvasStage s;
  auto other = std::make_shared<MZStickerView>(cg::Rect::make(0, 0, 375, 812));
  s.window->addSubview(other);
  auto first = s.add(imageItem(50, 50));
  other->createStickerItem(imageItem(60, 60));
  auto second = other->movingViews().back();
  // Activation is shared across canvases, so the sticker created on the other canvas deactivates
  // the first one. Each canvas still remembers its own selected view.
  EXPECT_FALSE(first->isActive());
  EXPECT_TRUE(second->isActive());
  EXPECT_EQ(s.canvas->selectMovingView(), first);
  EXPECT_EQ(other->selectMovingView(), second);
  // This static call deactivates whichever sticker is active, whatever canvas it belongs to.
  // activeSelectStickerView then reactivates the canvas's remembered selection.
  MZStickerView::MZStickerViewDeactivated();
  EXPECT_FALSE(second->isActive());
  s.canvas->activeSelectStickerView();
  EXPECT_TRUE(first->isActive());
}

TEST(MZStickerViewTest, RemoveTargetPlaceSelectionAndDrop) {
  StickerCanvasStage s;
  std::vector<std::string> events;
  s.canvas->setMovingBegan(
      [&](const std::shared_ptr<MZStickerItem>&) { events.push_back("began"); });
  s.canvas->setMovingEnded(
      [&](const std::shared_ptr<MZStickerItem>&) { events.push_back("ended"); });
  auto view = s.add(imageItem(60, 60));
  // Upper half: the target 130 above the bottom; the finger leaves it again: dismissed.
  view->setCenter({187.5, 200});
  const cg::Point start = view->center();
  std::vector<int> ids = s.driver.touchDown({start});
  s.driver.touchMove({{ids[0], {start.x, start.y + 20}}});
  auto target = s.canvas->movingRemoveView();
  ASSERT_TRUE(target);
  // The target is 150 by 100 and centred horizontally, so its x is (375 - 150) / 2 = 112.5. Its y
  // is 130 above the 812-point bottom.
  EXPECT_EQ(target->frame(), cg::Rect::make(112.5, 812 - 130, 150, 100));
  // y 730 lies inside the target's band from 682 to 782, which selects it and switches its label.
  s.driver.touchMove({{ids[0], {187.5, 730}}});
  EXPECT_TRUE(target->isSelected());
  EXPECT_EQ(target->label()->text(),
            VexlorEditing::MZME_localizedStringForKey("_MZME_sticker_remove_selected"));
  s.driver.touchMove({{ids[0], {187.5, 500}}});
  // Moving back out to y 500 dismisses the target, and releasing there keeps the sticker.
  EXPECT_FALSE(s.canvas->movingRemoveView());
  s.driver.touchUp(ids);
  EXPECT_EQ(view->superview(), s.canvas);
  // Lets the release animation finish before the second drag starts.
  omvi::testing::advanceSeconds(0.3);

  // Lower half: 30 below the top; released on it: deleted, and no longer active or selected.
  view->setCenter({187.5, 600});
  ids = s.driver.touchDown({view->center()});
  s.driver.touchMove({{ids[0], {187.5, 580}}});
  target = s.canvas->movingRemoveView();
  ASSERT_TRUE(target);
  EXPECT_EQ(target->frame().origin.y, 30);
  // y 70 lies inside the target's band from 30 to 130. Releasing there deletes the sticker and
  // removes the target.
  s.driver.touchMove({{ids[0], {187.5, 70}}});
  EXPECT_TRUE(target->isSelected());
  s.driver.touchUp(ids);
  EXPECT_FALSE(view->superview());
  EXPECT_FALSE(target->superview());
  EXPECT_FALSE(MZMovingView::activeEmoticonView());
  EXPECT_FALSE(s.canvas->getSelectStickerItem());
  // Each drag reports one began and one ended, including the drag that ends in deletion.
  EXPECT_EQ(events, (std::vector<std::string>{"began", "ended", "began", "ended"}));
}

TEST(MZStickerViewTest, DroppedOutsideGlidesBackAndDeleteButton) {
  StickerCanvasStage s;
  auto view = s.add(imageItem(60, 60));
  // Dragged wholly off the canvas: back to the window's centre in 0.25 s.
  ASSERT_TRUE(s.driver.drag({{187.5, 406}, {187.5 + 600, 406}}, 0.2));
  // 0.3 seconds is longer than the 0.25-second glide back.
  omvi::testing::advanceSeconds(0.3);
  EXPECT_NEAR(view->center().x, 187.5, 1e-6);
  EXPECT_NEAR(view->center().y, 406, 1e-6);
  // A moveCenter block decides instead.
  s.canvas->setMoveCenter([](cg::Rect) { return false; });
  ASSERT_TRUE(s.driver.drag({{187.5, 406}, {187.5 + 600, 406}}, 0.2));
  omvi::testing::advanceSeconds(0.3);
  EXPECT_NEAR(view->center().x, 787.5, 1e-6);

  view->setCenter({187.5, 406});
  // Reactivates the sticker so the delete button can be tapped. The tap removes the view and
  // clears both the selection and the active view.
  s.canvas->activeSelectStickerView();
  EXPECT_EQ(s.canvas->getSelectStickerItem(), view->item());
  ASSERT_TRUE(s.driver.tap(view->deleteButton()));
  EXPECT_FALSE(view->superview());
  EXPECT_FALSE(s.canvas->getSelectStickerItem());
  EXPECT_FALSE(MZMovingView::activeEmoticonView());
}

TEST(MZStickerViewTest, EditDataRoundTrip) {
  StickerCanvasStage s;
  // An empty canvas gives no data, and setting nullopt leaves it with no stickers.
  EXPECT_FALSE(s.canvas->data());
  s.canvas->setData(std::nullopt);
  EXPECT_EQ(s.canvas->count(), 0u);
  auto a = s.add(imageItem(80, 40));
  // The second argument is the rotation. It is restored below together with the scale and the
  // centre.
  a->setScale(0.9, 0.5);
  a->setCenter({100, 300});
  auto text = std::make_shared<MZStickerItem>();
  text->setText(MZText{ns::AttributedString("Text"), std::nullopt, cg::Rect::null()});
  auto b = s.add(text);
  b->setScale(1.5, -0.25);
  auto data = s.canvas->data();
  ASSERT_TRUE(data);
  // Through a keyed archive and onto a new canvas.
  auto bytes = ns::KeyedArchiver::archivedDataWithRootObject(*data);
  // The unarchiver only decodes the classes named in this set.
  std::set<std::string> classes = MZStickerItem::archiveClasses();
  auto back = ns::KeyedUnarchiver::unarchivedObjectOfClasses(classes, bytes);
  ASSERT_TRUE(back) << back.error().localizedDescription();
  auto restored = std::make_shared<MZStickerView>(cg::Rect::make(0, 0, 375, 812));
  s.window->addSubview(restored);
  restored->setData(*back);
  auto views = restored->movingViews();
  // Restored views come back in the order they were added, so index 0 is the image sticker and
  // index 1 is the text sticker.
  ASSERT_EQ(views.size(), 2u);
  EXPECT_NEAR(views[0]->scale(), 0.9, 1e-6);
  EXPECT_NEAR(views[0]->rotation(), 0.5, 1e-6);
  EXPECT_NEAR(views[0]->center().x, 100, 1e-4);
  EXPECT_NEAR(views[0]->center().y, 300, 1e-4);
  EXPECT_NEAR(views[0]->minScale(), a->minScale(), 1e-6);
  EXPECT_NEAR(views[1]->scale(), 1.5, 1e-6);
  // Restored stickers are not activated.
  EXPECT_FALSE(views[0]->isActive());
  // The text sticker's display image is rebuilt when the data is set.
  ASSERT_TRUE(views[1]->item()->textCacheDisplayImage());
  EXPECT_EQ(views[1]->item()->text()->attributedText.string(), "Text");
  EXPECT_EQ(views[0]->item()->image()->CGImage()->width(), 80);
}

}  // namespace
