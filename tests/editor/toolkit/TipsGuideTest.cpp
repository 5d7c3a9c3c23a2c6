// Coach marks: the counters across restarts and the overlay's layout and taps.
#include <gtest/gtest.h>

#include <fstream>

#include "editor/toolkit/MZTipsGuide.h"
#include "editor/toolkit/MZTipsGuideManager.h"
#include "editor/toolkit/MZTipsGuideView.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"
#include "tests/support/ManualTime.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

// The single rect shown with every request. The file checks below look entries up with an empty
// rect list yet find the entries written with this one.
const std::vector<cg::Rect> kRect = {cg::Rect::make(10, 10, 40, 40)};

// Shows the list `times` through a fresh manager each time, as after a restart; answers what
// each request decided.
std::vector<bool> requests(const fs::path& caches, const std::string& cls,
                           const std::vector<std::string>& tips, unsigned long times, int count) {
  // Each pass builds a new manager on the same caches folder, so it reads what the previous pass
  // stored. It then registers the tips with the given count and asks whether to show them.
  std::vector<bool> shown;
  for (int i = 0; i < count; ++i) {
    MZTipsGuideManager manager(caches);
    manager.writeClass(cls, kRect, tips, times);
    shown.push_back(manager.isValidWithClass(cls, kRect, tips));
  }
  return shown;
}

TEST(MZTipsGuideManagerTest, CountsSurviveRestartsPerClassAndTexts) {
  fs::path caches = omvi::testing::sandbox() / "caches";
  // The main key for a class is a fixed string. The value pinned here is also the top-level key
  // used in the file below.
  EXPECT_EQ(MZTipsGuideManager::getMainKeyWithClass("MZStickerView"), "TVpTdGlja2VyVmlldw==");
  // A count of 1 shows the tips once across restarts. A count of 3 shows them three times and then
  // stops.
  EXPECT_EQ(requests(caches, "MZStickerView", {"Pinch"}, 1, 3),
            (std::vector<bool>{true, false, false}));
  EXPECT_EQ(requests(caches, "MZStickerBar", {"Hold"}, 3, 5),
            (std::vector<bool>{true, true, true, false, false}));
  // Another class with the same texts, the same class with other texts: counted apart.
  EXPECT_EQ(requests(caches, "MZStickerBar", {"Pinch"}, 1, 2), (std::vector<bool>{true, false}));
  EXPECT_EQ(requests(caches, "MZStickerView", {"Pinch", "Drag"}, 1, 2),
            (std::vector<bool>{true, false}));

  // The file: binary, class → texts → counter, -1 once used up.
  fs::path file = caches / "MZTipsGuideManager" / "MZTipsGuide.plist";
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.substr(0, 8), "bplist00");
  auto json = ns::PropertyList::parse(std::string_view(bytes));
  ASSERT_TRUE(json);
  EXPECT_EQ((*json)["TVpTdGlja2VyVmlldw=="][MZTipsGuideManager::getSubKeyWithRects({}, {"Pinch"})],
            -1);
  EXPECT_EQ(MZTipsGuideManager::getSubKeyWithRects(kRect, {"a", "b"}), "YSxi");

  // A counter of 0 shows every time and stays 0.
  (*json)["TVpTdGlja2VyVmlldw=="][MZTipsGuideManager::getSubKeyWithRects({}, {"Always"})] = 0;
  ASSERT_TRUE(ns::PropertyList::writeFile(*json, file, ns::PropertyList::Format::kBinary).ok());
  EXPECT_EQ(requests(caches, "MZStickerView", {"Always"}, 1, 3),
            (std::vector<bool>{true, true, true}));
  // Switched off: nothing.
  MZTipsGuideManager off(caches);
  off.setEnable(false);
  EXPECT_FALSE(off.isValidWithClass("MZStickerView", kRect, {"Always"}));
}

// Three wrong shapes are tried: a number where a dictionary is expected, a string counter, and a
// top-level array. Each one logs a read error to stderr and leaves the manager with no data, and
// the manager still works after a new write. A file that is not a property list at all also yields
// no data.
TEST(MZTipsGuideManagerTest, AFileOfTheWrongShapeIsARreadErrorAndChangesNothing) {
  fs::path caches = omvi::testing::sandbox() / "caches";
  EXPECT_EQ(requests(caches, "A", {"t"}, 3, 1), (std::vector<bool>{true}));
  fs::path file = caches / "MZTipsGuideManager" / "MZTipsGuide.plist";
  for (const Json& wrong :
       {Json{{"QQ==", 5}}, Json{{"QQ==", {{"dA==", "two"}}}}, Json::array({1, 2})}) {
    ASSERT_TRUE(ns::PropertyList::writeFile(wrong, file, ns::PropertyList::Format::kBinary).ok());
    testing::internal::CaptureStderr();
    MZTipsGuideManager manager(caches);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("MZTipsGuide read error:"), std::string::npos) << wrong.dump();
    EXPECT_TRUE(manager.datas().empty());
    manager.writeClass("A", kRect, {"t"}, 1);
    EXPECT_TRUE(manager.isValidWithClass("A", kRect, {"t"}));
  }
  std::ofstream(file) << "not a property list";
  MZTipsGuideManager garbage(caches);
  EXPECT_TRUE(garbage.datas().empty());
}

// A 375 by 812 key window. overlay gives the first tips view among its subviews, or null.
struct Screen {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(cg::Rect::make(0, 0, 375, 812));
  Screen() { window->makeKeyAndVisible(); }
  std::shared_ptr<MZTipsGuideView> overlay() const {
    for (const auto& v : window->subviews()) {
      if (auto tips = std::dynamic_pointer_cast<MZTipsGuideView>(v)) return tips;
    }
    return nullptr;
  }
};

// The first cut-out's centre (320, 715) lies in the lower right of the window. The masks then
// surround it: the top covers 0 to 700, the bottom runs from 730 with height 82, the left runs to
// 300, and the right starts at 340 with width 35. The third text has no rect and is ignored, so
// the count is 2.
TEST(MZTipsGuideViewTest, LayoutByQuadrantAndTwoTaps) {
  Screen screen;
  auto view = std::make_shared<MZTipsGuideView>();
  // First tip in the lower right quarter, second in the upper left.
  view->showInView(screen.window,
                   {cg::Rect::make(300, 700, 40, 30), cg::Rect::make(20, 40, 10, 10)},
                   {"Lower right", "Upper left", "ignored: no rectangle"});
  ASSERT_EQ(screen.overlay(), view);
  EXPECT_EQ(view->count(), 2);
  EXPECT_EQ(view->frame(), screen.window->bounds());
  EXPECT_EQ(view->btnMaskView()->frame(), cg::Rect::make(300, 700, 40, 30));
  EXPECT_EQ(view->topMaskView()->frame(), cg::Rect::make(0, 0, 375, 700));
  EXPECT_EQ(view->bottomMaskView()->frame(), cg::Rect::make(0, 730, 375, 82));
  EXPECT_EQ(view->leftMaskView()->frame(), cg::Rect::make(0, 700, 300, 30));
  EXPECT_EQ(view->rightMaskView()->frame(), cg::Rect::make(340, 700, 35, 30));
  // "right_down": the arrow above the cut-out ending at the centre, the label above the arrow.
  cg::Rect arrow = view->arrowView()->frame(), label = view->tipsLabel()->frame();
  EXPECT_DOUBLE_EQ(arrow.maxX(), 320);
  EXPECT_DOUBLE_EQ(arrow.maxY(), 700 - 8);
  EXPECT_DOUBLE_EQ(label.maxY(), arrow.minY() - 10);
  EXPECT_EQ(view->tipsLabel()->text(), "Lower right");
  EXPECT_EQ(view->arrowView()->image(), MZ_tipGuideViewBundleImageNamed("right_down"));

  // A tap anywhere moves on: "left_top" below the small cut-out, the label below the arrow.
  view->touchesEnded({}, nullptr);
  EXPECT_EQ(view->tipsLabel()->text(), "Upper left");
  arrow = view->arrowView()->frame();
  label = view->tipsLabel()->frame();
  EXPECT_DOUBLE_EQ(arrow.minX(), 25);
  EXPECT_DOUBLE_EQ(arrow.minY(), 50 + 8);
  EXPECT_DOUBLE_EQ(label.minY(), arrow.maxY() + 10);
  // The second tap fades the overlay out.
  view->touchesEnded({}, nullptr);
  EXPECT_EQ(screen.overlay(), view);
  omvi::testing::advanceSeconds(0.3);
  EXPECT_FALSE(screen.overlay());

  // A long text wraps at three quarters of the overlay, never narrower, or at the cut-out's
  // width when that is wider.
  std::string longText(300, 'w');
  for (int i = 8; i < 300; i += 9) longText[static_cast<std::size_t>(i)] = ' ';
  for (auto [width, wrap] : {std::pair{40.0, 375 * 0.75}, std::pair{330.0, 330.0}}) {
    auto wide = std::make_shared<MZTipsGuideView>();
    wide->showInView(screen.window, {cg::Rect::make(10, 400, width, 20)}, {longText});
    cg::Rect wrapped = wide->tipsLabel()->frame();
    EXPECT_LE(wrapped.size.width, wrap) << width;
    EXPECT_GT(wrapped.size.width, wrap / 2) << width;
    EXPECT_GT(wrapped.size.height, 40) << width;
    wide->removeFromSuperview();
  }

  // No pair: never added.
  auto none = std::make_shared<MZTipsGuideView>();
  // With no rects, the overlay is never added to the window.
  none->showInView(screen.window, std::vector<cg::Rect>{}, {"text"});
  EXPECT_FALSE(screen.overlay());
}

// The target's frame grows by 5 on each side, and the half points are dropped: 100.5 minus 5 gives
// 95.5, shown as 95, with width 50 plus 10 giving 60. A second request from an object of the same
// class shows nothing.
TEST(MZTipsGuideViewTest, AskingObjectsAreCountedByClassAndViewsGrowByFive) {
  Screen screen;
  auto asker = std::make_shared<ui::Label>();
  auto target = std::make_shared<ui::View>(cg::Rect::make(100.5, 200.5, 50, 20));
  mz_showInView(*asker, screen.window, std::vector<std::shared_ptr<ui::View>>{target}, {"Tip"});
  auto overlay = screen.overlay();
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->maskRect(), cg::Rect::make(95, 195, 60, 30));
  overlay->removeFromSuperview();
  mz_showInView(*asker, screen.window, std::vector<std::shared_ptr<ui::View>>{target}, {"Tip"});
  EXPECT_FALSE(screen.overlay());
  // The manager's file lies in the app's caches folder.
  EXPECT_EQ(MZTipsGuideManager::manager()->dataPath(),
            ns::cachesDirectory() / "MZTipsGuideManager" / "MZTipsGuide.plist");
  // The shared manager's file exists once a tip has been shown.
  EXPECT_TRUE(fs::exists(MZTipsGuideManager::manager()->dataPath()));
}

// A 10 by 10 image at scale 2 has 20 by 20 pixels, with only the left half opaque. Tinting with
// black at 0.8 alpha gives alpha 0.8 times 255, about 204, at pixel x 2. Pixel x 17 lies in the
// clear half and stays at 0. The size and scale are kept.
TEST(MZTipsGuideViewTest, TheMaskImageTintsWhereTheImageIsOpaque) {
  auto context = cg::Context::createImageContext({10, 10}, false, 2);
  context->setFillColor(ui::Color::whiteColor());
  context->fillRect(cg::Rect::make(0, 0, 5, 10));  // the left half opaque
  auto image = ui::Image::imageWithCGImage(context->makeImage(), 2);
  auto tinted = MZ_tipGuideViewMaskImage(*image, ui::Color::colorWithWhite(0, 0.8));
  ASSERT_TRUE(tinted);
  EXPECT_EQ(tinted->size(), (cg::Size{10, 10}));
  EXPECT_EQ(tinted->scale(), 2);
  cg::Pixel left = tinted->CGImage()->pixelAt(2, 10), right = tinted->CGImage()->pixelAt(17, 10);
  EXPECT_NEAR(left.a, 204, 1);
  EXPECT_EQ(left.r, 0);
  EXPECT_EQ(right.a, 0);
}

}  // namespace
