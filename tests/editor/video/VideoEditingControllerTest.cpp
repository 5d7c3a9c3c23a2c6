// The video editor's screen: set-up from the attributes, the tools opened at start, clip mode,
// the bars, cancel and finish.
#include "editor/video/MZVideoEditingController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/EditingResources.h"
#include "editor/photo/MZEditingProtocol.h"
#include "editor/video/MZVideoEdit.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/foundation/AssertionHandler.h"
#include "platform/foundation/Bundle.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/Number.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "testing/EditClip.h"
#include "tests/editor/video/ExportRun.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;
using namespace UIView_MZEditingProtocol;

namespace {

fs::path clip() {
  const fs::path path = omvi::testing::sandbox() / "controller-clip.mp4";
  if (!fs::exists(path)) {
    edit::writeClip(path, {.width = 64, .height = 48, .fps = 10, .seconds = 4,
                           .sound = edit::ClipOptions::Sound::None});
  }
  return path;
}

class Recorder : public MZVideoEditingControllerDelegate {
 public:
  bool modern = true;
  int cancels = 0, oldCancels = 0, finishes = 0;
  std::shared_ptr<MZVideoEdit> edit;
  bool implementsDidCancel() const override { return modern; }
  void mz_VideoEditingControllerDidCancel(MZVideoEditingController&) override { ++cancels; }
  void mz_VideoEditingController_didCancelPhotoEdit(MZVideoEditingController&,
                                                    std::shared_ptr<MZVideoEdit>) override {
    ++oldCancels;
  }
  void mz_VideoEditingController_didFinishPhotoEdit(MZVideoEditingController&,
                                                    std::shared_ptr<MZVideoEdit> e) override {
    ++finishes;
    edit = std::move(e);
  }
};

struct Editor {
  ui::Driver driver;
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<MZVideoEditingController> editor = std::make_shared<MZVideoEditingController>();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

  explicit Editor(unsigned long operationType = MZVideoEditOperationTypeAll,
                  unsigned long defaultType = 0,
                  std::vector<objc::Dictionary::Entry> attrs = {}) {
    const fs::path app = omvi::testing::sandbox() / "App.app";
    fs::create_directories(app);
    app::installEditingResources(app);
    ns::Bundle::setMainBundlePath(app);
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    editor->setVideoAsset(av::Asset::assetWithPath(clip()), nullptr);
    editor->operationType = operationType;
    editor->setDefaultOperationType(defaultType);
    editor->setOperationAttrs(std::make_shared<objc::Dictionary>(std::move(attrs)));
    editor->setDelegate(recorder);
    auto navigation = std::make_shared<ui::NavigationController>(editor);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    // The editor draws its own top bar.
    navigation->setNavigationBarHidden(true);
    root->presentViewController(navigation, false);
    driver.pump();
  }
  ~Editor() {
    if (auto canvas = editor->editingView()) canvas->pauseVideo();
  }
  MZVideoEditingView& canvas() { return *editor->editingView(); }
};

std::vector<std::string> reportedWhile(const std::function<void()>& work) {
  auto& handler = ns::AssertionHandler::currentHandler();
  size_t before = handler.failures().size();
  work();
  std::vector<std::string> out;
  auto all = handler.failures();
  for (size_t i = before; i < all.size(); ++i) out.push_back(all[i].description);
  return out;
}

objc::Id number(double v) { return std::make_shared<objc::Number>(v); }

TEST(VideoEditingControllerTest, ClipDurationsOutsideTheirRulesAreReported) {
  const std::string first = "Must be greater than 0 and less than MZVideoEditClipMaxDurationAttributeName";
  const std::string second = "Must be greater than MZVideoEditClipMinDurationAttributeName";
  struct Case {
    double min, max;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {0, 0, {first}},
      {3, 2, {first, second}},
      {2, 2, {first, second}},
      {1, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + " " + std::to_string(c.max));
    std::unique_ptr<Editor> e;
    auto messages = reportedWhile([&] {
      e = std::make_unique<Editor>(
          MZVideoEditOperationTypeAll, 0,
          std::vector<objc::Dictionary::Entry>{
              {MZVideoEditClipMinDurationAttributeName, number(c.min)},
              {MZVideoEditClipMaxDurationAttributeName, number(c.max)}});
    });
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(e->canvas().minClippingDuration(), c.min);
    EXPECT_EQ(e->canvas().maxClippingDuration(), c.max);
  }
}

TEST(VideoEditingControllerTest, ClipOpensFirstThenTheNextDefaultToolAfterConfirmOrCancel) {
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirm" : "cancel");
    Editor e(MZVideoEditOperationTypeAll,
             MZVideoEditOperationTypeClip | MZVideoEditOperationTypeDraw);
    EXPECT_TRUE(e.canvas().isClipping());
    EXPECT_EQ(e.editor->initSelectedOperationType(), MZVideoEditOperationTypeDraw);
    ASSERT_TRUE(e.editor->clipToolbar());
    if (confirm) {
      e.editor->mz_videoClipToolbarDidFinish(*e.editor->clipToolbar());
    } else {
      e.editor->mz_videoClipToolbarDidCancel(*e.editor->clipToolbar());
    }
    e.driver.advance(0.5);
    EXPECT_FALSE(e.canvas().isClipping());
    EXPECT_TRUE(drawEnable(e.canvas()));
    EXPECT_EQ(e.editor->initSelectedOperationType(), 0u);
    EXPECT_EQ(e.recorder->cancels + e.recorder->finishes, 0);
  }
}

TEST(VideoEditingControllerTest, ADefaultToolNotOfferedOpensNothing) {
  Editor e(MZVideoEditOperationTypeDraw, MZVideoEditOperationTypeText);
  EXPECT_EQ(e.editor->initSelectedOperationType(), 0u);
  EXPECT_FALSE(e.editor->view()->viewWithTag(MZVideoEditingController::kTextBarTag));
  EXPECT_FALSE(drawEnable(e.canvas()));
}

TEST(VideoEditingControllerTest, TrimmingOnlyEndsTheEditorFromTheClipToolbar) {
  Editor e(MZVideoEditOperationTypeClip, MZVideoEditOperationTypeClip);
  EXPECT_TRUE(e.canvas().isClipping());
  e.editor->mz_videoClipToolbarDidCancel(*e.editor->clipToolbar());
  EXPECT_EQ(e.recorder->cancels, 1);
  EXPECT_EQ(av::AudioSession::sharedInstance()->lastSetActiveOptions(),
            av::kAudioSessionSetActiveOptionNotifyOthersOnDeactivation);
  EXPECT_FALSE(av::AudioSession::sharedInstance()->isActive());
}

TEST(VideoEditingControllerTest, TheFilterAttributeAppliesOnlyInItsRange) {
  struct Case {
    double value;
    long type;
  };
  for (const Case& c : {Case{400, 1}, Case{411, 12}, Case{399, 0}, Case{412, 0}}) {
    SCOPED_TRACE(c.value);
    Editor e(MZVideoEditOperationTypeAll, 0, {{MZVideoEditFilterAttributeName, number(c.value)}});
    EXPECT_EQ(getFilterType(e.canvas()), c.type);
  }
}

TEST(VideoEditingControllerTest, FinishWithoutEditsAnswersNilAndCancelPrefersTheNewerMethod) {
  Editor e;
  e.editor->finishButtonClick();
  e.editor->finishButtonClick();  // a second OK while the first runs starts nothing
  e.driver.advance(0.1);
  EXPECT_EQ(e.recorder->finishes, 1);
  EXPECT_EQ(e.recorder->edit, nullptr);
  e.editor->cancelButtonClick();
  e.recorder->modern = false;
  e.editor->cancelButtonClick();
  EXPECT_EQ(e.recorder->cancels, 1);
  EXPECT_EQ(e.recorder->oldCancels, 1);
}

TEST(VideoEditingControllerTest, BarsHideDuringADrawAndComeBackOneSecondAfterTheLast) {
  Editor e;
  e.editor->mz_photoEditDrawBegan();
  e.driver.advance(0.5);
  EXPECT_TRUE(e.editor->isHideNaviBar());
  EXPECT_EQ(e.editor->naviBar()->alpha(), 0);
  e.editor->mz_photoEditDrawEnded();
  e.driver.advance(0.6);
  e.editor->mz_photoEditDrawBegan();
  e.editor->mz_photoEditDrawEnded();  // reschedules
  e.driver.advance(0.6);
  EXPECT_TRUE(e.editor->isHideNaviBar());
  e.driver.advance(0.7);
  EXPECT_FALSE(e.editor->isHideNaviBar());
  EXPECT_EQ(e.editor->naviBar()->alpha(), 1);
}

TEST(VideoEditingControllerTest, OneTextBarAtATime) {
  Editor e;
  e.editor->mz_editToolbar_mainDidSelectAtIndex(*e.editor->editToolbar(), MZEditToolbarType_text);
  e.editor->mz_editToolbar_mainDidSelectAtIndex(*e.editor->editToolbar(), MZEditToolbarType_text);
  int bars = 0;
  for (const auto& v : e.editor->view()->subviews()) {
    if (v->tag() == MZVideoEditingController::kTextBarTag) ++bars;
  }
  EXPECT_EQ(bars, 1);
}

}  // namespace

namespace {

TEST(VideoEditingControllerTest, TheTopBarsCancelTapReachesTheDelegate) {
  Editor e;
  e.driver.advance(0.5);
  ASSERT_TRUE(e.driver.tap("Cancel"));
  e.driver.advance(0.5);
  EXPECT_EQ(e.recorder->cancels, 1);
}

}  // namespace
