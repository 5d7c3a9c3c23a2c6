// The clipping view: turns, crop-to-size hand-offs, reset and cancel, fitting to the grid,
// edit data, the sticker glide test and the gestures it reports.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/photo/MZClippingView.h"
#include "editor/photo/MZZoomingView.h"
#include "editor/photo/Registration.h"
#include "editor/toolkit/MZDataFilterImageView.h"
#include "editor/toolkit/MZEditingProtocol.h"
#include "editor/toolkit/MZTipsGuideManager.h"
#include "editor/toolkit/Registration.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/Window.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/ManualTime.h"
#include "tests/support/WindowStage.h"

namespace {

namespace E = UIView_MZEditingProtocol;

// Compares each edge and size separately, within the tolerance (1e-6 by default).
void expectClippingRect(const cg::Rect& actual, const cg::Rect& expected, double tolerance = 1e-6) {
  EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
  EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
  EXPECT_NEAR(actual.width(), expected.width(), tolerance);
  EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

bool finite(const cg::Rect& r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

// Records the delegate's calls by name. Angles handed over in crop-to-size mode go to turns.
struct ClippingRecorder : MZClippingViewDelegate {
  std::vector<std::string> events;
  std::vector<long> turns;
  std::vector<cg::Rect> blockFrames;
  bool giveBlock = true;
  // When giveBlock is true, each zoom start returns a callback that stores the rects it receives.
  // The turn test counts one call for each of its eight turns.
  std::function<void(cg::Rect)> mz_clippingViewWillBeginZooming(MZClippingView&) override {
    events.push_back("willBeginZooming");
    if (!giveBlock) return nullptr;
    return [this](cg::Rect r) { blockFrames.push_back(r); };
  }
  void mz_clippingViewDidZoom(MZClippingView&) override {
    // Repeated didZoom calls in a row are stored once, so event lists compare the same however
    // many zoom steps there are.
    if (events.empty() || events.back() != "didZoom") events.push_back("didZoom");
  }
  void mz_clippingViewDidEndZooming(MZClippingView&) override { events.push_back("didEndZooming"); }
  void mz_clippingViewWillBeginDragging(MZClippingView&) override {
    events.push_back("willBeginDragging");
  }
  void mz_clippingViewDidEndDecelerating(MZClippingView&) override {
    events.push_back("didEndDecelerating");
  }
  void qn_rotate_angle(MZClippingView&, long angle) override { turns.push_back(angle); }
};

// A 375 x 500 picture in a clipping view centred on a full-screen container.
struct ClippingViewStage : omvi::testing::WindowStage {
  std::shared_ptr<ui::View> container = std::make_shared<ui::View>(cg::Rect::make(0, 0, 375, 812));
  // The view is centred vertically in the 812-point container: (812 - 500) / 2 = 156.
  std::shared_ptr<MZClippingView> view = MZClippingView::create(cg::Rect::make(0, 156, 375, 500));
  std::shared_ptr<ClippingRecorder> recorder = std::make_shared<ClippingRecorder>();
  ClippingViewStage() : WindowStage(cg::Rect::make(0, 0, 375, 812)) {
    ui::registerClasses();
    editor_toolkit::registerClasses();
    editor_photo::registerClasses();
    // The tips guide is switched off while the view is set up.
    MZTipsGuideManager::manager()->setEnable(false);
    window->addSubview(container);
    container->addSubview(view);
    // The delegate, the edit area and then the picture are set, in that order. The edit area spans
    // x 20 to 355 and y 20 to 720.
    view->setClippingDelegate(recorder);
    view->setEditRect(cg::Rect::make(20, 20, 335, 700));
    view->setImage(ui::Image::imageWithCGImage(graphics_test::quadrantImage(375, 500)));
  }
  // Clears the crop-size option a test may have left on the shared manager.
  ~ClippingViewStage() { QNKVImageManager::manager()->option = nullptr; }
};

TEST(ClippingViewTest, FourTurnsEachWayComeBackToZero) {
  ClippingViewStage s;
  struct Case {
    bool clockwise;
    std::vector<long> angles;
  };
  for (const Case& k : {Case{false, {90, 180, 270, 0}}, Case{true, {-90, -180, -270, 0}}}) {
    for (long expected : k.angles) {
      // angle() changes at once, while the animation runs for up to 0.3 seconds. The second call
      // inside that time is dropped.
      s.view->rotateClockwise(k.clockwise);
      EXPECT_TRUE(s.view->isRotating());
      s.view->rotateClockwise(k.clockwise);  // ignored while the turn runs
      EXPECT_EQ(s.view->angle(), expected);
      omvi::testing::advanceSeconds(0.3);
      EXPECT_FALSE(s.view->isRotating());
      if (expected % 180 != 0) {
        EXPECT_EQ(std::abs(s.view->transform().b), 1.0) << "a quarter turn from the angle table";
        // 500 x 375 on screen, fitted into the edit area.
        double k2 = std::min(335 / 500.0, 700 / 375.0);
        expectClippingRect(s.view->frame(), cg::Rect::make(20, 370 - 375 * k2 / 2, 335, 375 * k2),
                           1e-6);
      }
    }
  }
  // Eight turns in all, each ending one zoom and calling the returned callback once.
  EXPECT_EQ(std::count(s.recorder->events.begin(), s.recorder->events.end(), "didEndZooming"), 8);
  EXPECT_EQ(s.recorder->blockFrames.size(), 8u);
}

TEST(ClippingViewTest, CropToSizeHandsEachTapOverAsOneQuarterStep) {
  ClippingViewStage s;
  auto option = std::make_shared<PGGalleryOption>();
  option->setCrop(Json{{"width", 300}, {"height", 200}});
  option->setCropWidth(300);
  option->setCropHeight(200);
  QNKVImageManager::manager()->option = option;

  // The manager's option alone does not divert a full edit's turn.
  s.view->rotateClockwise(true);
  EXPECT_EQ(s.view->angle(), -90);
  EXPECT_TRUE(s.recorder->turns.empty());
  omvi::testing::advanceSeconds(0.3);
  s.view->reset();
  omvi::testing::advanceSeconds(0.3);

  // In crop-to-size mode each call hands -90 to the delegate and starts no animation. isRotating
  // never blocks the next call, so all three quick calls get through.
  s.view->setCropsToSize(true);
  for (int i = 0; i < 3; ++i) s.view->rotateClockwise(true);
  EXPECT_EQ(s.recorder->turns, (std::vector<long>{-90, -90, -90}))
      << "quick taps, each one quarter";
  EXPECT_EQ(s.view->angle(), 0);
  EXPECT_FALSE(s.view->isRotating());
  EXPECT_EQ(s.view->transform(), cg::AffineTransform::identity()) << "no animation of its own";

  // With a crop width of 0 the view turns by itself again: no fourth angle is handed over, and the
  // angle becomes -90.
  option->setCropWidth(0);
  s.view->rotateClockwise(true);
  EXPECT_EQ(s.recorder->turns.size(), 3u) << "a crop without a width is no crop to size";
  EXPECT_EQ(s.view->angle(), -90);
}

TEST(ClippingViewTest, ResetRunsOnceAtATimeAndCancelNeedsACropChange) {
  ClippingViewStage s;
  cg::Rect start = s.view->frame();
  double zoom = s.view->zoomScale();
  // Cancel before any crop change leaves the frame and zoom as they were.
  s.view->cancel();
  expectClippingRect(s.view->frame(), start);
  EXPECT_EQ(s.view->zoomScale(), zoom);

  s.view->setCropRect(cg::Rect::make(40, 200, 200, 300));
  cg::Rect cropped = s.view->frame();
  EXPECT_TRUE(s.view->canReset());
  s.view->setCropRect(cg::Rect::make(60, 250, 150, 150));
  // After two crops, cancel goes back to the frame of the first crop, not to the starting one.
  s.view->cancel();
  expectClippingRect(s.view->frame(), cropped);

  s.view->rotateClockwise(false);
  omvi::testing::advanceSeconds(0.3);
  s.recorder->events.clear();
  s.view->reset();
  EXPECT_TRUE(s.view->isReseting());
  // A second reset while the first one runs is dropped: only one zoom start and one zoom end are
  // heard.
  s.view->reset();
  omvi::testing::advanceSeconds(0.3);
  EXPECT_FALSE(s.view->isReseting());
  auto& heard = s.recorder->events;
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "willBeginZooming"), 1)
      << "the second reset did nothing";
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "didEndZooming"), 1);
  // Upright, at the scale of the first crop, centred on the container.
  EXPECT_EQ(s.view->angle(), 0);
  EXPECT_EQ(s.view->transform(), cg::AffineTransform::identity());
  EXPECT_DOUBLE_EQ(s.view->zoomScale(), s.view->first_minimumZoomScale());
  EXPECT_DOUBLE_EQ(s.view->first_minimumZoomScale(), 0.6);
  // Worked number: the 375 x 500 picture at 0.6 is 225 x 300. Centred on the 375 x 812 container,
  // it sits at x = (375 - 225) / 2 = 75 and y = (812 - 300) / 2 = 256.
  expectClippingRect(s.view->frame(), cg::Rect::make(75, 256, 225, 300), 1e-6);
  EXPECT_FALSE(s.view->canReset());
}

TEST(ClippingViewTest, ACropRightAfterThePictureKeepsTheGeometryFinite) {
  ClippingViewStage s;
  // Content as wide as the view: no scroll range, so no relative position.
  s.view->setContentOffset({0.25, 0.5});
  s.view->setCropRect(cg::Rect::make(30, 180, 300, 400));
  EXPECT_TRUE(finite(s.view->frame()));
  EXPECT_TRUE(std::isfinite(s.view->contentOffset().x) && std::isfinite(s.view->contentOffset().y));
  EXPECT_TRUE(std::isfinite(s.view->zoomScale()));
  auto data = s.view->photoEditData();
  ASSERT_TRUE(data);
  const auto* geometry = data->get<omvi::editor::EditDictionary::Level>("MZClippingViewData");
  ASSERT_TRUE(geometry && *geometry);
  for (const auto& [key, value] : (*geometry)->entries()) {
    if (const auto* n = std::get_if<double>(&value)) {
      EXPECT_TRUE(std::isfinite(*n)) << key;
    }
    if (const auto* list = std::get_if<omvi::editor::EditDictionary::Numbers>(&value)) {
      for (double v : *list) EXPECT_TRUE(std::isfinite(v)) << key;
    }
  }
}

TEST(ClippingViewTest, TurningAViewWithNoSizeKeepsItsZoom) {
  ClippingViewStage s;
  // A zero-sized frame; the turn must still finish with the zoom unchanged and a finite offset.
  s.view->setFrame(cg::Rect::make(0, 0, 0, 0));
  const double zoom = s.view->zoomScale();
  s.view->rotateClockwise(true);
  omvi::testing::advanceSeconds(0.3);
  EXPECT_EQ(s.view->angle(), -90);
  EXPECT_EQ(s.view->zoomScale(), zoom);
  EXPECT_TRUE(std::isfinite(s.view->contentOffset().x) && std::isfinite(s.view->contentOffset().y));
}

TEST(ClippingViewTest, GrowingWithTheGridOnlyWhenTheGridLeavesThePicture) {
  ClippingViewStage s;
  s.view->setCropRect(cg::Rect::make(50, 250, 200, 250));
  cg::Rect before = s.view->frame();
  cg::Rect picture = s.view->convertRectToView(s.view->zoomingView()->frame(), s.container.get());
  // Inside, and up to half a point past the right and bottom edges.
  s.view->zoomInToRect(cg::Rect::make(picture.minX() + 10, picture.minY() + 10,
                                      picture.width() - 9.6, picture.height() - 9.6));
  expectClippingRect(s.view->frame(), before);
  // A rect reaching 5 points left of the picture grows the frame to that edge.
  s.view->zoomInToRect(cg::Rect::make(picture.minX() - 5, before.minY(), 100, 100));
  EXPECT_NEAR(s.view->frame().minX(), picture.minX() - 5, 1e-6);
}

TEST(ClippingViewTest, FittingWhileTheFingerDragsCompletesNoAtOnce) {
  ClippingViewStage s;
  s.view->setUseGesture(true);
  s.view->setCropRect(cg::Rect::make(40, 200, 300, 400));
  cg::Point c = ui::Driver::screenCenterOf(*s.view);
  auto ids = s.driver.touchDown({c});
  s.driver.touchMove({{ids[0], {c.x + 10, c.y + 10}}});
  s.driver.touchMove({{ids[0], {c.x + 20, c.y + 20}}});
  ASSERT_TRUE(s.view->isDragging());
  std::vector<bool> done;
  // While a finger drags, the fit answers false at once. After the touch ends, the same fit
  // completes with true within 0.3 seconds.
  s.view->zoomOutToRect(cg::Rect::make(40, 200, 300, 400),
                        [&](bool finished) { done.push_back(finished); });
  EXPECT_EQ(done, std::vector<bool>{false});
  s.driver.touchUp(ids);
  omvi::testing::advanceSeconds(1);
  s.view->zoomOutToRect(cg::Rect::make(40, 200, 300, 400),
                        [&](bool finished) { done.push_back(finished); });
  omvi::testing::advanceSeconds(0.3);
  EXPECT_EQ(done, (std::vector<bool>{false, true}));
}

TEST(ClippingViewTest, OwnGesturesOnlyWhenAskedAndReportedInTheDeviceOrder) {
  ClippingViewStage s;
  s.view->setCropRect(cg::Rect::make(40, 200, 300, 400));
  s.recorder->events.clear();
  cg::Point c = ui::Driver::screenCenterOf(*s.view);
  // useGesture is off by default, so this drag reaches no recogniser and the recorder hears
  // nothing.
  s.driver.drag({c, {c.x + 30, c.y}, {c.x + 60, c.y}}, 0.3);
  omvi::testing::advanceSeconds(1);
  EXPECT_TRUE(s.recorder->events.empty()) << "useGesture NO: the recognisers get no touch";

  s.view->setUseGesture(true);
  // After useGesture is switched on, a pinch from 80 to 160 points apart zooms in and reports a
  // start, zoom steps and an end.
  s.driver.pinch(c, 80, 160, 0.3);
  omvi::testing::advanceSeconds(1);
  ASSERT_FALSE(s.recorder->events.empty());
  EXPECT_EQ(s.recorder->events.front(), "willBeginZooming");
  EXPECT_EQ(s.recorder->events.back(), "didEndZooming");
  EXPECT_NE(std::find(s.recorder->events.begin(), s.recorder->events.end(), "didZoom"),
            s.recorder->events.end());
  EXPECT_GT(s.view->zoomScale(), s.view->minimumZoomScale());

  s.recorder->events.clear();
  s.driver.drag({c, {c.x - 10, c.y}, {c.x - 20, c.y}}, 1.0);
  omvi::testing::advanceSeconds(3);
  EXPECT_EQ(s.recorder->events,
            (std::vector<std::string>{"willBeginDragging", "didEndDecelerating"}));
}

TEST(ClippingViewTest, EditDataCarriesGeometryOnlyWhenItDiffersFromUntouched) {
  ClippingViewStage s;
  // An untouched view gives no edit data. A filter change alone stores only the layers' key, not
  // the geometry.
  EXPECT_FALSE(s.view->photoEditData()) << "untouched, nothing in the layers";
  E::changeFilterType(*s.view, 2);
  auto layersOnly = s.view->photoEditData();
  ASSERT_TRUE(layersOnly);
  EXPECT_FALSE(layersOnly->contains("MZClippingViewData"));
  EXPECT_TRUE(layersOnly->contains("MZClippingViewData_zoomingView"));

  s.view->setCropRect(cg::Rect::make(33, 201, 271, 333));
  s.view->rotateClockwise(true);
  omvi::testing::advanceSeconds(0.3);
  auto data = s.view->photoEditData();
  ASSERT_TRUE(data && data->contains("MZClippingViewData"));
  const auto* geometry = data->get<omvi::editor::EditDictionary::Level>("MZClippingViewData");
  ASSERT_TRUE(geometry && *geometry);
  // After a crop and a turn, the geometry is stored as ten entries.
  EXPECT_EQ((*geometry)->count(), 10u);

  auto other = MZClippingView::create(cg::Rect::make(0, 156, 375, 500));
  s.container->addSubview(other);
  other->setImage(ui::Image::imageWithCGImage(graphics_test::quadrantImage(375, 500)));
  other->setPhotoEditData(data);
  expectClippingRect(other->frame(), s.view->frame(), 1e-6);
  EXPECT_EQ(other->angle(), -90);
  // A view given this data comes back with the same frame, angle and filter. The scales are
  // restored at float precision.
  EXPECT_EQ(other->zoomScale(), static_cast<double>(static_cast<float>(s.view->zoomScale())))
      << "the scales come back at single precision";
  EXPECT_EQ(other->minimumZoomScale(),
            static_cast<double>(static_cast<float>(s.view->minimumZoomScale())));
  EXPECT_EQ(E::getFilterType(*other), 2);

  // Broken geometry is left out whole; the layers still get theirs.
  omvi::editor::EditDictionary brokenGeometry = **geometry;
  // One bad entry (a string where a frame is expected) makes the whole geometry be skipped: the
  // third view keeps its created frame but still gets filter type 2.
  brokenGeometry.set("MZClippingViewData_frame", std::string("wide"));
  omvi::editor::EditDictionary broken = *data;
  broken.set("MZClippingViewData",
             std::make_shared<const omvi::editor::EditDictionary>(brokenGeometry));
  auto third = MZClippingView::create(cg::Rect::make(0, 156, 375, 500));
  s.container->addSubview(third);
  third->setPhotoEditData(broken);
  expectClippingRect(third->frame(), cg::Rect::make(0, 156, 375, 500));
  EXPECT_EQ(E::getFilterType(*third), 2);
}

TEST(ClippingViewTest, AStickerGlidesBackOnlyWhenItLeavesTheVisibleCropArea) {
  ClippingViewStage s;
  s.view->setCropRect(cg::Rect::make(0, 156, 375, 500));
  // The screen scale is 1, and each rect is divided by the zoom z, so its screen size in points is
  // the numbers before the division.
  E::setScreenScale(*s.view, 1);
  auto glide = s.view->zoomingView()->moveCenter();
  ASSERT_TRUE(glide);
  double z = s.view->zoomScale();
  // The visible area less 44 points on each side, in the zooming view's own points.
  struct Case {
    const char* name;
    cg::Rect rect;
    bool back;
  };
  // In screen points, the second rect spans x -40 to 50, which passes the 44-point inset by 6. The
  // third spans -40 to 40, which stops 4 points short of it and so glides back.
  const std::vector<Case> cases = {
      {"in the middle", cg::Rect::make(150 / z, 200 / z, 50 / z, 50 / z), false},
      {"overlapping the inset area by 6 points", cg::Rect::make(-40 / z, 200 / z, 90 / z, 50 / z),
       false},
      {"only in the 44-point margin", cg::Rect::make(-40 / z, 200 / z, 80 / z, 50 / z), true},
      {"far outside", cg::Rect::make(1000 / z, 2000 / z, 50 / z, 50 / z), true},
  };
  for (const Case& k : cases) EXPECT_EQ(glide(k.rect), k.back) << k.name;
}

// The turn the screen shows for `view` now, in degrees.
double shownDegrees(const ui::View& view) {
  // For a rotation, b / a = tan(angle), so atan2 gives the turn the presentation layer shows right
  // now.
  cg::AffineTransform t = view.layer()->presentationLayer()->affineTransform();
  return std::atan2(t.b, t.a) * 180 / M_PI;
}

TEST(ClippingViewTest, TheScreenFollowsATurnAndAResetMidTurnTakesOverWithoutAJump) {
  ClippingViewStage s;
  s.view->rotateClockwise(true);
  EXPECT_NEAR(shownDegrees(*s.view), 0, 1e-9) << "the screen starts upright";
  omvi::testing::advanceSeconds(0.05);
  double early = shownDegrees(*s.view);
  EXPECT_LT(early, -1);
  EXPECT_GT(early, -90);
  omvi::testing::advanceSeconds(0.05);
  double later = shownDegrees(*s.view);
  EXPECT_LT(later, early) << "the spring turns on towards -90 without swinging back";
  EXPECT_GT(later, -90);

  // A reset in the middle of the turn starts from the angle on screen. The turn flag clears within
  // 0.1 seconds, and the view is upright after 0.2 more. Two zoom ends are heard: one for the turn
  // and one for the reset.
  s.view->reset();
  EXPECT_NEAR(shownDegrees(*s.view), later, 1e-9) << "the reset starts where the screen is";
  EXPECT_TRUE(s.view->isRotating());
  omvi::testing::advanceSeconds(0.1);
  EXPECT_GT(shownDegrees(*s.view), later) << "turning back";
  EXPECT_FALSE(s.view->isRotating()) << "the interrupted turn still ends";
  omvi::testing::advanceSeconds(0.2);
  EXPECT_NEAR(shownDegrees(*s.view), 0, 1e-9);
  EXPECT_EQ(s.view->angle(), 0);
  EXPECT_FALSE(s.view->isReseting());
  EXPECT_EQ(std::count(s.recorder->events.begin(), s.recorder->events.end(), "didEndZooming"), 2);
}

TEST(ClippingViewTest, APinchPastTheMinimumKeepsThePictureCentredWhileItBouncesBack) {
  ClippingViewStage s;
  s.view->setUseGesture(true);
  cg::Point c = ui::Driver::screenCenterOf(*s.view);
  auto ids = s.driver.touchDown({{c.x - 100, c.y}, {c.x + 100, c.y}});
  for (int i = 1; i <= 6; ++i) {
    omvi::testing::advanceSeconds(0.02);
    // The half distance goes from 87.5 down to 25 over six moves, a quarter of the starting 100.
    double half = 100 - 12.5 * i;  // down to a quarter of the first distance
    s.driver.touchMove({{ids[0], {c.x - half, c.y}}, {ids[1], {c.x + half, c.y}}});
  }
  auto zooming = s.view->zoomingView();
  EXPECT_TRUE(s.view->isZoomBouncing());
  EXPECT_LT(s.view->zoomScale(), 1);
  // Smaller than the view, the picture sits in its middle rather than at its corner.
  EXPECT_EQ(zooming->center(), (cg::Point{187.5, 250}));
  s.driver.touchUp(ids);
  s.recorder->events.clear();
  // Half a bounce after the fingers lift, it is still bouncing below 1. After a full duration
  // more, the scale is 1, and only a zoom step and the zoom end have been heard since the fingers
  // lifted.
  omvi::testing::advanceSeconds(ui::ScrollView::kZoomBounceDuration / 2);
  EXPECT_TRUE(s.view->isZoomBouncing());
  EXPECT_FALSE(s.view->isZooming());
  EXPECT_LT(s.view->zoomScale(), 1);
  EXPECT_EQ(zooming->center(), (cg::Point{187.5, 250}));
  omvi::testing::advanceSeconds(ui::ScrollView::kZoomBounceDuration);
  EXPECT_FALSE(s.view->isZoomBouncing());
  EXPECT_EQ(s.view->zoomScale(), 1);
  EXPECT_EQ(s.recorder->events, (std::vector<std::string>{"didZoom", "didEndZooming"}));
}

}  // namespace
