// The video editor's screen: set-up from the attributes or a reopened edit, the device it runs
// on, the tools opened at start, clip mode, the top bar, the sliding bars, the coach mark, cancel
// and finish (a failed export included).
#include "editor/video/MZVideoEditingController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/EditingResources.h"
#include "editor/toolkit/MZEasyNoticeBar.h"
#include "editor/toolkit/MZEditingProtocol.h"
#include "editor/toolkit/MZStickerContent.h"
#include "editor/toolkit/MZStickerView.h"
#include "editor/toolkit/MZTipsGuideManager.h"
#include "editor/toolkit/MZTipsGuideView.h"
#include "editor/toolkit/Registration.h"
#include "editor/toolkit/VexlorEditing.h"
#include "editor/video/MZAudioItem.h"
#include "editor/video/MZVideoEdit.h"
#include "editor/video/Registration.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/foundation/AssertionHandler.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UrlObject.h"
#include "platform/graphics/TextLayout.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/Array.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/Number.h"
#include "platform/objc/String.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Window.h"
#include "testing/EditClip.h"
#include "tests/editor/video/EditingApp.h"
#include "tests/editor/video/ExportRun.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;
using namespace UIView_MZEditingProtocol;

namespace {

// Writes the clip only if the sandbox has no file of that name yet, so later calls reuse it; the
// options of a later call are not checked against the file already there.
fs::path media(const std::string& name, const edit::ClipOptions& options) {
  const fs::path path = omvi::testing::sandbox() / name;
  if (!fs::exists(path)) edit::writeClip(path, options);
  return path;
}

// The default clip for editors: 4 s of 64 × 48 picture at 10 fps and no sound; trim and thumbnail
// tests depend on these numbers.
fs::path controllerClip() {
  return media("controller-clip.mp4", {.width = 64,
                                       .height = 48,
                                       .fps = 10,
                                       .seconds = 4,
                                       .sound = edit::ClipOptions::Sound::None});
}

// A background track: sound only.
fs::path tune() { return media("tune.m4a", {.seconds = 2, .video = false}); }

// Delegate that counts calls. With modern set to true, implementsDidCancel reports the newer
// cancel method, and the test expects that one to be used; set to false, the older one, which also
// gets the edit, is expected. edit keeps the edit from the last finish.
class ControllerRecorder : public MZVideoEditingControllerDelegate {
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

// How an editor is opened: the device, the tools, the attributes, the sheet it sits in and what
// it edits (the clip, another file or a finished edit reopened).
struct Opening {
  Json profile = Json::object();
  unsigned long operationType = MZVideoEditOperationTypeAll;
  unsigned long defaultType = 0;
  std::vector<objc::Dictionary::Entry> attrs = {};
  ui::ModalPresentationStyle style = ui::ModalPresentationStyle::FullScreen;
  fs::path video = {};
  std::shared_ptr<MZVideoEdit> edit = nullptr;
  std::shared_ptr<MZVideoEditingController> controller = nullptr;
  // The coach mark covers the screen: off unless a test is about it.
  bool coachMarks = false;
};

// The editor's classes by name, as the app has them.
void registerEditorClasses() {
  // Registers the UI, toolkit and video editor classes, so the editor's classes can be found by
  // name.
  ui::registerClasses();
  editor_toolkit::registerClasses();
  editor_video::registerClasses();
}

// The device profile of a test, back to the default afterwards.
struct ProfileScope {
  // Sets the device profile for the scope's lifetime; the destructor puts back a default
  // DeviceProfile so later tests don't inherit a pad, an old system version or another screen.
  explicit ProfileScope(const Json& profile) {
    ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(profile));
  }
  ~ProfileScope() { ui::Device::currentDevice()->setProfile(ui::DeviceProfile{}); }
};

// An editor presented full screen in a key window, with a recorder as delegate and a driver for
// pumping and advancing the main loop. Members are built in declaration order: device comes first,
// so the profile is in place before the controller exists.
struct Editor {
  ProfileScope device;
  ui::Driver driver;
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<MZVideoEditingController> editor;
  std::shared_ptr<ControllerRecorder> recorder = std::make_shared<ControllerRecorder>();
  std::shared_ptr<ui::NavigationController> navigation;

  explicit Editor(unsigned long operationType = MZVideoEditOperationTypeAll,
                  unsigned long defaultType = 0, std::vector<objc::Dictionary::Entry> attrs = {})
      : Editor(Opening{.operationType = operationType,
                       .defaultType = defaultType,
                       .attrs = std::move(attrs)}) {}

  explicit Editor(Opening opening)
      : device(opening.profile),
        editor((registerEditorClasses(), opening.controller
                                             ? opening.controller
                                             : std::make_shared<MZVideoEditingController>())) {
    // The coach-mark switch is set before the editor appears, so an unwanted overlay never covers
    // taps in tests that are not about it.
    MZTipsGuideManager::manager()->setEnable(opening.coachMarks);
    video_test::useEditingApp();
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // A reopened edit brings its own asset, so no asset is set then; otherwise the given video or
    // the shared clip is loaded with no placeholder image.
    if (opening.edit) {
      editor->setVideoEdit(opening.edit);
    } else {
      editor->setVideoAsset(
          av::Asset::assetWithPath(opening.video.empty() ? controllerClip() : opening.video),
          nullptr);
    }
    // Tools, the tool to open first, attributes and delegate are all set before presenting, so the
    // editor reads them when it builds its views.
    editor->operationType = opening.operationType;
    editor->setDefaultOperationType(opening.defaultType);
    editor->setOperationAttrs(std::make_shared<objc::Dictionary>(std::move(opening.attrs)));
    editor->setDelegate(recorder);
    navigation = std::make_shared<ui::NavigationController>(editor);
    navigation->setModalPresentationStyle(opening.style);
    // The editor draws its own top bar.
    navigation->setNavigationBarHidden(true);
    root->presentViewController(navigation, false);
    // One pump lets the presentation and first layout run, so the constructor returns with the
    // editor's views in place.
    driver.pump();
  }
  ~Editor() {
    // Pausing first keeps a playing video from running past the editor's end.
    if (auto canvas = editor->editingView()) canvas->pauseVideo();
  }
  MZVideoEditingView& canvas() { return *editor->editingView(); }
  MZVideoClippingView& clipping() { return *canvas().clippingView(); }
  // Waits until the clipping view knows the clip's length, which loads asynchronously; tests that
  // trim or play call this before touching times.
  bool ready() {
    return omvi::testing::pumpUntilDone([&] { return clipping().totalDuration() > 0; });
  }
  template <typename T>
  std::vector<std::shared_ptr<T>> subviewsOf(const ui::View& parent) const {
    std::vector<std::shared_ptr<T>> found;
    for (const auto& v : parent.subviews()) {
      if (auto t = std::dynamic_pointer_cast<T>(v)) found.push_back(t);
    }
    return found;
  }
  // The notices on the key window.
  std::vector<std::shared_ptr<MZEasyNoticeBar>> notices() const {
    return subviewsOf<MZEasyNoticeBar>(*window);
  }
};

// Like reported in the attributes tests: runs work and returns only the failure descriptions it
// added to the shared handler.
std::vector<std::string> reportedWhile(const std::function<void()>& work) {
  auto& handler = ns::AssertionHandler::currentHandler();
  size_t before = handler.failures().size();
  work();
  std::vector<std::string> out;
  auto all = handler.failures();
  for (size_t i = before; i < all.size(); ++i) out.push_back(all[i].description);
  return out;
}

objc::Id controllerNumber(double v) { return std::make_shared<objc::Number>(v); }

TEST(VideoEditingControllerTest, ClipDurationsOutsideTheirRulesAreReported) {
  const std::string first =
      "Must be greater than 0 and less than MZVideoEditClipMaxDurationAttributeName";
  const std::string second = "Must be greater than MZVideoEditClipMinDurationAttributeName";
  struct Case {
    double min, max;
    std::vector<std::string> messages;
  };
  // Minimum and maximum clip lengths: min 0 is reported as not greater than 0; min ≥ max gives
  // both messages, so 2 and 2 fail like 3 and 2; 1 and 5 pass silently.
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
              {MZVideoEditClipMinDurationAttributeName, controllerNumber(c.min)},
              {MZVideoEditClipMaxDurationAttributeName, controllerNumber(c.max)}});
    });
    // Even reported values reach the canvas as given: it is not expected to fall back to other
    // values.
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(e->canvas().minClippingDuration(), c.min);
    EXPECT_EQ(e->canvas().maxClippingDuration(), c.max);
  }
}

TEST(VideoEditingControllerTest, ClipOpensFirstThenTheNextDefaultToolAfterConfirmOrCancel) {
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirm" : "cancel");
    // Clip among the tools to open at start is opened first; draw waits as the pending selection
    // until clip mode ends either way.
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
    // After clip mode ends and its 0.5 s of animation, draw is on and nothing is pending, and
    // neither a cancel nor a finish reaches the delegate.
    EXPECT_FALSE(e.canvas().isClipping());
    EXPECT_TRUE(drawEnable(e.canvas()));
    EXPECT_EQ(e.editor->initSelectedOperationType(), 0u);
    EXPECT_EQ(e.recorder->cancels + e.recorder->finishes, 0);
  }
}

TEST(VideoEditingControllerTest, ADefaultToolNotOfferedOpensNothing) {
  // Text as the tool to open at start, while only draw is offered: no text bar is added and draw
  // stays off.
  Editor e(MZVideoEditOperationTypeDraw, MZVideoEditOperationTypeText);
  EXPECT_EQ(e.editor->initSelectedOperationType(), 0u);
  EXPECT_FALSE(e.editor->view()->viewWithTag(MZVideoEditingController::kTextBarTag));
  EXPECT_FALSE(drawEnable(e.canvas()));
}

TEST(VideoEditingControllerTest, TrimmingOnlyEndsTheEditorFromTheClipToolbar) {
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirm" : "cancel");
    // With clip as the only tool, clip mode is the whole editor: finishing the clip toolbar
    // finishes the editor, after an export waited for here, and cancelling it cancels the editor
    // at once.
    Editor e(MZVideoEditOperationTypeClip, MZVideoEditOperationTypeClip);
    EXPECT_TRUE(e.canvas().isClipping());
    av::AudioSession::sharedInstance()->setActive(true);
    if (confirm) {
      e.editor->mz_videoClipToolbarDidFinish(*e.editor->clipToolbar());
      ASSERT_TRUE(omvi::testing::pumpUntilDone([&] { return e.recorder->finishes > 0; }));
    } else {
      e.editor->mz_videoClipToolbarDidCancel(*e.editor->clipToolbar());
    }
    EXPECT_EQ(e.recorder->cancels, confirm ? 0 : 1);
    EXPECT_EQ(e.recorder->finishes, confirm ? 1 : 0);
    // Either way the audio session is turned off with the option that notifies other audio, as the
    // last setActive call.
    EXPECT_EQ(av::AudioSession::sharedInstance()->lastSetActiveOptions(),
              av::kAudioSessionSetActiveOptionNotifyOthersOnDeactivation);
    EXPECT_FALSE(av::AudioSession::sharedInstance()->isActive());
  }
}

TEST(VideoEditingControllerTest, TheFilterAttributeAppliesOnlyInItsRange) {
  struct Case {
    double value;
    long type;
  };
  // Filter attributes 400 to 411 give filter types 1 to 12; 399 and 412, just outside, give type
  // 0.
  for (const Case& c : {Case{400, 1}, Case{411, 12}, Case{399, 0}, Case{412, 0}}) {
    SCOPED_TRACE(c.value);
    Editor e(MZVideoEditOperationTypeAll, 0,
             {{MZVideoEditFilterAttributeName, controllerNumber(c.value)}});
    EXPECT_EQ(getFilterType(e.canvas()), c.type);
  }
}

TEST(VideoEditingControllerTest, FinishWithoutEditsAnswersNilAndCancelPrefersTheNewerMethod) {
  Editor e;
  auto session = av::AudioSession::sharedInstance();
  session->setActive(true);
  // With no edits, the finish answers with a null edit; the second click comes before the main
  // loop runs and must not add a second finish.
  e.editor->finishButtonClick();
  e.editor->finishButtonClick();  // a second OK while the first runs starts nothing
  e.driver.advance(0.1);
  EXPECT_EQ(e.recorder->finishes, 1);
  EXPECT_EQ(e.recorder->edit, nullptr);
  EXPECT_FALSE(session->isActive());
  EXPECT_EQ(session->lastSetActiveOptions(),
            av::kAudioSessionSetActiveOptionNotifyOthersOnDeactivation);
  e.editor->cancelButtonClick();
  // With modern false, the same cancel click goes to the older method: each method is called once.
  e.recorder->modern = false;
  e.editor->cancelButtonClick();
  EXPECT_EQ(e.recorder->cancels, 1);
  EXPECT_EQ(e.recorder->oldCancels, 1);
}

TEST(VideoEditingControllerTest, BarsHideDuringADrawAndComeBackOneSecondAfterTheLast) {
  Editor e;
  // Timeline: the bar hides at 0 s; drawing ends at 0.5 s and again at 1.1 s, which moves the
  // showing to 2.1 s. At 1.7 s it is still hidden, past the first end's 1.5 s, and at 2.4 s it is
  // back.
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
  // Choosing text while its bar is open must not add a second bar with the same tag.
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
  // The tap goes through the driver to the button titled Cancel, after the appearance has settled,
  // rather than calling the handler directly.
  ASSERT_TRUE(e.driver.tap("Cancel"));
  e.driver.advance(0.5);
  EXPECT_EQ(e.recorder->cancels, 1);
}

}  // namespace

namespace {

// The same edit data, numbers within float precision: sticker geometry comes back through float.
bool sameEditData(const Json& a, const Json& b) {
  // Numbers compare with a relative tolerance of 1e-6 of the larger size, at least 1: 100.0 and
  // 100.00005 differ by 5e-5 ≤ 1e-4 and match. This comes before the type check, so an integer 2
  // matches a float 2.0.
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>(), y = b.get<double>();
    return std::abs(x - y) <= 1e-6 * std::max({1.0, std::abs(x), std::abs(y)});
  }
  // Objects and arrays of equal size: with sizes equal and every key of a found in b, both hold
  // the same keys.
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object()) {
    for (const auto& [key, value] : a.items()) {
      if (!b.contains(key) || !sameEditData(value, b.at(key))) return false;
    }
    return true;
  }
  if (a.is_array()) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (!sameEditData(a.at(i), b.at(i))) return false;
    }
    return true;
  }
  // Strings, booleans and nulls must be equal exactly.
  return a == b;
}

objc::Id fileURL(const fs::path& path) {
  return std::make_shared<ns::UrlObject>(ns::Url::fileUrlWithPath(path));
}

std::shared_ptr<ui::Image> redImage() {
  return ui::Image::imageWithCGImage(graphics_test::solidImage(40, 30, 0xFFFF0000u));
}

TEST(VideoEditingControllerTest, TheAudioAttributesMuteTheOriginalAndAddOnlyTheUrls) {
  struct Case {
    const char* name;
    bool mute;
    bool withUrls;
    std::vector<std::string> titles;
    std::vector<std::string> reports;
  };
  const std::string onlyUrls = std::string("The value of key ") +
                               MZVideoEditAudioUrlsAttributeName + " can only contain NSURL.";
  // The mute attribute turns the original sound off; the url list adds only its real URL,
  // reporting the plain path string once.
  const Case cases[] = {
      {"muted, no urls", true, false, {"original"}, {}},
      {"muted, a string and a url", true, true, {"original", "tune"}, {onlyUrls}},
      {"sound on, a string and a url", false, true, {"original", "tune"}, {onlyUrls}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<objc::Dictionary::Entry> attrs = {
        {MZVideoEditAudioMuteAttributeName, controllerNumber(c.mute ? 1 : 0)}};
    if (c.withUrls) {
      attrs.push_back({MZVideoEditAudioUrlsAttributeName,
                       std::make_shared<objc::Array>(std::vector<objc::Id>{
                           std::make_shared<objc::String>(tune().string()), fileURL(tune())})});
    }
    std::unique_ptr<Editor> e;
    auto reports = reportedWhile([&] { e = std::make_unique<Editor>(Opening{.attrs = attrs}); });
    EXPECT_EQ(reports, c.reports);
    const auto& list = e->canvas().audioUrls();
    ASSERT_EQ(list.size(), c.titles.size());
    // The canvas list always starts with the original sound, enabled unless muted, then the added
    // tracks.
    EXPECT_TRUE(list[0]->isOriginal());
    EXPECT_EQ(list[0]->isEnable, !c.mute);
    if (list.size() > 1) {
      EXPECT_EQ(list[1]->title, "tune");
      EXPECT_EQ(list[1]->url, ns::Url::fileUrlWithPath(tune()));
      EXPECT_TRUE(list[1]->isEnable);
    }
    // The player hears what the export and the audio bar will read.
    EXPECT_EQ(e->clipping().muteOriginal(), c.mute);
    // The clipping view keeps only the added tracks, one fewer than the canvas list, which also
    // has the original.
    EXPECT_EQ(e->clipping().audioUrls().size(), c.titles.size() - 1);
  }
}

TEST(VideoEditingControllerTest,
     AFinishedEditReopensWithItsTrimStickersAndAudioAndIgnoresTheAttributes) {
  std::shared_ptr<MZVideoEdit> edit;
  std::optional<Json> before;
  {
    Editor e;
    ASSERT_TRUE(e.ready());
    // Trim: the left handle a quarter along the strip.
    e.editor->mz_editToolbar_mainDidSelectAtIndex(*e.editor->editToolbar(), MZEditToolbarType_clip);
    e.driver.advance(0.3);
    auto grid = e.canvas().trimmerView()->gridView();
    grid->layoutIfNeeded();
    const double width = grid->bounds().width(), row = grid->bounds().height() / 2;
    // Dragging the left trim handle from the strip's start to a quarter of its width on the 4 s
    // clip sets the start to about 0.25 × 4 = 1 s.
    e.driver.drag({grid->convertPointToView({0, row}, nullptr),
                   grid->convertPointToView({0.25 * width, row}, nullptr)},
                  0.3);
    e.editor->mz_videoClipToolbarDidFinish(*e.editor->clipToolbar());
    e.driver.advance(0.3);
    ASSERT_NEAR(e.clipping().startTime(), 1, 0.15);
    e.editor->mz_editToolbar_rateDidChange(*e.editor->editToolbar(), 0.5f);
    // A sticker from the sticker bar.
    e.editor->mz_editToolbar_mainDidSelectAtIndex(*e.editor->editToolbar(),
                                                  MZEditToolbarType_sticker);
    e.driver.advance(0.3);
    e.editor->mz_stickerBar_didSelectImage(*e.editor->stickerBar(), redImage());
    e.driver.advance(0.3);
    // The original sound off, a background track on.
    e.editor->mz_editToolbar_mainDidSelectAtIndex(*e.editor->editToolbar(),
                                                  MZEditToolbarType_audio);
    e.driver.advance(0.3);
    auto bars = e.subviewsOf<MZAudioTrackBar>(*e.editor->view());
    ASSERT_EQ(bars.size(), 1u);
    auto original = MZAudioItem::defaultAudioItem();
    original->isEnable = false;
    // The audio bar finishes with the original sound disabled and the tune enabled.
    e.editor->mz_audioTrackBar_didFinishAudioUrls(
        *bars[0],
        {original, std::make_shared<MZAudioItem>("tune", ns::Url::fileUrlWithPath(tune()), true)});
    e.driver.advance(0.3);

    av::AudioSession::sharedInstance()->setActive(true);
    // The edit data is read before finishing, so it can be compared with the edit handed to the
    // delegate.
    before = e.canvas().videoEditData();
    e.editor->finishButtonClick();
    ASSERT_TRUE(omvi::testing::pumpUntilDone([&] { return e.recorder->finishes > 0; }));
    ASSERT_TRUE(e.recorder->edit);
    edit = e.recorder->edit;
    EXPECT_FALSE(av::AudioSession::sharedInstance()->isActive());
    EXPECT_EQ(av::AudioSession::sharedInstance()->lastSetActiveOptions(),
              av::kAudioSessionSetActiveOptionNotifyOthersOnDeactivation);
  }
  ASSERT_TRUE(before);
  EXPECT_EQ(edit->editData(), *before);
  ASSERT_TRUE(edit->editData().contains("MZVideoEditingViewData_clipping"));

  // Reopened under attributes that would change the sound, the filter and the rate.
  Editor again(Opening{
      .attrs = {{MZVideoEditAudioMuteAttributeName, controllerNumber(0)},
                {MZVideoEditAudioUrlsAttributeName,
                 std::make_shared<objc::Array>(std::vector<objc::Id>{fileURL(controllerClip())})},
                {MZVideoEditFilterAttributeName, controllerNumber(400)},
                {MZVideoEditRateAttributeName, controllerNumber(2.0)}},
      .edit = edit});
  EXPECT_EQ(again.editor->asset(), edit->editAsset());
  EXPECT_EQ(again.editor->placeholderImage(), edit->editPreviewImage());
  ASSERT_TRUE(again.ready());
  auto restored = again.canvas().videoEditData();
  ASSERT_TRUE(restored);
  EXPECT_TRUE(sameEditData(*restored, edit->editData())) << restored->dump() << "\n"
                                                         << edit->editData().dump();
  EXPECT_NEAR(again.clipping().startTime(), 1, 0.15);
  // The canvas keeps the edit's 0.5 rate while the toolbar, which would show a rate attribute,
  // stays at 1.0.
  EXPECT_EQ(again.canvas().rate(), 0.5f);
  EXPECT_EQ(again.editor->editToolbar()->rate(), 1.0f) << "the rate attribute is not read";
  EXPECT_EQ(getFilterType(again.canvas()), 0);
  ASSERT_EQ(again.canvas().audioUrls().size(), 2u);
  EXPECT_FALSE(again.canvas().audioUrls()[0]->isEnable);
  EXPECT_EQ(again.canvas().audioUrls()[1]->title, "tune");
  EXPECT_TRUE(again.clipping().stickerView()->data());
}

TEST(VideoEditingControllerTest, TheAudioBarStopsTheVideoAndTheTapUntilItCloses) {
  for (bool finish : {true, false}) {
    SCOPED_TRACE(finish ? "finish" : "cancel");
    Editor e;
    ASSERT_TRUE(e.ready());
    // Playback starts from a trim start of 1 s, so a paused player can be checked against that
    // time.
    e.clipping().setStartTime(1);
    e.canvas().playVideo();
    e.driver.advance(0.5);
    ASSERT_TRUE(e.clipping().isPlaying());

    e.editor->mz_editToolbar_mainDidSelectAtIndex(*e.editor->editToolbar(),
                                                  MZEditToolbarType_audio);
    e.driver.advance(0.3);
    auto bars = e.subviewsOf<MZAudioTrackBar>(*e.editor->view());
    ASSERT_EQ(bars.size(), 1u);
    // While the audio bar is open, it sits at y 0, the top bar is hidden, taps are off and the
    // video is paused at the trim start.
    EXPECT_EQ(bars[0]->frame().origin.y, 0);
    EXPECT_EQ(bars[0]->audioUrls().size(), e.canvas().audioUrls().size());
    EXPECT_TRUE(e.editor->isHideNaviBar());
    EXPECT_EQ(e.editor->naviBar()->alpha(), 0);
    EXPECT_FALSE(e.editor->singleTapRecognizer()->isEnabled());
    EXPECT_FALSE(e.clipping().isPlaying());
    e.driver.advance(1);
    EXPECT_NEAR(e.clipping().videoPlayer()->player()->currentTime().seconds(), 1, 0.05)
        << "held at the trim start";

    std::shared_ptr<MZAudioItem> muted = MZAudioItem::defaultAudioItem();
    muted->isEnable = false;
    if (finish) {
      // Finishing applies the muted original; cancelling drops it. Either way the video plays
      // again at once.
      e.editor->mz_audioTrackBar_didFinishAudioUrls(*bars[0], {muted});
    } else {
      e.editor->mz_audioTrackBarDidCancel(*bars[0]);
    }
    EXPECT_TRUE(e.clipping().isPlaying());
    // The tap stays off during the bar's 0.3 s exit and comes back once the bar has left its
    // superview.
    EXPECT_FALSE(e.editor->singleTapRecognizer()->isEnabled()) << "until the bar has left";
    e.driver.advance(0.3);
    EXPECT_FALSE(bars[0]->superview());
    EXPECT_TRUE(e.editor->singleTapRecognizer()->isEnabled());
    EXPECT_FALSE(e.editor->isHideNaviBar());
    EXPECT_EQ(e.editor->naviBar()->alpha(), 1);
    EXPECT_EQ(e.clipping().muteOriginal(), finish);
  }
}

// Records whether the views were built by the time viewDidLoad returned.
class LoadProbe : public MZVideoEditingController {
 public:
  std::optional<bool> builtOnLoad;
  void viewDidLoad() override {
    MZVideoEditingController::viewDidLoad();
    // Checked right after the base viewDidLoad: true means the views were built there, false that
    // they waited.
    builtOnLoad = editingView() != nullptr;
  }
};

TEST(VideoEditingControllerTest, APhonePageSheetFromThirteenOnIsBuiltWhenItAppears) {
  struct Case {
    const char* name;
    Json profile;
    ui::ModalPresentationStyle style;
    bool deferred;
  };
  // The views wait until the editor appears only for a page sheet on a phone at system 13.0 or
  // later; a phone at 12.4, a pad or full screen builds them in viewDidLoad.
  const Case cases[] = {
      {"phone, 15, page sheet", Json::object(), ui::ModalPresentationStyle::PageSheet, true},
      {"phone, 13.0, page sheet", Json{{"systemVersion", "13.0"}},
       ui::ModalPresentationStyle::PageSheet, true},
      {"phone, 12.4, page sheet", Json{{"systemVersion", "12.4"}},
       ui::ModalPresentationStyle::PageSheet, false},
      {"pad, page sheet", Json{{"idiom", "pad"}}, ui::ModalPresentationStyle::PageSheet, false},
      {"phone, full screen", Json::object(), ui::ModalPresentationStyle::FullScreen, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto probe = std::make_shared<LoadProbe>();
    Editor e(Opening{.profile = c.profile, .style = c.style, .controller = probe});
    ASSERT_TRUE(probe->builtOnLoad);
    EXPECT_EQ(*probe->builtOnLoad, !c.deferred);
    ASSERT_TRUE(e.editor->editingView());
    // Once, at the size it appears with.
    EXPECT_EQ(e.subviewsOf<MZVideoEditingView>(*e.editor->view()).size(), 1u);
    EXPECT_EQ(e.subviewsOf<MZEditToolbar>(*e.editor->view()).size(), 1u);
    EXPECT_EQ(e.canvas().frame(), e.editor->view()->bounds());
    auto canvas = e.editor->editingView();
    // A second viewWillAppear must keep the same editing view and not build another.
    e.editor->viewWillAppear(false);
    EXPECT_EQ(e.editor->editingView(), canvas);
    EXPECT_EQ(e.subviewsOf<MZVideoEditingView>(*e.editor->view()).size(), 1u);
  }
}

TEST(VideoEditingControllerTest, TheCoachMarkShowsOnceOverMoreThanSixToolsOutsideClipMode) {
  // Counted per class: each case starts afresh.
  registerEditorClasses();
  // Coach marks are recorded per class name, so the name is pinned; removeClass before each case
  // clears that record.
  const std::string asker = std::make_shared<MZVideoEditingController>()->className();
  EXPECT_EQ(asker, "MZVideoEditingController");
  // All operation types minus the given ones; removing rate leaves six tools.
  const auto tools = [](unsigned long without) { return MZVideoEditOperationTypeAll & ~without; };
  struct Case {
    const char* name;
    unsigned long operationType, defaultType;
    bool shown;
  };
  // The mark shows for seven tools, not for six, and not while the editor opens in clip mode.
  const Case cases[] = {
      {"seven tools", tools(0), 0, true},
      {"six tools", tools(MZVideoEditOperationTypeRate), 0, false},
      {"seven tools, opened in clip mode", tools(0), MZVideoEditOperationTypeClip, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MZTipsGuideManager::manager()->removeClass(asker);
    Editor e(Opening{
        .operationType = c.operationType, .defaultType = c.defaultType, .coachMarks = true});
    e.driver.advance(0.5);
    auto overlays = e.subviewsOf<MZTipsGuideView>(*e.navigation->view());
    ASSERT_EQ(overlays.size(), c.shown ? 1u : 0u);
    if (!c.shown) continue;
    const cg::Rect bounds = e.editor->view()->bounds();
    // The highlighted strip is the toolbar at the bottom: 44 plus the bottom safe-area inset, 34
    // on the default profile, giving 78.
    const double h = 44 + e.editor->view()->safeAreaInsets().bottom;
    EXPECT_EQ(h, 78);
    EXPECT_EQ(overlays[0]->maskRect(), cg::Rect::make(0, bounds.height() - h, bounds.width(), h));
    EXPECT_EQ(overlays[0]->tipsStr(),
              VexlorEditing::MZME_localizedStringForKey("_MZME_UserGuide_ToolBar_Scroll"));
    EXPECT_EQ(overlays[0]->count(), 1);
    // Later layout passes show it no more.
    overlays[0]->dismiss();
    e.driver.advance(0.5);
    e.editor->view()->setNeedsLayout();
    e.driver.pump();
    EXPECT_TRUE(e.subviewsOf<MZTipsGuideView>(*e.navigation->view()).empty());
  }
  // Leaving the clip mode it was opened in shows it.
  MZTipsGuideManager::manager()->removeClass(asker);
  // Opened in clip mode the mark waits; leaving clip mode through the clip toolbar shows it.
  Editor e(Opening{.defaultType = MZVideoEditOperationTypeClip, .coachMarks = true});
  e.driver.advance(0.5);
  EXPECT_TRUE(e.subviewsOf<MZTipsGuideView>(*e.navigation->view()).empty());
  e.editor->mz_videoClipToolbarDidFinish(*e.editor->clipToolbar());
  e.driver.advance(0.5);
  EXPECT_EQ(e.subviewsOf<MZTipsGuideView>(*e.navigation->view()).size(), 1u);
}

TEST(VideoEditingControllerTest, TheTopBarSitsUnderTheStatusBarWithItsButtonsAtTheSides) {
  struct Case {
    const char* name;
    Json profile;
    double top;
  };
  // The top bar's content starts below the status bar: 44 points down on the default notched
  // phone, 20 on a 320 × 568 screen with a 20-point top inset.
  const Case cases[] = {
      {"notched phone", Json::object(), 44},
      {"phone without a notch",
       Json{{"screen", {{"width", 320}, {"height", 568}, {"scale", 2}}},
            {"safeAreaInsets",
             {{"portrait", {{"top", 20}, {"left", 0}, {"bottom", 0}, {"right", 0}}}}}},
       20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(Opening{.profile = c.profile});
    const double width = e.editor->view()->bounds().width();
    auto bar = e.editor->naviBar();
    // The bar covers the status bar too, so its height is 44 plus that top inset, with a 70%
    // opaque grey of 34/255 in each channel.
    EXPECT_EQ(bar->frame(), cg::Rect::make(0, 0, width, 44 + c.top));
    const ui::Color colour = *bar->backgroundColor();
    EXPECT_DOUBLE_EQ(colour.alpha(), 0.7);
    EXPECT_DOUBLE_EQ(colour.red(), 34 / 255.0);
    EXPECT_DOUBLE_EQ(colour.green(), 34 / 255.0);
    EXPECT_DOUBLE_EQ(colour.blue(), 34 / 255.0);
    EXPECT_EQ(bar->alpha(), 1);
    ASSERT_EQ(bar->subviews().size(), 1u);
    auto content = bar->subviews()[0];
    EXPECT_EQ(content->frame(), cg::Rect::make(0, c.top, width, 44));
    auto buttons = e.subviewsOf<ui::Button>(*content);
    ASSERT_EQ(buttons.size(), 2u);
    const auto titleWidth = [](const ui::Button& button) {
      ui::TextAttributes attributes;
      attributes.font = ui::Font::systemFontOfSize(15);
      return ui::TextLayout::boundingRectWithSize(
                 ns::AttributedString(button.titleLabel()->text().value_or(""), attributes), {0, 0})
          .width();
    };
    EXPECT_EQ(buttons[0]->titleLabel()->text(),
              VexlorEditing::MZME_localizedStringForKey("_MZME_cancelButtonTitle"));
    // Each button is its title's width in the 15-point system font plus 30, inset 5 from its side.
    // For a 375-wide view and a 20-wide OK title, OK is 50 wide at x = 320.
    EXPECT_EQ(buttons[0]->frame(), cg::Rect::make(5, 0, titleWidth(*buttons[0]) + 30, 44));
    EXPECT_EQ(buttons[1]->titleLabel()->text(),
              VexlorEditing::MZME_localizedStringForKey("_MZME_oKButtonTitle"));
    const double okWidth = titleWidth(*buttons[1]) + 30;
    EXPECT_EQ(buttons[1]->frame(), cg::Rect::make(width - okWidth - 5, 0, okWidth, 44));
    // Hidden by a single press, back with the next.
    e.editor->singlePressed();
    e.driver.advance(0.3);
    EXPECT_EQ(bar->alpha(), 0);
    // One single press hides the top bar and the toolbar; the next brings the top bar back.
    EXPECT_EQ(e.editor->editToolbar()->alpha(), 0);
    e.editor->singlePressed();
    e.driver.advance(0.3);
    EXPECT_EQ(bar->alpha(), 1);
  }
}

TEST(VideoEditingControllerTest, AFailedExportIsAnErrorNoticeAndOkWorksAgain) {
  Editor e(MZVideoEditOperationTypeAll, 0,
           {{MZVideoEditFilterAttributeName, controllerNumber(400)}});
  ASSERT_TRUE(e.ready());
  // A file where the output folder goes: the export cannot write.
  const fs::path folder = MZVideoEditingView::outputFolder();
  // A plain file at the output folder's path means the folder cannot be created, so the export is
  // expected to fail there.
  fs::remove_all(folder);
  fs::create_directories(folder.parent_path());
  std::ofstream(folder) << "in the way";

  e.editor->finishButtonClick();
  ASSERT_TRUE(omvi::testing::pumpUntilDone([&] { return !e.notices().empty(); }));
  e.driver.pump();
  auto notices = e.notices();
  ASSERT_EQ(notices.size(), 1u);
  // The failure shows as one notice of type 3 with a title; the progress view is removed, no
  // finish reaches the delegate, the editor stays on screen and playback resumes.
  EXPECT_EQ(notices[0]->config()->type, 3u);
  EXPECT_FALSE(notices[0]->titleLabel()->text().value_or("").empty());
  EXPECT_FALSE(e.editor->progressHUD()->superview());
  EXPECT_EQ(e.recorder->finishes, 0);
  EXPECT_TRUE(e.editor->view()->window()) << "the editor stays";
  EXPECT_TRUE(e.clipping().isPlaying());

  // Once the file is removed, the same button works again and the edit's final file exists on
  // disk.
  fs::remove(folder);
  e.editor->finishButtonClick();
  ASSERT_TRUE(omvi::testing::pumpUntilDone([&] { return e.recorder->finishes > 0; }));
  ASSERT_TRUE(e.recorder->edit);
  ASSERT_TRUE(e.recorder->edit->editFinalURL());
  EXPECT_TRUE(fs::exists(e.recorder->edit->editFinalURL()->path()));
  EXPECT_FALSE(e.editor->progressHUD()->superview());
  e.driver.advance(3);  // the notice leaves
}

TEST(VideoEditingControllerTest, FilterThumbnailsNeedAVideoWithASize) {
  struct Case {
    const char* name;
    fs::path video;
    std::optional<cg::Size> pixels;
  };
  const fs::path text = omvi::testing::sandbox() / "notes.mp4";
  std::ofstream(text) << "no media";
  // Thumbnails come only from a video with a size: the clip gives its 64 × 48 pixels; a sound-only
  // file and a non-media file give null for both effect types.
  const Case cases[] = {
      {"a video", controllerClip(), cg::Size{64, 48}},
      {"sound only", tune(), std::nullopt},
      {"not media", text, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(Opening{.video = c.video});
    e.driver.advance(0.5);
    for (long type : {0L, 5L}) {
      auto image = e.editor->jr_async_filterBarImageForEffectType(type);
      ASSERT_EQ(image != nullptr, c.pixels.has_value());
      if (!image) continue;
      EXPECT_EQ(image->CGImage()->width(), c.pixels->width);
      EXPECT_EQ(image->CGImage()->height(), c.pixels->height);
    }
    // Waits out the notice from a failed preparation so it doesn't outlive this case's editor.
    e.driver.advance(3);  // a notice of the failed preparation leaves
  }
}

TEST(VideoEditingControllerTest, TheStickerBarOffersTheAttributeOrTheTwoDefaultGroups) {
  auto own = MZStickerContent::stickerContentWithTitle_contents(
      "Mine",
      {omvi::editor::StickerSource(ns::Url::fileUrlWithPath(omvi::testing::sandbox() / "mine"))});
  for (bool given : {false, true}) {
    SCOPED_TRACE(given ? "given" : "default");
    std::vector<objc::Dictionary::Entry> attrs;
    if (given) {
      attrs.push_back({MZVideoEditStickerContentsAttributeName,
                       std::make_shared<objc::Array>(std::vector<objc::Id>{own})});
    }
    Editor e(MZVideoEditOperationTypeAll, 0, attrs);
    e.editor->mz_editToolbar_mainDidSelectAtIndex(*e.editor->editToolbar(),
                                                  MZEditToolbarType_sticker);
    e.driver.advance(0.3);
    auto bar = e.editor->stickerBar();
    ASSERT_TRUE(bar);
    const double height = e.editor->view()->bounds().height();
    // The sticker bar is 370 points tall plus the 34-point bottom inset, full width, at the bottom
    // of the view.
    EXPECT_EQ(bar->frame(),
              cg::Rect::make(0, height - 370 - 34, e.editor->view()->bounds().width(), 370 + 34));
    const auto& groups = bar->resources();
    // A sticker-contents attribute replaces the groups entirely: the one given group is used as
    // is.
    if (given) {
      ASSERT_EQ(groups.size(), 1u);
      EXPECT_EQ(groups[0], own);
      continue;
    }
    // With no attribute, two default groups, each holding one named source as listed.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->title(), "默认");
    EXPECT_EQ(groups[0]->contents(), std::vector<omvi::editor::StickerSource>{
                                         std::string("MZStickerContentDefaultSticker")});
    EXPECT_EQ(groups[1]->title(), "相册");
    EXPECT_EQ(groups[1]->contents(),
              std::vector<omvi::editor::StickerSource>{std::string("MZStickerContentAllAlbum")});
  }
}

TEST(VideoEditingControllerTest, BelowNineThereIsNoFilterToolAtAll) {
  for (const char* version : {"8.4", "9.0"}) {
    SCOPED_TRACE(version);
    // Only the 9.0 case offers filters: at 8.4 the filter bit is missing from the toolbar and the
    // 405 attribute is ignored.
    const bool filters = std::string(version) == "9.0";
    Editor e(Opening{.profile = Json{{"systemVersion", version}},
                     .defaultType = MZVideoEditOperationTypeFilter,
                     .attrs = {{MZVideoEditFilterAttributeName, controllerNumber(405)}}});
    EXPECT_EQ((e.editor->editToolbar()->type() & MZEditToolbarType_filter) != 0, filters);
    // Under 9.0, the 405 attribute gives filter type 6, and filter as the tool to open at start
    // opens the filter bar. Either way nothing stays pending afterwards.
    EXPECT_EQ(getFilterType(e.canvas()), filters ? 6 : 0);
    e.driver.advance(0.3);
    EXPECT_EQ(e.editor->filterBar() != nullptr, filters) << "opened at start";
    EXPECT_EQ(e.editor->initSelectedOperationType(), 0u);
  }
}

}  // namespace
