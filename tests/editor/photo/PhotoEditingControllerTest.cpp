// The photo editor as the gallery and the camera open it: crop to a size through the picker
// manager's blocks, and a full edit through its delegate.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "editor/photo/MZPhotoEditingController.h"
#include "editor/photo/QNPhotoEditingController.h"
#include "editor/photo/QNPhotoSizeEditController.h"
#include "editor/photo/Registration.h"
#include "editor/toolkit/MZFilterSuite.h"
#include "editor/toolkit/VexlorEditing.h"
#include "picker/MZBlurryBrush.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/AssertionHandler.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PopoverPresentationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "testing/PluginHarness.h"
#include "tests/platform/photos/LibraryFixture.h"

namespace {

namespace photos = omvi::testing::photos;

// Builds a test picture from a solid-colour bitmap at scale 1, tagged with the given orientation.
// The orientation lets a case store a landscape bitmap that is shown upright as portrait.
std::shared_ptr<ui::Image> picture(int width, int height, ui::ImageOrientation orientation,
                                   std::uint32_t argb = 0xFF3366CC) {
  return ui::Image::imageWithCGImage(photos::solid(width, height, argb), 1, orientation);
}

// Sets the crop size twice, once as a JSON object and once as the two separate fields, with the
// same numbers. Whichever of the two the editor reads, it sees the same ratio.
std::shared_ptr<PGGalleryOption> cropOption(int width, int height) {
  auto option = std::make_shared<PGGalleryOption>();
  option->setCrop(Json{{"width", width}, {"height", height}});
  option->setCropWidth(width);
  option->setCropHeight(height);
  return option;
}

// Puts the three crop callbacks on the shared QNKVImageManager and records what each one receives.
// The lambdas capture the shared Seen rather than this. A callback that runs on another queue
// after the Blocks object is gone still writes into live storage.
struct Blocks {
  struct Seen {
    // Holds the pixel size of each CGImage handed to the success block. A null image is recorded
    // as a zero size, so the call is still counted.
    std::vector<cg::Size> successes;
    std::vector<ns::Error> failures;
    std::vector<std::shared_ptr<objc::Object>> cancels;
    // These are atomic because the success block writes them off the main thread while the test
    // reads them on it.
    std::atomic<bool> successOffMain{false};
    std::atomic<bool> failureOnMain{false};
  };
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();

  Blocks() {
    auto manager = QNKVImageManager::manager();
    auto s = seen;
    manager->setCropSuccessCallback([s](std::shared_ptr<ui::Image> image) {
      // Only the thread of the latest call is kept. Each call overwrites the flag.
      s->successOffMain = !dispatch::isMainThread();
      s->successes.push_back(
          image ? cg::Size{double(image->CGImage()->width()), double(image->CGImage()->height())}
                : cg::Size{});
    });
    // The tests read this flag to check that a failure is reported on the main thread, unlike a
    // success.
    manager->setCropFailCallback([s](const ns::Error& error) {
      s->failureOnMain = dispatch::isMainThread();
      s->failures.push_back(error);
    });
    manager->setCropCancelCallback(
        [s](std::shared_ptr<objc::Object> editor) { s->cancels.push_back(editor); });
  }
};

// Presents a navigation controller on the plugin harness host, and the editors under test are
// pushed onto it. The image manager is shared and outlives each stage, so the destructor clears
// the three blocks and originalEditImage. This stops one case's callbacks or picture from reaching
// the next case.
struct ControllerStage {
  omvi::testing::PluginHarness harness;
  std::shared_ptr<ui::NavigationController> nav;

  ControllerStage() {
    // Registration has to happen before open looks an editor up by class name. Without it,
    // editorNamed finds nothing.
    editor_photo::registerClasses();
    // The root is a plain view controller, so a pushed editor has something below it. The cancel
    // test can then pop back and see the opener's bar return.
    nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    // drain runs the queued main-thread work, so the presentation is complete before any editor is
    // pushed.
    harness.hostController()->presentViewController(nav, false);
    harness.drain();
  }
  ~ControllerStage() {
    auto manager = QNKVImageManager::manager();
    manager->setCropSuccessCallback(nullptr);
    manager->setCropFailCallback(nullptr);
    manager->setCropCancelCallback(nullptr);
    manager->originalEditImage = nullptr;
  }
  // Looks up an editor by class name, sets its picture, operation type, option and navigation
  // height, then pushes it. It returns nullptr if the name is unknown, or if the view controller
  // is not an MZPhotoEditingController.
  std::shared_ptr<MZPhotoEditingController> open(const char* className,
                                                 std::shared_ptr<PGBaseOption> option,
                                                 std::shared_ptr<ui::Image> image) {
    auto editing = omvi::picker::PhotoEditing::editorNamed(className);
    if (!editing) return nullptr;
    editing->setEditImage(std::move(image));
    // With an option the editor crops to a size. Without one it gets operation 45, which the
    // toolbar tests map to toolbar type 29 with four items.
    editing->setOperationType(option ? omvi::picker::PhotoEditing::kOperationCrop : 45);
    editing->setOption(std::move(option));
    editing->setNaviHeight(64);
    nav->pushViewController(editing->viewController(), false);
    harness.drain();
    // Moves the UI clock on by one second so the fade-in has finished before any test reads the
    // bars.
    ui::Driver().advance(1);  // the crop bar fades in
    return std::dynamic_pointer_cast<MZPhotoEditingController>(editing->viewController());
  }
};

TEST(PhotoEditingControllerTest, EditorsAreFoundByName) {
  ControllerStage stage;
  for (const char* name :
       {"QNPhotoSizeEditController", "QNPhotoEditingController", "MZPhotoEditingController"}) {
    auto editor = omvi::picker::PhotoEditing::editorNamed(name);
    ASSERT_TRUE(editor) << name;
    EXPECT_EQ(editor->viewController()->className(), name);
  }
  // A known UIKit class that is not an editor still yields nullptr.
  EXPECT_EQ(omvi::picker::PhotoEditing::editorNamed("UIViewController"), nullptr)
      << "not an editor";
  EXPECT_EQ(omvi::picker::PhotoEditing::editorNamed("NoSuchEditor"), nullptr);
}

// Each case checks the width and height the success block receives, to within one pixel. For
// 400x300 Up at 300:200, the full width of 400 is kept and the height becomes 400*200/300 = 266.7,
// about 267. With orientation Right the upright picture is 300x400, so the width 300 gives a
// height of 200. At 1:1 the short side wins, giving 300x300.
TEST(PhotoEditingControllerTest, CropConfirmCutsTheUprightCentreToTheRatioOnce) {
  struct Case {
    int width, height;
    ui::ImageOrientation orientation;
    int cropWidth, cropHeight;
    cg::Size expected;
  };
  const Case cases[] = {
      {400, 300, ui::ImageOrientation::Up, 300, 200, {400, 267}},
      // Stored landscape, shown portrait: the cut is made on the upright picture.
      {400, 300, ui::ImageOrientation::Right, 300, 200, {300, 200}},
      {400, 300, ui::ImageOrientation::Up, 1, 1, {300, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cropWidth << "x" << c.cropHeight);
    // A fresh stage and fresh Blocks for each case, so neither callbacks nor editor state carry
    // over between cases.
    ControllerStage stage;
    Blocks blocks;
    auto editor = stage.open("QNPhotoSizeEditController", cropOption(c.cropWidth, c.cropHeight),
                             picture(c.width, c.height, c.orientation));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->naviBar()->isHidden()) << "the crop bar is the only set of controls";
    EXPECT_TRUE(editor->toolBar()->isHidden());
    // Two quick taps: the second comes while the first renders and is ignored.
    auto bar = editor->clippingToolBar();
    // The second confirm arrives while the first is still rendering. It must not produce a second
    // success.
    editor->mz_clipToolbarDidFinish(*bar);
    editor->mz_clipToolbarDidFinish(*bar);
    // The success block runs on another queue, so the test pumps until a success is recorded. It
    // then drains any main-thread work queued after it.
    ASSERT_TRUE(stage.harness.pumpUntil([&] { return !blocks.seen->successes.empty(); }));
    stage.harness.drain();
    ASSERT_EQ(blocks.seen->successes.size(), 1u);
    EXPECT_NEAR(blocks.seen->successes[0].width, c.expected.width, 1);
    EXPECT_NEAR(blocks.seen->successes[0].height, c.expected.height, 1);
    EXPECT_TRUE(blocks.seen->successOffMain) << "success runs on a global queue";
    // The success block is one-shot: it is cleared once it has been called, while the fail block
    // stays installed.
    EXPECT_FALSE(QNKVImageManager::manager()->cropSuccessCallback()) << "cleared after its call";
    EXPECT_TRUE(QNKVImageManager::manager()->cropFailCallback()) << "the other block stays";
    // A later confirm finds no success block.
    ASSERT_TRUE(stage.harness.pumpUntil([&] { return !editor->isCropRendering(); }));
    editor->mz_clipToolbarDidFinish(*bar);
    ASSERT_TRUE(stage.harness.pumpUntil([&] { return !editor->isCropRendering(); }));
    EXPECT_EQ(blocks.seen->successes.size(), 1u);
    EXPECT_TRUE(blocks.seen->failures.empty());
  }
}

// Opening with a nil picture makes the confirm fail on the main thread with domain
// omvi.crop.error, code -1 and an empty userInfo. Only the fail block is cleared.
TEST(PhotoEditingControllerTest, CropConfirmWithoutAPictureFailsOnTheMainThread) {
  ControllerStage stage;
  Blocks blocks;
  auto editor = stage.open("QNPhotoSizeEditController", cropOption(300, 200), nullptr);
  ASSERT_TRUE(editor);
  editor->mz_clipToolbarDidFinish(*editor->clippingToolBar());
  stage.harness.drain();
  ASSERT_EQ(blocks.seen->failures.size(), 1u);
  EXPECT_EQ(blocks.seen->failures[0].domain, "omvi.crop.error");
  EXPECT_EQ(blocks.seen->failures[0].code, -1);
  EXPECT_TRUE(blocks.seen->failures[0].userInfo().empty());
  EXPECT_TRUE(blocks.seen->failureOnMain);
  EXPECT_FALSE(QNKVImageManager::manager()->cropFailCallback());
  EXPECT_TRUE(blocks.seen->successes.empty());
  EXPECT_TRUE(QNKVImageManager::manager()->cropSuccessCallback()) << "success stays installed";
}

// A reset in the crop-to-size editor shows the manager's originalEditImage again and stays in crop
// mode. Cancel calls the cancel block every time and leaves the editor on the stack. A full edit
// opened on the same stage keeps its own picture through a reset.
TEST(PhotoEditingControllerTest,
     CropCancelKeepsItsBlockAndResetPutsTheOriginalBackOnlyWhenCroppingToASize) {
  ControllerStage stage;
  Blocks blocks;
  auto original = picture(40, 30, ui::ImageOrientation::Up);
  // This is set before open because the reset reads the image from the shared manager, not from
  // the editor.
  QNKVImageManager::manager()->originalEditImage = original;
  auto editor = stage.open("QNPhotoSizeEditController", cropOption(3, 2),
                           picture(10, 10, ui::ImageOrientation::Up));
  ASSERT_TRUE(editor);
  EXPECT_TRUE(stage.nav->isNavigationBarHidden()) << "the editor hides its opener's bar";
  EXPECT_TRUE(editor->prefersStatusBarHidden());
  auto bar = editor->clippingToolBar();
  editor->mz_clipToolbarDidReset(*bar);
  stage.harness.drain();
  EXPECT_EQ(editor->editingView()->image(), original);
  EXPECT_TRUE(editor->editingView()->isClipping());

  editor->mz_clipToolbarDidCancel(*bar);
  // The second cancel also reaches the block, because nothing removes the cancel block after a
  // call.
  editor->mz_clipToolbarDidCancel(*bar);
  stage.harness.drain();
  ASSERT_EQ(blocks.seen->cancels.size(), 2u) << "nothing clears the cancel block";
  EXPECT_EQ(blocks.seen->cancels[0], editor);
  EXPECT_EQ(stage.nav->topViewController(), editor) << "the editor does not leave by itself";
  // The test pops the editor itself, because the editor does not leave on cancel. Once it has
  // gone, the opener's navigation bar is shown again.
  stage.nav->popViewControllerAnimated(false);
  stage.harness.drain();
  EXPECT_FALSE(stage.nav->isNavigationBarHidden());

  // A full edit opened after a crop pick keeps its own photo through a reset.
  auto full =
      stage.open("QNPhotoEditingController", nullptr, picture(20, 20, ui::ImageOrientation::Up));
  ASSERT_TRUE(full);
  auto shown = full->editingView()->image();
  // Index 16 enters crop mode from the main tools, so the reset below runs inside a full edit.
  // originalEditImage is still set on the manager at this point.
  full->mz_editToolbar_mainDidSelectAtIndex(*full->toolBar(), 16);
  stage.harness.drain();
  full->mz_clipToolbarDidReset(*full->clippingToolBar());
  stage.harness.drain();
  EXPECT_EQ(full->editingView()->image(), shown);
}

// Checks the toolbar type derived from each operation type, then the type set by an animated
// picture. It also checks how mistyped attribute values are read back and reported to the
// assertion handler.
TEST(PhotoEditingControllerTest, ToolsOfTheOperationTypeAndWronglyTypedAttributes) {
  struct Case {
    unsigned long operation, toolbar;
  };
  for (const Case& c : {Case{MZPhotoEditingController::kAllOperations, 159}, Case{45, 29},
                        Case{32, 16}, Case{37, 21}})
    EXPECT_EQ(MZPhotoEditingController::toolbarType(c.operation), c.toolbar) << c.operation;

  ControllerStage stage;
  auto gif =
      ui::Image::animatedImageWithImages({picture(8, 8, ui::ImageOrientation::Up),
                                          picture(8, 8, ui::ImageOrientation::Up, 0xFFFF0000)},
                                         0.2);
  // Built directly rather than through editorNamed, so no option or navigation height is set.
  auto editor = std::make_shared<MZPhotoEditingController>();
  editor->setOperationType(45);
  // Order matters here. A type set before an animated image is reduced from 45 to 37. A type set
  // after the image is kept as given.
  editor->setEditImage(gif);
  EXPECT_EQ(editor->operationType(), 37) << "a moving picture offers no mosaic";
  editor->setOperationType(45);
  EXPECT_EQ(editor->operationType(), 45) << "a type set afterwards keeps it";

  // Takes the current count so that only the assertion failures caused below are checked.
  auto failures = ns::AssertionHandler::currentHandler().failures().size();
  // Two of the three values have the wrong type. By the end of the reads, the handler holds
  // exactly two new failures, in key order, with the descriptions checked below. The splash value
  // is a long and reads back as 301.
  editor->setOperationAttrs({{MZPhotoEditDrawColorAttributeName, std::string("red")},
                             {MZPhotoEditCropCanRotateAttributeName, std::string("no")},
                             {MZPhotoEditSplashAttributeName, 301L}});
  EXPECT_EQ(editor->operationSubTypeForKey(MZPhotoEditDrawColorAttributeName), 0)
      << "read as absent";
  // Defaults differ by key. The mistyped rotate flag reads as absent and gives true, while the
  // unknown key "other" gives false.
  EXPECT_TRUE(editor->operationBOOLForKey(MZPhotoEditCropCanRotateAttributeName)) << "absent: YES";
  EXPECT_FALSE(editor->operationBOOLForKey("other"));
  EXPECT_EQ(editor->operationSubTypeForKey(MZPhotoEditSplashAttributeName), 301);
  auto all = ns::AssertionHandler::currentHandler().failures();
  ASSERT_EQ(all.size(), failures + 2);
  EXPECT_EQ(all[failures].description,
            "The type corresponding to this key MZPhotoEditDrawColorAttributeName is "
            "MZPhotoEditOperationSubType");
  EXPECT_EQ(all[failures + 1].description,
            "The type corresponding to this key MZPhotoEditCropCanRotateAttributeName is NSString");
}

// Records delegate calls in order, marking a finish that arrives off the main thread.
// takesDidCancel decides whether the first cancel hook handles the cancel. When that hook returns
// false, the editor falls through to didCancelPhotoEdit.
struct ControllerRecorder : MZPhotoEditingControllerDelegate {
  bool takesDidCancel = true;
  std::vector<std::string> calls;
  std::shared_ptr<MZPhotoEdit> edit;
  void mz_PhotoEditingController_didFinishPhotoEdit(
      const Editor&, const std::shared_ptr<MZPhotoEdit>& e) override {
    calls.push_back(dispatch::isMainThread() ? "finish" : "finish off main");
    edit = e;
  }
  bool mz_PhotoEditingControllerDidCancel(const Editor&) override {
    if (takesDidCancel) calls.push_back("didCancel");
    return takesDidCancel;
  }
  void mz_PhotoEditingController_didCancelPhotoEdit(
      const Editor&, const std::shared_ptr<MZPhotoEdit>& e) override {
    calls.push_back(e ? "didCancelPhotoEdit with edit" : "didCancelPhotoEdit");
  }
};

TEST(PhotoEditingControllerTest, AFullEditReportsToItsDelegate) {
  ControllerStage stage;
  Blocks blocks;
  auto delegate = std::make_shared<ControllerRecorder>();
  auto editor = stage.open("QNPhotoEditingController", nullptr,
                           picture(100, 80, ui::ImageOrientation::Up, 0xFF00FF00));
  ASSERT_TRUE(editor);
  editor->setDelegate(delegate);
  // A finish with nothing drawn still reaches the delegate once, with a null edit.
  editor->finishButtonClick();
  ASSERT_TRUE(stage.harness.pumpUntil([&] { return !delegate->calls.empty(); }));
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"finish"});
  EXPECT_EQ(delegate->edit, nullptr) << "nothing was edited";

  // A red stroke across the middle; the bars stay hidden until a second after the last stroke.
  ui::Driver driver;
  // Main menu index 1 selects the tool the strokes below draw with. The half-second advance lets
  // its bar settle.
  editor->toolBar()->selectMainMenuIndex(1);
  driver.advance(0.5);
  const cg::Rect canvas = ui::Driver::screenFrameOf(*editor->editingView());
  const double y = canvas.midY();
  // Each stroke hides the bars while it lasts and keeps them hidden 0.6 s after. After the second
  // stroke another 0.6 s makes 1.2 s in total, past the one-second delay, so the bars come back.
  for (int stroke = 0; stroke < 2; ++stroke) {
    // Each stroke is one point lower than the last, so the two strokes do not lie on the same
    // line.
    ASSERT_TRUE(driver.drag({{canvas.minX() + 20, y + stroke},
                             {canvas.midX(), y + stroke},
                             {canvas.maxX() - 20, y + stroke}},
                            0.3));
    EXPECT_EQ(editor->naviBar()->alpha(), 0);
    driver.advance(0.6);
    EXPECT_TRUE(editor->isHideNaviBar());
  }
  driver.advance(0.6);
  EXPECT_FALSE(editor->isHideNaviBar()) << "back a second after the last stroke";
  // Lets the returning bars finish their animation before finish is tapped.
  driver.advance(0.5);
  editor->finishButtonClick();
  ASSERT_TRUE(stage.harness.pumpUntil([&] { return delegate->calls.size() == 2; }));
  ASSERT_TRUE(delegate->edit);
  auto preview = delegate->edit->editPreviewImage();
  ASSERT_TRUE(preview);
  // The preview has the picture's own size of 100x80, not the canvas's on-screen size.
  EXPECT_EQ(preview->size(), (cg::Size{100, 80}));
  EXPECT_TRUE(delegate->edit->editData()) << "the stroke is in the edit data";
  EXPECT_EQ(delegate->edit->editImage(), editor->editImage());

  // The first cancel is handled by mz_PhotoEditingControllerDidCancel. Once that hook declines,
  // the second cancel goes to didCancelPhotoEdit with no edit, even though strokes were made.
  editor->cancelButtonClick();
  delegate->takesDidCancel = false;
  editor->cancelButtonClick();
  stage.harness.drain();
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"finish", "finish", "didCancel", "didCancelPhotoEdit"}));
  // The crop blocks installed by Blocks are never called during a full edit.
  EXPECT_TRUE(blocks.seen->cancels.empty()) << "a full edit leaves the crop blocks alone";
  EXPECT_TRUE(blocks.seen->successes.empty());
}

}  // namespace

namespace {

TEST(PhotoEditingControllerTest, StickerAndFilterBarsOpenFromTheToolBarAndCloseOnAChoice) {
  ControllerStage stage;
  // Looked up by name but set up by hand instead of through open. No operation type or option is
  // set.
  auto editing = omvi::picker::PhotoEditing::editorNamed("MZPhotoEditingController");
  auto editor = std::dynamic_pointer_cast<MZPhotoEditingController>(editing->viewController());
  ASSERT_TRUE(editor);
  editor->setEditImage(picture(120, 90, ui::ImageOrientation::Up, 0xFF3366CC));
  editor->setNaviHeight(64);
  stage.nav->pushViewController(editor, false);
  stage.harness.drain();
  ui::Driver driver;
  driver.advance(1);

  // Index 2 adds the sticker bar to the editor's own view, flush with its bottom edge, and hides
  // the navigation bar.
  editor->mz_editToolbar_mainDidSelectAtIndex(*editor->toolBar(), 2);
  driver.advance(0.5);
  auto stickers = editor->stickerBar();
  ASSERT_TRUE(stickers);
  EXPECT_EQ(stickers->superview(), editor->view());
  EXPECT_TRUE(editor->isHideNaviBar());
  EXPECT_EQ(stickers->frame().maxY(), editor->view()->bounds().height());
  editor->mz_stickerBar_didSelectImage(*stickers,
                                       picture(10, 10, ui::ImageOrientation::Up, 0xFFFF0000));
  driver.advance(0.5);
  EXPECT_FALSE(editor->stickerBar()) << "a choice closes the bar";
  EXPECT_FALSE(stickers->superview());
  EXPECT_FALSE(editor->isHideNaviBar()) << "and shows the bars again";
  // Either check is enough. The chosen sticker may be held as the canvas's selection or already be
  // in its edit data.
  EXPECT_TRUE(UIView_MZEditingProtocol::getSelectSticker(*editor->editingView()) ||
              editor->editingView()->photoEditData())
      << "the sticker is on the canvas";

  // Index 128 opens the filter bar. Its height is 100 points plus the navigation view's bottom
  // safe-area inset.
  editor->mz_editToolbar_mainDidSelectAtIndex(*editor->toolBar(), 128);
  driver.advance(0.5);
  auto filters = editor->filterBar();
  ASSERT_TRUE(filters);
  EXPECT_EQ(filters->frame().height(), 100 + stage.nav->view()->safeAreaInsets().bottom);
  // The bar's name for an effect is the localized string for "_MZME_filter_" followed by the
  // suite's display name.
  EXPECT_EQ(
      editor->jr_filterBarNameForEffectType(0),
      VexlorEditing::MZME_localizedStringForKey("_MZME_filter_" + MZFilterSuiteDisplayName(0)));
  auto thumb = editor->jr_async_filterBarImageForEffectType(11);
  ASSERT_TRUE(thumb);
  // The thumbnail is the smaller of the picture width and 100 points in pixels. At screen scale 2
  // that gives min(120, 200) = 120, and at scale 1 it gives 100.
  EXPECT_EQ(thumb->CGImage()->width(), std::min(120, int(100 * ui::Screen::mainScreen()->scale())));
  // Choosing effect 11 in the bar sets the same filter type on the canvas.
  editor->jr_filterBar_didSelectImage_effectType(*filters, thumb, 11);
  EXPECT_EQ(UIView_MZEditingProtocol::getFilterType(*editor->editingView()), 11);
}

}  // namespace

namespace {

// The device taking the profile's entries for the test's length.
struct Profile {
  // Swaps in the device profile for the current scope. The destructor puts back an empty profile,
  // so later tests run on the default device.
  explicit Profile(const Json& entries) {
    ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(entries));
  }
  ~Profile() {
    ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(Json::object()));
  }
};

// Pushes an editor with no operation type set. The one-second advance lets the bars fade in before
// the caller uses them.
std::shared_ptr<MZPhotoEditingController> fullEditor(ControllerStage& stage) {
  auto editor = std::make_shared<MZPhotoEditingController>();
  editor->setEditImage(picture(120, 90, ui::ImageOrientation::Up));
  editor->setNaviHeight(64);
  stage.nav->pushViewController(editor, false);
  stage.harness.drain();
  ui::Driver().advance(1);
  return editor;
}

// Type -1 gives toolbar 159 with six items. An animated picture under 45 gives 21 with three
// items, the same toolbar that type 37 maps to above.
TEST(PhotoEditingControllerTest, TheToolBarOffersTheToolsOfTheOperationType) {
  struct Case {
    long operation;
    bool animated;
    unsigned long type, items;
  };
  const Case cases[] = {
      {-1, false, 159, 6}, {45, false, 29, 4}, {32, false, 16, 1}, {45, true, 21, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.operation << (c.animated ? " animated" : ""));
    ControllerStage stage;
    auto editor = std::make_shared<MZPhotoEditingController>();
    // The type is set before the image, so the animated case can reduce it.
    editor->setOperationType(c.operation);
    editor->setEditImage(
        c.animated ? ui::Image::animatedImageWithImages({picture(8, 8, ui::ImageOrientation::Up),
                                                         picture(8, 8, ui::ImageOrientation::Up)},
                                                        0.2)
                   : picture(8, 8, ui::ImageOrientation::Up));
    stage.nav->pushViewController(editor, false);
    stage.harness.drain();
    EXPECT_EQ(editor->toolBar()->type(), c.type);
    EXPECT_EQ(editor->toolBar()->items(), c.items);
  }
}

// Records only the finish and cancel hooks. Cancel always returns true, so the other cancel hook
// is never reached.
struct Delegate : MZPhotoEditingControllerDelegate {
  std::vector<std::string> calls;
  void mz_PhotoEditingController_didFinishPhotoEdit(
      const Editor&, const std::shared_ptr<MZPhotoEdit>& e) override {
    calls.push_back(e ? "finish with edit" : "finish");
  }
  bool mz_PhotoEditingControllerDidCancel(const Editor&) override {
    calls.push_back("cancel");
    return true;
  }
};

TEST(PhotoEditingControllerTest, TheCropBarsConfirmAndCancelEndAPureCropEditOrReturnToTheTools) {
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirm" : "cancel");
    // Crop only, opened in crop mode: the crop bar ends the edit.
    {
      ControllerStage stage;
      auto delegate = std::make_shared<Delegate>();
      auto editor = std::make_shared<MZPhotoEditingController>();
      // Type 32 with a matching default opens straight into crop mode, with no tools to return to.
      // Here the crop bar ends the whole edit.
      editor->setOperationType(32);
      editor->setDefaultOperationType(32);
      editor->setDelegate(delegate);
      editor->setEditImage(picture(120, 90, ui::ImageOrientation::Up));
      stage.nav->pushViewController(editor, false);
      stage.harness.drain();
      ui::Driver().advance(1);
      ASSERT_TRUE(editor->editingView()->isClipping()) << "opened in crop mode";
      auto bar = editor->clippingToolBar();
      if (confirm) {
        editor->mz_clipToolbarDidFinish(*bar);
      } else {
        editor->mz_clipToolbarDidCancel(*bar);
      }
      // The test pumps because a confirm renders before the delegate hears of it.
      ASSERT_TRUE(stage.harness.pumpUntil([&] { return !delegate->calls.empty(); }));
      EXPECT_EQ(delegate->calls, std::vector<std::string>{confirm ? "finish" : "cancel"});
      // A cancel ends the edit while still in crop mode. A confirm leaves crop mode before
      // reporting.
      EXPECT_EQ(editor->editingView()->isClipping(), !confirm)
          << "a confirm leaves crop mode first";
    }
    // With every tool: back to the tools, the turn kept by a confirm and dropped by a cancel.
    {
      ControllerStage stage;
      auto delegate = std::make_shared<Delegate>();
      auto editor = fullEditor(stage);
      editor->setDelegate(delegate);
      // Index 16 enters crop mode from the full tool set. The rotate then gives the crop something
      // to reset.
      editor->mz_editToolbar_mainDidSelectAtIndex(*editor->toolBar(), 16);
      ui::Driver().advance(1);
      auto bar = editor->clippingToolBar();
      ASSERT_EQ(bar->superview(), editor->view());
      editor->mz_clipToolbarDidRotate(*bar);
      EXPECT_TRUE(bar->enableReset());
      if (confirm) {
        editor->mz_clipToolbarDidFinish(*bar);
      } else {
        editor->mz_clipToolbarDidCancel(*bar);
      }
      ui::Driver().advance(1);
      stage.harness.drain();
      EXPECT_FALSE(editor->editingView()->isClipping());
      EXPECT_FALSE(bar->superview()) << "the crop bar leaves";
      EXPECT_TRUE(delegate->calls.empty()) << "the edit goes on";
      // Edit data exists only when the rotation was confirmed. A cancel throws it away.
      EXPECT_EQ(static_cast<bool>(editor->editingView()->photoEditData()), confirm);
    }
  }
}

// What the editor shows over itself, presented by it or by its navigation controller.
std::shared_ptr<ui::ViewController> presented(ui::ViewController& editor) {
  // The sheet may be presented by the editor itself or by its navigation controller, so both are
  // checked, in that order.
  if (auto shown = editor.presentedViewController()) return shown;
  auto nav = editor.navigationController();
  return nav ? nav->presentedViewController() : nullptr;
}

TEST(PhotoEditingControllerTest, TheRatioMenuIsASheetOnAPhoneAndAPopoverAtTheTappedButtonOnAPad) {
  for (const char* idiom : {"phone", "pad"}) {
    SCOPED_TRACE(idiom);
    // The profile is created before the stage so the idiom is in place when the editor lays out
    // its menu.
    Profile profile(Json{{"idiom", idiom}});
    ControllerStage stage;
    auto editor = fullEditor(stage);
    editor->mz_editToolbar_mainDidSelectAtIndex(*editor->toolBar(), 16);
    ui::Driver driver;
    driver.advance(1);
    auto bar = editor->clippingToolBar();
    auto clamp = bar->clampButton();
    ASSERT_TRUE(clamp);
    ASSERT_TRUE(driver.tap(clamp));
    stage.harness.drain();
    // The bar keeps the frame of the tapped button, and on a pad the popover is anchored to that
    // frame.
    EXPECT_EQ(bar->clickViewRect(), clamp->frame());
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(presented(*editor));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle(), ui::AlertControllerStyle::ActionSheet);
    EXPECT_FALSE(sheet->title() || sheet->message());
    auto descs = editor->editingView()->aspectRatioDescs().value_or(std::vector<std::string>{});
    // Cancel comes first and then one action per ratio description. Action i therefore matches
    // description i-1, and choosing action 2 sets aspectRatioIndex to 2.
    ASSERT_EQ(sheet->actions().size(), descs.size() + 1);
    EXPECT_EQ(sheet->actions()[0]->style(), ui::AlertActionStyle::Cancel);
    EXPECT_EQ(sheet->actions()[0]->title(),
              VexlorEditing::MZME_localizedStringForKey("_MZME_cancelButtonTitle"));
    EXPECT_EQ(sheet->actions()[2]->title(), descs[1]);
    auto popover = sheet->popoverPresentationController();
    if (std::string(idiom) == "pad") {
      ASSERT_TRUE(popover);
      EXPECT_EQ(popover->sourceView(), bar);
      EXPECT_EQ(popover->sourceRect(), clamp->frame());
    } else {
      EXPECT_FALSE(popover && popover->sourceView()) << "no anchor on a phone";
    }

    // The second preset: chosen and shown selected; a tap on the selected button frees the crop.
    sheet->chooseAction(sheet->actions()[2]);
    driver.advance(1);
    EXPECT_TRUE(bar->selectAspectRatio());
    EXPECT_EQ(editor->editingView()->aspectRatioIndex(), 2u);
    // A tap while a ratio is on shows no menu and sets the index back to 0, the free crop.
    ASSERT_TRUE(driver.tap(clamp));
    stage.harness.drain();
    EXPECT_FALSE(presented(*editor)) << "no menu when a ratio is on";
    EXPECT_FALSE(bar->selectAspectRatio());
    EXPECT_EQ(editor->editingView()->aspectRatioIndex(), 0u);

    ASSERT_TRUE(driver.tap(clamp));
    stage.harness.drain();
    sheet = std::dynamic_pointer_cast<ui::AlertController>(presented(*editor));
    ASSERT_TRUE(sheet);
    // Choosing cancel in a fresh menu leaves the crop free.
    sheet->chooseAction(sheet->actions()[0]);
    driver.advance(1);
    EXPECT_FALSE(bar->selectAspectRatio());
    EXPECT_EQ(editor->editingView()->aspectRatioIndex(), 0u);
  }
}

// Records whether the canvas was built when the view loaded.
class LoadWatchingEditor : public MZPhotoEditingController {
 public:
  bool builtAtLoad = false;
  void viewDidLoad() override {
    MZPhotoEditingController::viewDidLoad();
    builtAtLoad = editingView() != nullptr;
  }
};

// With the empty profile, a page sheet on a phone on 13 or later builds the canvas only when the
// editor appears. System 12.4, full screen and a pad each build it at load. In every case the
// canvas is built by the time it shows and fills the navigation view's bounds.
TEST(PhotoEditingControllerTest, APhonePageSheetFrom13OnBuildsTheEditorWhenItAppears) {
  struct Case {
    const char* name;
    Json profile;
    ui::ModalPresentationStyle style;
    bool builtAtLoad;
  };
  const Case cases[] = {
      {"phone, 13 on, page sheet", Json::object(), ui::ModalPresentationStyle::PageSheet, false},
      {"phone, 12, page sheet",
       {{"systemVersion", "12.4"}},
       ui::ModalPresentationStyle::PageSheet,
       true},
      {"phone, full screen", Json::object(), ui::ModalPresentationStyle::FullScreen, true},
      {"pad, page sheet", {{"idiom", "pad"}}, ui::ModalPresentationStyle::PageSheet, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile profile(c.profile);
    // A bare harness is used rather than ControllerStage, because the editor is the root of its
    // own presented navigation controller.
    omvi::testing::PluginHarness harness;
    editor_photo::registerClasses();
    auto editor = std::make_shared<LoadWatchingEditor>();
    editor->setEditImage(picture(120, 90, ui::ImageOrientation::Up));
    auto nav = std::make_shared<ui::NavigationController>(editor);
    // The style has to be set before presenting, because it decides whether the canvas is built at
    // load.
    nav->setModalPresentationStyle(c.style);
    harness.hostController()->presentViewController(nav, false);
    harness.drain();
    EXPECT_EQ(editor->builtAtLoad, c.builtAtLoad);
    ASSERT_TRUE(editor->editingView()) << "built by the time it shows";
    EXPECT_EQ(editor->editingView()->frame(), nav->view()->bounds()) << "at the sheet's own size";
    EXPECT_EQ(editor->toolBar()->superview(), editor->view());
    // Dismissing frees the host, so the next case can present its own navigation controller.
    nav->dismissViewControllerAnimated(false);
    harness.drain();
  }
}

}  // namespace
