/*
 * Tests a scroll view's zooming, dragging, paging, content insets and touch arbitration, using
 * simulated touches and driver-controlled time. ScrollStage puts a 300 by 400 scroll view at (0,
 * 100) with content of the same size, zoom limits 1 to 4, and a ScrollRecorder delegate that logs
 * each callback by name. That content is also the view the delegate offers for zooming. Time moves
 * only when the stage's driver advances it, so animations, deceleration and bounces are checked at
 * chosen moments. Choosy and Arbiter subclass the scroll view to show which touches reach its
 * recognisers and its content.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Driver.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/support/WindowStage.h"

namespace {

using Log = std::vector<std::string>;

// Logs each delegate callback as a short name, in the order the scroll view sends them. Tests
// compare that log with an expected sequence.
class ScrollRecorder : public ui::ScrollViewDelegate {
 public:
  // Returned from viewForZoomingInScrollView; while it is null, zoom requests leave the scale at
  // 1, as ZoomingWithoutAViewForZoomingDoesNothing shows.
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
      // Only neighbouring repeats merge: {"didScroll", "didScroll", "didZoom", "didScroll"} folds
      // to {"didScroll", "didZoom", "didScroll"}. This lets tests ignore how many frames an
      // animation or drag reported.
      if (out.empty() || out.back() != e) out.push_back(e);
    }
    return out;
  }

 private:
  void add(const std::string& what) { log.push_back(what); }
};

// A fresh scroll view per stage, so each case starts at scale 1 and offset (0, 0).
struct ScrollStage : omvi::testing::WindowStage {
  std::shared_ptr<ui::ScrollView> scroll =
      std::make_shared<ui::ScrollView>(cg::Rect{{0, 100}, {300, 400}});
  std::shared_ptr<ui::View> content = std::make_shared<ui::View>(cg::Rect{{0, 0}, {300, 400}});
  std::shared_ptr<ScrollRecorder> delegate = std::make_shared<ScrollRecorder>();

  ScrollStage() {
    add(scroll);
    scroll->addSubview(content);
    // Turns off automatic inset adjustment, so the offsets expected below depend only on content
    // size and any explicit contentInset.
    scroll->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    // Content exactly fills the view, so at scale 1 the only valid offset is (0, 0); zooming
    // multiplies this size.
    scroll->setContentSize(content->bounds().size);
    scroll->setDelegate(delegate);
    delegate->zoomView = content;
    scroll->setMinimumZoomScale(1);
    scroll->setMaximumZoomScale(4);
  }
};

// Traced from the cases: scale is the smaller of 300 / width and 400 / height, clamped to 1..4.
// The offset is the rect's centre times the scale, minus (150, 200), clamped to 0..(content -
// view). At the corner: scale min(6, 8) = 4, centre (275, 375) * 4 - (150, 200) = (950, 1300),
// clamped to (900, 1200).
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
    ScrollStage s;
    s.scroll->zoomToRect(c.rect, false);
    EXPECT_DOUBLE_EQ(s.scroll->zoomScale(), c.scale);
    EXPECT_NEAR(s.scroll->contentOffset().x, c.offset.x, 1e-9);
    EXPECT_NEAR(s.scroll->contentOffset().y, c.offset.y, 1e-9);
    EXPECT_EQ(s.scroll->contentSize(), (cg::Size{300 * c.scale, 400 * c.scale}));
    // The zoomed frame grows while the bounds below keep 300 by 400, because the scale lives in
    // the view's transform.
    EXPECT_EQ(s.content->frame(), (cg::Rect{{0, 0}, {300 * c.scale, 400 * c.scale}}))
        << "the zoomed view sits at the origin of the content";
    EXPECT_EQ(s.content->transform(), cg::AffineTransform::makeScale(c.scale, c.scale));
    EXPECT_EQ(s.content->bounds().size, (cg::Size{300, 400}));
  }
}

// Without a view to zoom, both setZoomScale and zoomToRect leave the scale and the content size
// unchanged.
TEST(ScrollViewTest, ZoomingWithoutAViewForZoomingDoesNothing) {
  ScrollStage s;
  s.delegate->zoomView = nullptr;
  s.scroll->setZoomScale(3);
  s.scroll->zoomToRect({{0, 0}, {10, 10}}, false);
  EXPECT_EQ(s.scroll->zoomScale(), 1);
  EXPECT_EQ(s.scroll->contentSize(), (cg::Size{300, 400}));
}

TEST(ScrollViewTest, SetZoomScaleClampsKeepsTheMiddleAndReportsTheEndWhenAnimated) {
  ScrollStage s;
  // 10 clamps to 4. The visible centre (150, 200) becomes (600, 800), minus half the view gives
  // (450, 600).
  s.scroll->setZoomScale(10, true);
  EXPECT_EQ(s.scroll->zoomScale(), 4);
  EXPECT_EQ(s.scroll->contentOffset(), (cg::Point{450, 600}));
  // The new scale and offset are reported at once. Only didEndZooming waits for the animation.
  EXPECT_EQ(s.delegate->folded(), (Log{"didZoom", "didScroll"}));
  s.driver.advance(ui::ScrollView::kAnimationDuration + 0.01);
  EXPECT_EQ(s.delegate->folded(), (Log{"didZoom", "didScroll", "didEndZooming"}));
  // Unanimated: 0.1 clamps to 1. The centre (600, 800) / 4 * 1 - (150, 200) gives (0, 0).
  s.scroll->setZoomScale(0.1);
  EXPECT_EQ(s.scroll->zoomScale(), 1);
  EXPECT_EQ(s.scroll->contentOffset(), (cg::Point{0, 0}));
}

TEST(ScrollViewTest, DraggingReportsInTheDeviceOrder) {
  ScrollStage s;
  // Makes the maximum offset 2000 - 400 = 1600, so a drag has room to move.
  s.scroll->setContentSize({300, 2000});
  cg::Point c = ui::Driver::screenCenterOf(*s.scroll);
  // A flick: the finger leaves moving, so the content decelerates.
  s.driver.drag({c, {c.x, c.y - 150}}, 0.15);
  // The flick lifts while still moving, so didEndDragging reports decelerate and deceleration
  // starts before the drag call returns.
  EXPECT_EQ(s.delegate->folded(),
            (Log{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging decelerate",
                 "willBeginDecelerating", "didScroll"}));
  EXPECT_TRUE(s.scroll->isDecelerating());
  EXPECT_GT(s.scroll->contentOffset().y, 150);
  EXPECT_LE(s.scroll->contentOffset().y, s.scroll->maximumContentOffset().y);
  // Three seconds is enough for the deceleration to stop and report its end.
  s.driver.advance(3);
  EXPECT_EQ(s.delegate->folded().back(), "didEndDecelerating");
  EXPECT_FALSE(s.scroll->isDecelerating());

  // A finger that rests before lifting leaves the content where it is.
  s.delegate->log.clear();
  // Deceleration already took the offset above 150, so subtracting 60 stays in range without
  // bouncing.
  cg::Point start = s.scroll->contentOffset();
  auto ids = s.driver.touchDown({c});
  for (int i = 1; i <= 10; ++i) {
    s.driver.advance(0.01);
    // Ten steps of 6 points move the finger down 60 points in 0.1 s, and the offset follows the
    // whole travel.
    s.driver.touchMove({{ids[0], {c.x, c.y + 6.0 * i}}});
  }
  // Resting 0.5 s drops the lift-off speed, so no deceleration follows the drag.
  s.driver.advance(0.5);
  s.driver.touchUp(ids);
  EXPECT_EQ(s.delegate->folded(),
            (Log{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging"}));
  EXPECT_EQ(s.scroll->contentOffset().y, start.y - 60);
}

TEST(ScrollViewTest, PagingSettlesOnAPageAndContentThatFitsDoesNotScroll) {
  ScrollStage s;
  s.scroll->setPagingEnabled(true);
  // Three 300-point pages, with valid offsets 0, 300 and 600.
  s.scroll->setContentSize({900, 400});
  cg::Point c = ui::Driver::screenCenterOf(*s.scroll);
  // A 200-point drag left over 0.5 s passes half a page, so the view settles on the second page.
  s.driver.drag({c, {c.x - 200, c.y}}, 0.5);
  s.driver.advance(1);
  EXPECT_EQ(s.scroll->contentOffset(), (cg::Point{300, 0}));
  // Only 40 points over 2 s: neither far nor fast enough to turn the page.
  s.driver.drag({c, {c.x - 40, c.y}}, 2);
  s.driver.advance(1);
  EXPECT_EQ(s.scroll->contentOffset(), (cg::Point{300, 0})) << "a short slow drag springs back";

  // Built with the same frame as s, so the centre c taken from s also lands on this scroll view.
  ScrollStage fits;
  fits.scroll->setContentSize({300, 400});
  // Content equal to the view gives no room to scroll, so the drag sends no callback at all.
  fits.driver.drag({c, {c.x, c.y - 100}});
  EXPECT_TRUE(fits.delegate->log.empty());
  // With vertical bounce forced on, the same drag scrolls and reports, then springs back to (0,
  // 0).
  fits.scroll->setAlwaysBounceVertical(true);
  fits.driver.drag({c, {c.x, c.y - 100}});
  EXPECT_FALSE(fits.delegate->log.empty());
  fits.driver.advance(1);
  EXPECT_EQ(fits.scroll->contentOffset(), (cg::Point{0, 0})) << "it bounces back";
}

TEST(ScrollViewTest, PinchZoomsAroundTheFingersWithTheZoomCallbacks) {
  ScrollStage s;
  ASSERT_NE(s.scroll->pinchGestureRecognizer(), nullptr);
  cg::Point c = ui::Driver::screenCenterOf(*s.scroll);
  // The fingers spread from 50 to 100 apart, so the scale becomes 2. The middle (150, 200) maps to
  // (300, 400), minus half the view gives (150, 200).
  s.driver.pinch(c, 50, 100);
  EXPECT_NEAR(s.scroll->zoomScale(), 2, 1e-9);
  // The content point under the middle of the fingers stays there.
  EXPECT_NEAR(s.scroll->contentOffset().x, 150, 1e-6);
  EXPECT_NEAR(s.scroll->contentOffset().y, 200, 1e-6);
  Log folded = s.delegate->folded();
  EXPECT_EQ(folded.front(), "willBeginZooming");
  EXPECT_EQ(folded.back(), "didEndZooming");
  // With the maximum at 1, no zoom range is left, so the scroll view drops its pinch recogniser.
  s.scroll->setMaximumZoomScale(1);
  EXPECT_EQ(s.scroll->pinchGestureRecognizer(), nullptr);
}

TEST(ScrollViewTest, ContentInsetsWidenTheRangeOfOffsets) {
  ScrollStage s;
  s.scroll->setContentSize({300, 1000});
  s.scroll->setContentInset({10, 0, 20, 0});
  // The top inset of 10 lets the offset go 10 above the content.
  EXPECT_EQ(s.scroll->minimumContentOffset(), (cg::Point{0, -10}));
  // 1000 + 20 bottom inset - 400 view height = 620.
  EXPECT_EQ(s.scroll->maximumContentOffset(), (cg::Point{0, 620}));
  // Scrolls just enough to show the rect's bottom edge: 900 + 50 - 400 = 550.
  s.scroll->scrollRectToVisible({{0, 900}, {10, 50}}, false);
  EXPECT_EQ(s.scroll->contentOffset(), (cg::Point{0, 550}));
  s.delegate->log.clear();
  s.scroll->setContentOffset({0, 100}, true);
  // The log is not folded here, so the animated move reports exactly one didScroll up front and
  // one end callback after.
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
  // Answer given for every touch, so a test can switch what the scroll view's own recognisers see.
  bool allow = false;
  int asked = 0;
  // Counts each time the scroll view asks whether one of its recognisers should receive a touch.
  bool gestureRecognizer(ui::GestureRecognizer&, const ui::Touch&) override {
    ++asked;
    return allow;
  }
};

}  // namespace

TEST(ScrollViewTest, ASubclassDecidesWhichTouchesItsOwnRecognisersSee) {
  ScrollStage s;
  auto choosy = std::make_shared<Choosy>(cg::Rect{{0, 100}, {300, 400}});
  // Removes the stage's own scroll view, so Choosy is the only scroll view under the finger.
  s.scroll->removeFromSuperview();
  s.window->rootViewController()->view()->addSubview(choosy);
  choosy->setContentSize({300, 2000});
  cg::Point c = ui::Driver::screenCenterOf(*choosy);
  s.driver.drag({c, {c.x, c.y - 60}, {c.x, c.y - 120}}, 0.5);
  s.driver.advance(3);
  EXPECT_GT(choosy->asked, 0);
  // Choosy was asked, but it refused every touch, so no pan began and the offset stayed at 0.
  EXPECT_EQ(choosy->contentOffset().y, 0) << "the pan never saw the finger";
  choosy->allow = true;
  s.driver.drag({c, {c.x, c.y - 60}, {c.x, c.y - 120}}, 0.5);
  s.driver.advance(3);
  EXPECT_GT(choosy->contentOffset().y, 0);
}

namespace {

// Content that records the touches it is handed.
class TouchLog : public ui::View {
 public:
  using ui::View::View;
  int began = 0;
  void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override {
    ++began;
    ui::View::touchesBegan(touches, event);
  }
};

// A scroll view that records and answers the two touch-arbitration questions.
class Arbiter : public ui::ScrollView {
 public:
  using ui::ScrollView::ScrollView;
  // Each flag can veto the answer; askedBegin and askedCancel record which content view each
  // question named.
  bool letBegin = true;
  bool letCancel = true;
  std::vector<ui::View*> askedBegin, askedCancel;
  bool touchesShouldBegin(const ui::TouchSet& touches, const ui::Event* event,
                          ui::View* contentView) override {
    askedBegin.push_back(contentView);
    // Both this flag and the base class's own decision must allow the touch to begin.
    return letBegin && ui::ScrollView::touchesShouldBegin(touches, event, contentView);
  }
  // Asked when a drag wants to take back a touch the content already holds; returning false keeps
  // it with the content.
  bool touchesShouldCancelInContentView(ui::View* view) override {
    askedCancel.push_back(view);
    return letCancel;
  }
};

}  // namespace

TEST(ScrollViewTest, TheScrollViewArbitratesTouchesOnItsContent) {
  struct Case {
    const char* name;
    bool letBegin, letCancel;
    bool contentGetsTheTouch, cancelAsked, scrolls;
  };
  // The booleans follow the field order: letBegin, letCancel, then the three expected outcomes.
  const Case cases[] = {
      {"content takes the touch, the drag takes it back", true, true, true, true, true},
      {"content keeps its touch", true, false, true, true, false},
      {"the touch never reaches the content", false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollStage s;
    auto arbiter = std::make_shared<Arbiter>(cg::Rect{{0, 100}, {300, 400}});
    auto content = std::make_shared<TouchLog>(cg::Rect{{0, 0}, {300, 2000}});
    // Added after the stage's own scroll view at the same frame, so the finger lands on the
    // arbiter.
    s.window->rootViewController()->view()->addSubview(arbiter);
    arbiter->addSubview(content);
    arbiter->setContentSize({300, 2000});
    arbiter->letBegin = c.letBegin;
    arbiter->letCancel = c.letCancel;
    cg::Point p = ui::Driver::screenCenterOf(*arbiter);
    auto ids = s.driver.touchDown({p});
    // Touch-down asks once about the content under the finger, before any movement.
    ASSERT_EQ(arbiter->askedBegin, std::vector<ui::View*>{content.get()});
    EXPECT_EQ(content->began, c.contentGetsTheTouch ? 1 : 0);
    // The finger rests long enough for the content to hold it, then drags.
    s.driver.advance(ui::ScrollView::kContentTouchDelay + 0.05);
    // Eight steps of 15 points drag the finger 120 points up after the delay.
    for (int i = 1; i <= 8; ++i) {
      s.driver.advance(0.02);
      s.driver.touchMove({{ids[0], {p.x, p.y - 15.0 * i}}});
    }
    s.driver.touchUp(ids);
    s.driver.advance(3);
    // Cancelling is asked only when the content actually received the touch.
    EXPECT_EQ(!arbiter->askedCancel.empty(), c.cancelAsked);
    if (c.cancelAsked) {
      EXPECT_EQ(arbiter->askedCancel.front(), content.get());
    }
    EXPECT_EQ(arbiter->contentOffset().y > 0, c.scrolls);
  }
}

TEST(ScrollViewTest, APinchPastTheLimitBouncesBackWithTheFlagUpMeanwhile) {
  ScrollStage s;
  cg::Point c = ui::Driver::screenCenterOf(*s.scroll);
  // The fingers start 50 points apart at scale 1.
  auto ids = s.driver.touchDown({{c.x - 25, c.y}, {c.x + 25, c.y}});
  for (int i = 1; i <= 10; ++i) {
    s.driver.advance(0.02);
    double half = 25 + 12.5 * i;  // up to six times the first distance
    s.driver.touchMove({{ids[0], {c.x - half, c.y}}, {ids[1], {c.x + half, c.y}}});
  }
  EXPECT_TRUE(s.scroll->isZooming());
  EXPECT_TRUE(s.scroll->isZoomBouncing());
  // Unresisted, a sixfold spread would give scale 6. Past the maximum the scale still grows, but
  // by less.
  EXPECT_GT(s.scroll->zoomScale(), 4) << "past the limit the content follows, more stiffly";
  EXPECT_LT(s.scroll->zoomScale(), 6);
  double released = s.scroll->zoomScale();
  s.driver.touchUp(ids);
  s.delegate->log.clear();

  // Halfway through the bounce, the scale is falling back toward 4 but has not reached it.
  s.driver.advance(ui::ScrollView::kZoomBounceDuration / 2);
  EXPECT_FALSE(s.scroll->isZooming());
  EXPECT_TRUE(s.scroll->isZoomBouncing());
  EXPECT_LT(s.scroll->zoomScale(), released);
  EXPECT_GT(s.scroll->zoomScale(), 4);
  EXPECT_EQ(s.delegate->folded().front(), "didZoom") << "the delegate follows the bounce";

  s.driver.advance(ui::ScrollView::kZoomBounceDuration);
  EXPECT_FALSE(s.scroll->isZoomBouncing());
  EXPECT_EQ(s.scroll->zoomScale(), 4);
  EXPECT_EQ(s.delegate->folded().back(), "didEndZooming");
  // Counted on the raw log, since folding would hide a second didEndZooming.
  EXPECT_EQ(std::count(s.delegate->log.begin(), s.delegate->log.end(), "didEndZooming"), 1)
      << "the zoom ends once, after the bounce";
  // Within the limits nothing bounces.
  s.delegate->log.clear();
  // Pinches from 100 to 50 apart, halving the scale from 4 to 2, inside the limits.
  s.driver.pinch(c, 100, 50);
  EXPECT_FALSE(s.scroll->isZoomBouncing());
  EXPECT_NEAR(s.scroll->zoomScale(), 2, 1e-9);
  EXPECT_EQ(s.delegate->folded().back(), "didEndZooming");
}
