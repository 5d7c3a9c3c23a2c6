#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Driver.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace {

using Log = std::vector<std::string>;

class Recorder : public ui::ScrollViewDelegate {
 public:
  std::shared_ptr<ui::View> zoomView;
  Log log;
  void scrollViewDidScroll(ui::ScrollView&) override { add("didScroll"); }
  void scrollViewDidZoom(ui::ScrollView&) override { add("didZoom"); }
  void scrollViewWillBeginDragging(ui::ScrollView&) override { add("willBeginDragging"); }
  void scrollViewWillEndDragging(ui::ScrollView&, cg::Point, cg::Point*) override {
    add("willEndDragging");
  }
  void scrollViewDidEndDragging(ui::ScrollView&, bool decelerate) override {
    add(decelerate ? "didEndDragging decelerate" : "didEndDragging");
  }
  void scrollViewWillBeginDecelerating(ui::ScrollView&) override { add("willBeginDecelerating"); }
  void scrollViewDidEndDecelerating(ui::ScrollView&) override { add("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override {
    add("didEndScrollingAnimation");
  }
  std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView&) override {
    return zoomView;
  }
  void scrollViewWillBeginZooming(ui::ScrollView&, ui::View*) override { add("willBeginZooming"); }
  void scrollViewDidEndZooming(ui::ScrollView&, ui::View*, double) override {
    add("didEndZooming");
  }

  // The log with runs of repeated entries folded into one.
  Log folded() const {
    Log out;
    for (const auto& e : log) {
      if (out.empty() || out.back() != e) out.push_back(e);
    }
    return out;
  }

 private:
  void add(const std::string& what) { log.push_back(what); }
};

struct Stage {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::ScrollView> scroll =
      std::make_shared<ui::ScrollView>(cg::Rect{{0, 100}, {300, 400}});
  std::shared_ptr<ui::View> content = std::make_shared<ui::View>(cg::Rect{{0, 0}, {300, 400}});
  std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
  ui::Driver driver;

  Stage() {
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->addSubview(scroll);
    scroll->addSubview(content);
    scroll->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    scroll->setContentSize(content->bounds().size);
    scroll->setDelegate(delegate);
    delegate->zoomView = content;
    scroll->setMinimumZoomScale(1);
    scroll->setMaximumZoomScale(4);
  }
};

TEST(ScrollViewTest, ZoomToRectShowsTheWholeRectangleCentredWithinTheLimits) {
  struct Case {
    const char* name;
    cg::Rect rect;
    double scale;
    cg::Point offset;
  };
  const Case cases[] = {
      {"fits exactly at four", {{100, 100}, {75, 100}}, 4, {400, 400}},
      {"the tighter side decides", {{0, 0}, {150, 100}}, 2, {0, 0}},
      {"larger than the view stops at the minimum", {{0, 0}, {600, 800}}, 1, {0, 0}},
      {"a tiny rectangle stops at the maximum", {{140, 190}, {10, 10}}, 4, {430, 580}},
      {"at the corner the offset stays inside the content", {{250, 350}, {50, 50}}, 4, {900, 1200}},
      // A double tap at (120, 160): a rectangle of the view's size over the maximum scale.
      {"double tap", {{120 - 300 / 8.0, 160 - 400 / 8.0}, {300 / 4.0, 400 / 4.0}}, 4, {330, 440}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s;
    s.scroll->zoomToRect(c.rect, false);
    EXPECT_DOUBLE_EQ(s.scroll->zoomScale(), c.scale);
    EXPECT_NEAR(s.scroll->contentOffset().x, c.offset.x, 1e-9);
    EXPECT_NEAR(s.scroll->contentOffset().y, c.offset.y, 1e-9);
    EXPECT_EQ(s.scroll->contentSize(), (cg::Size{300 * c.scale, 400 * c.scale}));
    EXPECT_EQ(s.content->frame(), (cg::Rect{{0, 0}, {300 * c.scale, 400 * c.scale}}))
        << "the zoomed view sits at the origin of the content";
    EXPECT_EQ(s.content->transform(), cg::AffineTransform::makeScale(c.scale, c.scale));
    EXPECT_EQ(s.content->bounds().size, (cg::Size{300, 400}));
  }
}

TEST(ScrollViewTest, ZoomingWithoutAViewForZoomingDoesNothing) {
  Stage s;
  s.delegate->zoomView = nullptr;
  s.scroll->setZoomScale(3);
  s.scroll->zoomToRect({{0, 0}, {10, 10}}, false);
  EXPECT_EQ(s.scroll->zoomScale(), 1);
  EXPECT_EQ(s.scroll->contentSize(), (cg::Size{300, 400}));
}

TEST(ScrollViewTest, SetZoomScaleClampsKeepsTheMiddleAndReportsTheEndWhenAnimated) {
  Stage s;
  s.scroll->setZoomScale(10, true);
  EXPECT_EQ(s.scroll->zoomScale(), 4);
  EXPECT_EQ(s.scroll->contentOffset(), (cg::Point{450, 600}));
  EXPECT_EQ(s.delegate->folded(), (Log{"didZoom", "didScroll"}));
  s.driver.advance(ui::ScrollView::kAnimationDuration + 0.01);
  EXPECT_EQ(s.delegate->folded(), (Log{"didZoom", "didScroll", "didEndZooming"}));
  s.scroll->setZoomScale(0.1);
  EXPECT_EQ(s.scroll->zoomScale(), 1);
  EXPECT_EQ(s.scroll->contentOffset(), (cg::Point{0, 0}));
}

TEST(ScrollViewTest, DraggingReportsInTheDeviceOrder) {
  Stage s;
  s.scroll->setContentSize({300, 2000});
  cg::Point c = ui::Driver::screenCenterOf(*s.scroll);
  // A flick: the finger leaves moving, so the content decelerates.
  s.driver.drag({c, {c.x, c.y - 150}}, 0.15);
  EXPECT_EQ(s.delegate->folded(),
            (Log{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging decelerate",
                 "willBeginDecelerating", "didScroll"}));
  EXPECT_TRUE(s.scroll->isDecelerating());
  EXPECT_GT(s.scroll->contentOffset().y, 150);
  EXPECT_LE(s.scroll->contentOffset().y, s.scroll->maximumContentOffset().y);
  s.driver.advance(3);
  EXPECT_EQ(s.delegate->folded().back(), "didEndDecelerating");
  EXPECT_FALSE(s.scroll->isDecelerating());

  // A finger that rests before lifting leaves the content where it is.
  s.delegate->log.clear();
  cg::Point start = s.scroll->contentOffset();
  auto ids = s.driver.touchDown({c});
  for (int i = 1; i <= 10; ++i) {
    s.driver.advance(0.01);
    s.driver.touchMove({{ids[0], {c.x, c.y + 6.0 * i}}});
  }
  s.driver.advance(0.5);
  s.driver.touchUp(ids);
  EXPECT_EQ(s.delegate->folded(),
            (Log{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging"}));
  EXPECT_EQ(s.scroll->contentOffset().y, start.y - 60);
}

TEST(ScrollViewTest, PagingSettlesOnAPageAndContentThatFitsDoesNotScroll) {
  Stage s;
  s.scroll->setPagingEnabled(true);
  s.scroll->setContentSize({900, 400});
  cg::Point c = ui::Driver::screenCenterOf(*s.scroll);
  s.driver.drag({c, {c.x - 200, c.y}}, 0.5);
  s.driver.advance(1);
  EXPECT_EQ(s.scroll->contentOffset(), (cg::Point{300, 0}));
  s.driver.drag({c, {c.x - 40, c.y}}, 2);
  s.driver.advance(1);
  EXPECT_EQ(s.scroll->contentOffset(), (cg::Point{300, 0})) << "a short slow drag springs back";

  Stage fits;
  fits.scroll->setContentSize({300, 400});
  fits.driver.drag({c, {c.x, c.y - 100}});
  EXPECT_TRUE(fits.delegate->log.empty());
  fits.scroll->setAlwaysBounceVertical(true);
  fits.driver.drag({c, {c.x, c.y - 100}});
  EXPECT_FALSE(fits.delegate->log.empty());
  fits.driver.advance(1);
  EXPECT_EQ(fits.scroll->contentOffset(), (cg::Point{0, 0})) << "it bounces back";
}

TEST(ScrollViewTest, PinchZoomsAroundTheFingersWithTheZoomCallbacks) {
  Stage s;
  ASSERT_NE(s.scroll->pinchGestureRecognizer(), nullptr);
  cg::Point c = ui::Driver::screenCenterOf(*s.scroll);
  s.driver.pinch(c, 50, 100);
  EXPECT_NEAR(s.scroll->zoomScale(), 2, 1e-9);
  // The content point under the middle of the fingers stays there.
  EXPECT_NEAR(s.scroll->contentOffset().x, 150, 1e-6);
  EXPECT_NEAR(s.scroll->contentOffset().y, 200, 1e-6);
  Log folded = s.delegate->folded();
  EXPECT_EQ(folded.front(), "willBeginZooming");
  EXPECT_EQ(folded.back(), "didEndZooming");
  s.scroll->setMaximumZoomScale(1);
  EXPECT_EQ(s.scroll->pinchGestureRecognizer(), nullptr);
}

TEST(ScrollViewTest, ContentInsetsWidenTheRangeOfOffsets) {
  Stage s;
  s.scroll->setContentSize({300, 1000});
  s.scroll->setContentInset({10, 0, 20, 0});
  EXPECT_EQ(s.scroll->minimumContentOffset(), (cg::Point{0, -10}));
  EXPECT_EQ(s.scroll->maximumContentOffset(), (cg::Point{0, 620}));
  s.scroll->scrollRectToVisible({{0, 900}, {10, 50}}, false);
  EXPECT_EQ(s.scroll->contentOffset(), (cg::Point{0, 550}));
  s.delegate->log.clear();
  s.scroll->setContentOffset({0, 100}, true);
  EXPECT_EQ(s.delegate->log, Log{"didScroll"});
  s.driver.advance(1);
  EXPECT_EQ(s.delegate->log, (Log{"didScroll", "didEndScrollingAnimation"}));
}

}  // namespace

namespace {

// A scroll view that lets its recognisers see touches only while allowed.
class Choosy : public ui::ScrollView {
 public:
  using ui::ScrollView::ScrollView;
  bool allow = false;
  int asked = 0;
  bool gestureRecognizer(ui::GestureRecognizer&, const ui::Touch&) override {
    ++asked;
    return allow;
  }
};

}  // namespace

TEST(ScrollViewTest, ASubclassDecidesWhichTouchesItsOwnRecognisersSee) {
  Stage s;
  auto choosy = std::make_shared<Choosy>(cg::Rect{{0, 100}, {300, 400}});
  s.scroll->removeFromSuperview();
  s.window->rootViewController()->view()->addSubview(choosy);
  choosy->setContentSize({300, 2000});
  cg::Point c = ui::Driver::screenCenterOf(*choosy);
  s.driver.drag({c, {c.x, c.y - 60}, {c.x, c.y - 120}}, 0.5);
  s.driver.advance(3);
  EXPECT_GT(choosy->asked, 0);
  EXPECT_EQ(choosy->contentOffset().y, 0) << "the pan never saw the finger";
  choosy->allow = true;
  s.driver.drag({c, {c.x, c.y - 60}, {c.x, c.y - 120}}, 0.5);
  s.driver.advance(3);
  EXPECT_GT(choosy->contentOffset().y, 0);
}
