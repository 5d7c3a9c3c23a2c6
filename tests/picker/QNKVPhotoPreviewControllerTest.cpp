// The preview pager inside a picker set up by hand, with a stand-in editor registered under the
// editors' names; the library is seeded and the clock manual.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "picker/PGGalleryOption.h"
#include "picker/PhotoEditing.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVGifPhotoPreviewController.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVImagePickerController.h"
#include "picker/QNKVPhotoPreviewCell.h"
#include "picker/QNKVPhotoPreviewController.h"
#include "picker/QNKVPhotoPreviewView.h"
#include "picker/QNKVVideoPlayerController.h"
#include "platform/avfoundation/Player.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/photos/Asset.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/CollectionViewFlowLayout.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Window.h"
#include "tests/picker/TestImages.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/ManualTime.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace photos = omvi::testing::photos;
using Type = omvi::picker::AssetModelMediaType;

// Runs the main loop until done returns true or the given seconds pass, and returns the pump's
// answer so callers can ASSERT on it.
bool pumpPreview(const std::function<bool()>& done, double seconds = 5) {
  return omvi::testing::pumpUntilSeconds(done, seconds);
}

// The predicate never becomes true, so this always pumps for the full duration. That lets timers,
// animations and async image loads run.
void idlePreview(double seconds) {
  pumpPreview([] { return false; }, seconds);
}

// Stands for the photo editor: records what it was given.
class FakeEditor : public ui::ViewController, public omvi::picker::PhotoEditing {
 public:
  // Returns this object via shared_from_this, so a FakeEditor must already be owned by a
  // shared_ptr when the preview asks for it.
  std::shared_ptr<ui::ViewController> viewController() override {
    return std::static_pointer_cast<ui::ViewController>(shared_from_this());
  }
  std::shared_ptr<ui::Image> editImage() const override { return image; }
  void setEditImage(std::shared_ptr<ui::Image> i) override { image = std::move(i); }
  long operationType() const override { return type; }
  void setOperationType(long t) override { type = t; }
  std::shared_ptr<PGBaseOption> option() const override { return opt; }
  void setOption(std::shared_ptr<PGBaseOption> o) override { opt = std::move(o); }
  void setDelegate(std::weak_ptr<MZPhotoEditingControllerDelegate> d) override {
    delegate = std::move(d);
  }
  void setNaviHeight(double h) override { naviHeight = h; }

  // The fields below hold whatever the preview passed through the PhotoEditing setters; the tests
  // read them back directly.
  std::shared_ptr<ui::Image> image;
  long type = 0;
  std::shared_ptr<PGBaseOption> opt;
  std::weak_ptr<MZPhotoEditingControllerDelegate> delegate;
  double naviHeight = 0;
};
// The two empty subclasses let a test tell, with dynamic_pointer_cast, which of the two registered
// editor names the preview created.
class FakeFullEditor : public FakeEditor {};
class FakeSizeEditor : public FakeEditor {};

// std::call_once makes registration happen once per process even though every Fixture calls this.
// ui::registerClasses runs first, before the builders that name UIViewController as superclass.
void registerEditors() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::registerClasses();
    objc::ClassBuilder<FakeFullEditor>("QNPhotoEditingController")
        .superclass("UIViewController")
        .registerClass();
    objc::ClassBuilder<FakeSizeEditor>("QNPhotoSizeEditController")
        .superclass("UIViewController")
        .registerClass();
  });
}

// Counts each over-maximum callback so a test can check it fires once per refused tap.
struct Delegate : QNKVImagePickerControllerDelegate {
  int overMaximum = 0;
  void kv_imagePickerControllerPickOverMaxCount(const Picker&) override { ++overMaximum; }
};

// A seeded library, a picker in a key window and a preview page pushed onto it.
struct Fixture {
  // The 375x667 screen with a 20-point top inset gives the 64-point bar (20 + 44) that the
  // geometry tests expect. The five seeded files are named a to e, and all() later lists them in
  // that order.
  Fixture() {
    registerEditors();
    ui::DeviceProfile profile;
    profile.screenSize = {375, 667};
    profile.scale = 2;
    profile.safeAreaPortrait = {20, 0, 0, 0};
    ui::Device::currentDevice()->setProfile(profile);
    auto seed = omvi::testing::sandbox() / "seed";
    photos::write(seed / "a_red.jpg", photos::jpeg(60, 40, 1, std::nullopt, 0xFFFF0000));
    photos::write(seed / "b_blue.jpg", photos::jpeg(60, 40, 1, std::nullopt, 0xFF0000FF));
    photos::write(seed / "c_anim.gif", photos::gif(16, 12, 2));
    omvi::testing::media::writeVideo(seed / "d_clip.mp4", photos::clip(32, 24, 25, 50));
    photos::write(seed / "e_green.jpg", photos::jpeg(60, 40, 1, std::nullopt, 0xFF00FF00));
    ph::LibraryStore::shared().seed(seed);
    ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);
    // The manager is torn down before the new option is attached, so the manager() call below
    // starts from a fresh instance.
    QNKVImageManager::deallocManager();
    option = std::make_shared<PGGalleryOption>();
    // Compress mode 2 lets the full-size button show; a test later sets it to 0 to hide that
    // button.
    option->setCompressMode(2);
    QNKVImageManager::manager()->option = option;
    delegate = std::make_shared<Delegate>();
    picker = QNKVImagePickerController::initWithMaxImagesCount(9, 4, delegate, false);
    picker->allowPickingMultipleVideo = true;
    picker->allowPickingGif = true;
    window = std::make_shared<ui::Window>(cg::Rect{{0, 0}, {375, 667}});
    window->setRootViewController(picker);
    window->makeKeyAndVisible();
    // Gives the picker a second to load its pages before any test pushes onto it.
    idlePreview(1);
  }
  // The cloud items set for the red and blue photos are cleared here, and the profile is reset.
  // Together these keep the download state and device profile from reaching the next test.
  ~Fixture() {
    // Lets the selection pulse finish: a running animation holds its layer.
    idlePreview(1);
    for (const auto& name : {"a_red.jpg", "b_blue.jpg"}) {
      if (auto a = asset(name))
        ph::LibrarySimulation::shared().setCloudItem(a->localIdentifier(), {});
    }
    window.reset();
    QNKVImageManager::deallocManager();
    ui::Device::currentDevice()->setProfile(ui::DeviceProfile{});
  }

  // Scans every asset for a matching filename and returns null when none matches, so callers must
  // check before dereferencing.
  static std::shared_ptr<ph::Asset> asset(const std::string& name) {
    for (const auto& a : ph::Asset::fetchAssetsWithOptions()) {
      if (a->valueForKey("filename") == name) return a;
    }
    return nullptr;
  }
  static std::shared_ptr<QNKVAssetModel> model(const std::string& name) {
    auto a = asset(name);
    auto m = QNKVImageManager::manager()->assetModelWithAsset(a, true, true);
    // Giving .gif names the PhotoGif type is what makes the preview at index 2 hide the edit
    // button while keeping the full-size button.
    if (name.ends_with(".gif")) m->type = Type::PhotoGif;
    return m;
  }
  std::vector<std::shared_ptr<QNKVAssetModel>> all() {
    return {model("a_red.jpg"), model("b_blue.jpg"), model("c_anim.gif"), model("d_clip.mp4"),
            model("e_green.jpg")};
  }

  // Layout, a half-second pump, then layout again. The second pass picks up views that changed
  // while images loaded during the pump.
  std::shared_ptr<QNKVPhotoPreviewController> push(
      std::vector<std::shared_ptr<QNKVAssetModel>> models, long index = 0) {
    auto page = std::make_shared<QNKVPhotoPreviewController>();
    page->models = std::move(models);
    page->currentIndex = index;
    picker->pushViewController(page, false);
    window->layoutIfNeeded();
    idlePreview(0.5);
    window->layoutIfNeeded();
    return page;
  }

  // Returns null unless the navigation stack's top controller is one of the fake editors, which
  // the pump loops poll for.
  std::shared_ptr<FakeEditor> topEditor() {
    return std::dynamic_pointer_cast<FakeEditor>(picker->topViewController());
  }

  std::shared_ptr<PGGalleryOption> option;
  std::shared_ptr<Delegate> delegate;
  std::shared_ptr<QNKVImagePickerController> picker;
  std::shared_ptr<ui::Window> window;
};

// The 24-point badge centred in a 48-point button sits at (48 - 24) / 2 = 12 on both axes.
TEST(QNKVPhotoPreviewControllerTest, TheSelectBadgeKeepsItsSizeInsideItsInsets) {
  Fixture f;
  auto page = f.push(f.all(), 0);
  auto button = page->selectButton();
  ASSERT_TRUE(button);
  button->layoutIfNeeded();
  auto image = button->currentImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (cg::Size{24, 24}));
  // A 48-point button with 10 points taken off top and bottom: the badge keeps its 24 points,
  // centred, instead of being squeezed to the inset frame.
  EXPECT_EQ(button->imageView()->frame(), (cg::Rect{{12, 12}, {24, 24}}));
}

// The pager is 10 points wider on each side, so every page is 395 wide including a 20-point gap.
// Opening at index 2 gives an offset of 395 × 2 = 790. The select button sits at 375 - 56 = 319,
// and the toolbar at 667 - 50 = 617.
TEST(QNKVPhotoPreviewControllerTest, PagerGeometryAndPaging) {
  Fixture f;
  auto page = f.push(f.all(), 2);
  const double W = 375;
  EXPECT_EQ(page->collectionView()->frame(), (cg::Rect{{-10, 0}, {W + 20, 667}}));
  EXPECT_EQ(page->layout()->itemSize(), (cg::Size{W + 20, 667}));
  EXPECT_EQ(page->collectionView()->contentOffset().x, (W + 20) * 2) << "opened at its index";
  EXPECT_EQ(page->naviBar()->frame(), (cg::Rect{{0, 0}, {W, 64}}));
  EXPECT_EQ(page->selectButton()->frame(), (cg::Rect{{W - 56, 16}, {48, 48}}));
  EXPECT_EQ(page->toolBar()->frame(), (cg::Rect{{0, 617}, {W, 50}}));

  struct Case {
    double offset;
    long index;
  };
  // With 395-point pages, half a page is 197.5 points, and the index flips at that midpoint. An
  // offset of 196.5 stays on page 0, 197.5 moves to page 1, and 3 × 395 - 197.5 + 1 rounds to page
  // 3. Offsets past the last page stay on index 4.
  const double half = (W + 20) / 2;
  for (const Case& c : {Case{0, 0}, Case{half - 1, 0}, Case{half, 1}, Case{(W + 20) * 4, 4},
                        Case{(W + 20) * 5 + half, 4}, Case{(W + 20) * 9, 4}, Case{-half - 1, 4},
                        Case{(W + 20) * 3 - half + 1, 3}}) {
    SCOPED_TRACE(c.offset);
    page->collectionView()->setContentOffset({c.offset, 0});
    page->scrollViewDidScroll(*page->collectionView());
    EXPECT_EQ(page->currentIndex, c.index);
  }
}

TEST(QNKVPhotoPreviewControllerTest, BarsFollowThePageAndTheSelection) {
  Fixture f;
  auto models = f.all();
  auto page = f.push(models, 0);
  // With nothing selected the Done button is 60 points wide; with five selected it reads "Done(5)"
  // and widens to 80, placed at 375 - 80 - 12 = 283.
  EXPECT_EQ(page->doneButton()->titleForState(ui::kControlStateNormal), "Done");
  EXPECT_EQ(page->doneButton()->frame().size.width, 60);
  EXPECT_FALSE(page->editButton()->isHidden());
  EXPECT_FALSE(page->originalPhotoButton()->isHidden());
  EXPECT_EQ(page->originalPhotoButton()->alpha(), 1);

  for (const auto& m : models) f.picker->addSelectedModel(m);
  page->refreshNaviBarAndBottomBarState();
  EXPECT_EQ(page->doneButton()->titleForState(ui::kControlStateNormal), "Done(5)");
  EXPECT_EQ(page->doneButton()->frame(), (cg::Rect{{375 - 80 - 12, 8}, {80, 34}}));

  struct Case {
    long index;
    bool editHidden, originalHidden;
  };
  // Index 2 is the GIF, which hides only the edit button. Index 3 is the video, which hides both
  // buttons. Index 4 is a plain photo, which shows both.
  for (const Case& c : {Case{2, true, false}, Case{3, true, true}, Case{4, false, false}}) {
    SCOPED_TRACE(c.index);
    page->currentIndex = c.index;
    page->refreshNaviBarAndBottomBarState();
    EXPECT_EQ(page->editButton()->isHidden(), c.editHidden);
    EXPECT_EQ(page->originalPhotoButton()->isHidden(), c.originalHidden);
  }

  // Compressed only: no full-size button; full size only: it shows faded.
  f.option->setCompressMode(0);
  page->refreshNaviBarAndBottomBarState();
  EXPECT_TRUE(page->originalPhotoButton()->isHidden());
  f.option->setCompressMode(2);
  QNKVImageManager::manager()->originImageOnly = true;
  page->refreshNaviBarAndBottomBarState();
  // When only full size goes, the button is shown at 0.4 alpha and a click leaves the flag
  // unchanged. Once that is turned off, a click sets the flag on both the page and the picker.
  EXPECT_EQ(page->originalPhotoButton()->alpha(), 0.4);
  page->originalPhotoButtonClick();
  EXPECT_FALSE(page->isSelectOriginalPhoto) << "no toggle while only full size goes";
  QNKVImageManager::manager()->originImageOnly = false;
  page->originalPhotoButtonClick();
  EXPECT_TRUE(page->isSelectOriginalPhoto);
  EXPECT_TRUE(f.picker->isSelectOriginalPhoto);

  // A tap on a page hides both bars; another brings them back.
  page->didTapPreviewCell();
  EXPECT_TRUE(page->naviBar()->isHidden());
  EXPECT_TRUE(page->toolBar()->isHidden());
  page->didTapPreviewCell();
  EXPECT_FALSE(page->toolBar()->isHidden());
}

TEST(QNKVPhotoPreviewControllerTest, SelectDeselectAndTheMaximum) {
  Fixture f;
  // With the index shown, the first selection labels its badge "1".
  f.picker->setShowSelectedIndex(true);
  auto models = f.all();
  auto page = f.push(models, 0);
  page->select(*page->selectButton());
  EXPECT_TRUE(models[0]->isSelected);
  EXPECT_EQ(f.picker->selectedModels.size(), 1u);
  EXPECT_TRUE(page->selectButton()->isSelected());
  EXPECT_FALSE(page->indexLabel()->isHidden());
  EXPECT_EQ(page->indexLabel()->text(), "1");

  // The maximum is lowered to the one photo already selected. Each tap on the second page then
  // calls the delegate once, selects nothing, and leaves the count at one.
  f.picker->setMaxImagesCount(1);
  page->currentIndex = 1;
  page->refreshNaviBarAndBottomBarState();
  for (int tap = 1; tap <= 2; ++tap) {
    page->select(*page->selectButton());
    EXPECT_EQ(f.delegate->overMaximum, tap);
    EXPECT_FALSE(models[1]->isSelected);
    EXPECT_EQ(f.picker->selectedModels.size(), 1u);
  }

  // Deselecting the only selection empties both the selected models and the selected asset ids.
  page->currentIndex = 0;
  page->refreshNaviBarAndBottomBarState();
  page->select(*page->selectButton());
  EXPECT_FALSE(models[0]->isSelected);
  EXPECT_TRUE(f.picker->selectedModels.empty());
  EXPECT_TRUE(f.picker->selectedAssetIds.empty());
}

TEST(QNKVPhotoPreviewControllerTest, PreviewOfTheSelectionKeepsItsPagesWhenDeselecting) {
  Fixture f;
  auto a = f.model("a_red.jpg");
  auto b = f.model("b_blue.jpg");
  f.picker->setSelectedAssets({f.asset("a_red.jpg"), f.asset("b_blue.jpg")});
  // Pushed with no models, the page takes the picker's two selected assets as its pages.
  // Deselecting one keeps both pages while the selection drops to one.
  auto page = f.push({}, 0);
  ASSERT_EQ(page->models.size(), 2u) << "the picker's selection";
  EXPECT_TRUE(page->selectButton()->isSelected());
  page->select(*page->selectButton());
  EXPECT_EQ(f.picker->selectedModels.size(), 1u);
  EXPECT_EQ(page->models.size(), 2u);

  // Opened with given images, which may be fewer than the pages: nothing reads past them.
  auto given = std::make_shared<QNKVPhotoPreviewController>();
  given->models = {a, b, f.model("e_green.jpg")};
  given->setPhotos({picker_test::solid(4, 4, {1, 2, 3, 255})});
  given->currentIndex = 2;
  f.picker->pushViewController(given, false);
  f.window->layoutIfNeeded();
  idlePreview(0.5);
  // Index 2 lies past the single given photo, so selecting and deselecting there leave the list at
  // one.
  given->select(*given->selectButton());
  EXPECT_EQ(given->photos().size(), 1u);
  given->select(*given->selectButton());
  EXPECT_EQ(given->photos().size(), 1u);
  // Page 0 is the red photo that the first page deselected, so selecting it here adds a second
  // entry.
  given->currentIndex = 0;
  given->refreshNaviBarAndBottomBarState();
  given->select(*given->selectButton());
  EXPECT_EQ(given->photos().size(), 2u);
}

TEST(QNKVPhotoPreviewControllerTest, DoneSelectsTheCurrentPhotoUnlessAMinimumIsSet) {
  // Done with nothing selected runs both blocks once either way, and the preview block sees no
  // assets. The current photo is selected only when the minimum is 0.
  for (long minimum : {0L, 1L}) {
    SCOPED_TRACE(minimum);
    Fixture f;
    f.picker->minImagesCount = minimum;
    auto page = f.push(f.all(), 1);
    int done = 0;
    int preview = 0;
    page->doneButtonClickBlock = [&](bool) { ++done; };
    page->doneButtonClickBlockWithPreviewType = [&](const auto&, const auto& assets, bool) {
      ++preview;
      EXPECT_EQ(assets.size(), 0u);
    };
    page->doneButtonClick();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(preview, 1);
    EXPECT_EQ(f.picker->selectedModels.size(), minimum == 0 ? 1u : 0u);
  }
}

// A crop size in the option sends Done to the size editor instead of any block. The editor gets
// this page's full 60x40 blue photo, and the manager's originalEditImage is replaced by it.
TEST(QNKVPhotoPreviewControllerTest, DoneWithACropSizeHandsThePhotoToTheCropEditor) {
  Fixture f;
  f.option->setCrop(Json{{"width", 300}, {"height", 300}});
  f.option->setCropWidth(300);
  f.option->setCropHeight(300);
  auto models = f.all();
  // An earlier crop left its image behind.
  QNKVImageManager::manager()->originalEditImage = picker_test::solid(2, 2, {0, 0, 0, 255});
  auto page = f.push(models, 1);
  int blocks = 0;
  page->doneButtonClickBlock = [&](bool) { ++blocks; };
  page->doneButtonClickBlockCropMode = [&](const auto&, const auto&) { ++blocks; };
  page->doneButtonClickBlockWithPreviewType = [&](const auto&, const auto&, bool) { ++blocks; };
  page->doneButtonClick();
  ASSERT_TRUE(pumpPreview([&] { return f.topEditor() != nullptr; }));
  auto editor = f.topEditor();
  EXPECT_TRUE(std::dynamic_pointer_cast<FakeSizeEditor>(editor));
  EXPECT_EQ(editor->type, omvi::picker::PhotoEditing::kOperationCrop);
  EXPECT_EQ(editor->opt, f.option);
  ASSERT_TRUE(editor->image);
  EXPECT_EQ(editor->image->size(), (cg::Size{60, 40}));
  EXPECT_GT(editor->image->CGImage()->pixelAt(30, 20).b, 200) << "this page's blue photo";
  EXPECT_EQ(QNKVImageManager::manager()->originalEditImage, editor->image);
  EXPECT_EQ(blocks, 0);

  // A photo edited before goes as edited.
  f.picker->popViewControllerAnimated(false);
  idlePreview(0.5);
  auto edited = picker_test::solid(8, 6, {9, 9, 9, 255});
  models[1]->editedImage = edited;
  page->doneButtonClick();
  ASSERT_TRUE(pumpPreview([&] { return f.topEditor() != nullptr; }));
  EXPECT_EQ(f.topEditor()->image, edited);
  EXPECT_EQ(QNKVImageManager::manager()->originalEditImage, edited);
}

// The full editor gets operation type 45, the 64-point bar height, and the page as its delegate.
TEST(QNKVPhotoPreviewControllerTest, FullEditResultsBothWays) {
  Fixture f;
  auto models = f.all();
  auto page = f.push(models, 0);
  page->editPhotoButtonClick();
  ASSERT_TRUE(pumpPreview([&] { return f.topEditor() != nullptr; }));
  auto editor = f.topEditor();
  EXPECT_TRUE(std::dynamic_pointer_cast<FakeFullEditor>(editor));
  EXPECT_EQ(editor->type, 45);
  EXPECT_EQ(editor->naviHeight, 64);
  ASSERT_TRUE(editor->image);
  EXPECT_EQ(editor->delegate.lock().get(),
            static_cast<MZPhotoEditingControllerDelegate*>(page.get()));

  // Confirmed unchanged: the photo is selected and the editor leaves.
  editor->delegate.lock()->mz_PhotoEditingController_didFinishPhotoEdit(editor, nullptr);
  ASSERT_TRUE(pumpPreview([&] { return f.picker->topViewController() == page; }));
  EXPECT_TRUE(models[0]->isSelected);
  EXPECT_EQ(f.picker->selectedModels.size(), 1u);

  // Confirmed with an edit: the preview shows it, the grid hears, the selection stays.
  page->editPhotoButtonClick();
  ASSERT_TRUE(pumpPreview([&] { return f.topEditor() != nullptr; }));
  editor = f.topEditor();
  int told = 0;
  // The block is set before the edited result arrives and is expected to run exactly once, with
  // the first model and index 0.
  page->editPhotoImageBlock = [&](const auto& m, long index) {
    ++told;
    EXPECT_EQ(m, models[0]);
    EXPECT_EQ(index, 0);
  };
  auto result = picker_test::solid(30, 20, {0, 255, 0, 255});
  editor->delegate.lock()->mz_PhotoEditingController_didFinishPhotoEdit(
      editor, std::make_shared<MZPhotoEdit>(nullptr, result, nullptr));
  EXPECT_EQ(told, 1);
  EXPECT_EQ(models[0]->editedImage, result);
  idlePreview(0.2);
  // The editor is still on top 0.2 seconds after finishing and is gone within a further second.
  // The page's cell then shows the edited image.
  EXPECT_EQ(f.picker->topViewController(), editor) << "the editor stays half a second";
  ASSERT_TRUE(pumpPreview([&] { return f.picker->topViewController() == page; }, 1));
  EXPECT_EQ(f.picker->selectedModels.size(), 1u);
  f.window->layoutIfNeeded();
  auto cell = std::dynamic_pointer_cast<QNKVPhotoPreviewCell>(
      page->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->previewView()->imageView()->image(), result);

  // Cancel only leaves.
  page->editPhotoButtonClick();
  ASSERT_TRUE(pumpPreview([&] { return f.topEditor() != nullptr; }));
  editor = f.topEditor();
  EXPECT_EQ(editor->image, result) << "an edited photo is edited further";
  // Cancel returns true and only pops the editor, without touching the selection.
  EXPECT_TRUE(editor->delegate.lock()->mz_PhotoEditingControllerDidCancel(editor));
  ASSERT_TRUE(pumpPreview([&] { return f.picker->topViewController() == page; }));
}

TEST(QNKVPhotoPreviewControllerTest, DoneWaitsForTheCurrentPagesDownloadOnly) {
  Fixture f;
  auto red = f.asset("a_red.jpg");
  // The red photo is made a cloud item, and the pump waits until its progress is between 0 and 1
  // so that Done is pressed mid-download.
  ph::LibrarySimulation::shared().setCloudItem(red->localIdentifier(),
                                               ph::LibrarySimulation::CloudItem{3, false});
  auto models = f.all();
  auto page = f.push(models, 0);
  int done = 0;
  page->doneButtonClickBlock = [&](bool) { ++done; };
  ASSERT_TRUE(pumpPreview([&] {
    double p = page->progressForModel(*models[0]);
    return p > 0 && p < 1;
  }));
  // Done during the download shows an alert and holds back the block. When the download finishes,
  // the block runs once, the alert goes away and progress reads 1.
  page->doneButtonClick();
  EXPECT_TRUE(page->alertView());
  EXPECT_EQ(done, 0);
  ASSERT_TRUE(pumpPreview([&] { return done == 1; }, 10)) << "the download's end runs Done again";
  EXPECT_FALSE(page->alertView());
  EXPECT_EQ(page->progressForModel(*models[0]), 1);

  // A neighbour still downloading does not hold up a page whose photo is there.
  auto blue = f.asset("b_blue.jpg");
  ph::LibrarySimulation::shared().setCloudItem(blue->localIdentifier(),
                                               ph::LibrarySimulation::CloudItem{30, false});
  auto second = f.push(f.all(), 0);
  int secondDone = 0;
  second->doneButtonClickBlock = [&](bool) { ++secondDone; };
  // An offset of 395 × 0.3 = 118.5 is below the 197.5 midpoint, so the page stays on the red photo
  // while the blue neighbour, now a cloud item, may be loading.
  second->collectionView()->setContentOffset({395 * 0.3, 0});
  second->scrollViewDidScroll(*second->collectionView());
  f.window->layoutIfNeeded();
  idlePreview(1);
  second->doneButtonClick();
  EXPECT_FALSE(second->alertView());
  EXPECT_EQ(secondDone, 1);
}

TEST(QNKVPhotoPreviewControllerTest, CropModeShadesTheRestAndCutsThePhoto) {
  Fixture f;
  f.picker->setMaxImagesCount(1);
  f.picker->setAllowCrop(true);
  // The 300-point crop square at x 37 leaves 37 points on the left and 38 on the right of the
  // 375-point screen.
  f.picker->setCropRect({{37, 183}, {300, 300}});
  ASSERT_TRUE(f.picker->allowCrop());
  auto page = f.push({f.model("e_green.jpg")}, 0);
  ASSERT_TRUE(page->cropBgView());
  ASSERT_TRUE(page->cropView());
  EXPECT_EQ(page->cropView()->frame(), (cg::Rect{{37, 183}, {300, 300}}));
  ASSERT_TRUE(pumpPreview([&] {
    auto cell = std::dynamic_pointer_cast<QNKVPhotoPreviewCell>(
        page->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
    return cell && cell->previewView()->imageView()->image();
  }));
  f.window->layoutIfNeeded();
  // The snapshot is rendered at scale 1, so pixel coordinates equal points.
  auto shot = ui::Renderer::imageOfView(*page->view(), 1);
  ASSERT_TRUE(shot);
  const auto& bitmap = shot->CGImage();
  // (187, 333) is the centre of the crop square: 37 + 150 and 183 + 150.
  auto inside = bitmap->pixelAt(187, 333);
  EXPECT_GT(inside.g, 200) << "the green photo, unshaded";
  // x 37 is the crop square's left edge, where the white frame is drawn.
  auto frameEdge = bitmap->pixelAt(37, 300);
  EXPECT_GT(frameEdge.r, 200) << "the white crop frame";
  EXPECT_GT(frameEdge.b, 200);
  auto above = bitmap->pixelAt(187, 100);
  EXPECT_LT(above.g, 20) << "black page, shaded";
  // y 470 lies inside the crop square, below 183 + 300 = 483, but off the photo, so it reads dark
  // without any shading.
  auto besidePhoto = bitmap->pixelAt(187, 470);
  EXPECT_LT(besidePhoto.g, 20);

  std::shared_ptr<ui::Image> cropped;
  std::shared_ptr<ph::Asset> asset;
  page->doneButtonClickBlockCropMode = [&](const auto& image, const auto& a) {
    cropped = image;
    asset = a;
  };
  page->doneButtonClick();
  ASSERT_TRUE(cropped);
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->localIdentifier(), f.asset("e_green.jpg")->localIdentifier());
  // The 300-point square cut at scale 2 yields 600x600 pixels, and its centre is still green.
  EXPECT_EQ(cropped->CGImage()->width(), 600);
  EXPECT_EQ(cropped->CGImage()->height(), 600);
  EXPECT_GT(cropped->CGImage()->pixelAt(300, 300).g, 200);
}

// Presented outside a picker, the GIF page shows the file size once it has been computed, and its
// 44-point toolbar toggles on each tap. Done dismisses the page.
TEST(QNKVPreviewPagesTest, GifPageShowsTheSizeAndHandsOverOutsideAPicker) {
  Fixture f;
  auto gif = f.model("c_anim.gif");
  auto page = std::make_shared<QNKVGifPhotoPreviewController>();
  page->model = gif;
  auto presenter = std::make_shared<ui::ViewController>();
  f.window->setRootViewController(presenter);
  presenter->presentViewController(page, false);
  f.window->layoutIfNeeded();
  idlePreview(0.5);
  EXPECT_EQ(page->doneButton()->titleForState(ui::kControlStateNormal), "Done");
  auto colour = page->doneButton()->titleColorForState(ui::kControlStateNormal);
  ASSERT_TRUE(colour);
  EXPECT_EQ(*colour, ui::Color::colorWithRed(83 / 255.0, 179 / 255.0, 17 / 255.0, 1));
  ASSERT_TRUE(pumpPreview([&] { return page->byteLabel()->text().value_or("") != ""; }));
  EXPECT_NE(page->byteLabel()->text()->find("B"), std::string::npos);
  const double height = page->view()->bounds().size.height;
  EXPECT_EQ(page->toolBar()->frame(), (cg::Rect{{0, height - 44}, {375, 44}}));
  page->signleTapAction();
  EXPECT_TRUE(page->toolBar()->isHidden());
  page->signleTapAction();
  EXPECT_FALSE(page->toolBar()->isHidden());
  page->doneButtonClick();
  ASSERT_TRUE(pumpPreview([&] { return !presenter->presentedViewController(); }));

  // Inside a picker: the title names it, the delegate gets the animation.
  struct GifDelegate : QNKVImagePickerControllerDelegate {
    std::shared_ptr<ui::Image> image;
    std::shared_ptr<ph::Asset> asset;
    void imagePickerController_didFinishPickingGifImage(
        const Picker&, const std::shared_ptr<ui::Image>& i,
        const std::shared_ptr<ph::Asset>& a) override {
      image = i;
      asset = a;
    }
  };
  auto gifDelegate = std::make_shared<GifDelegate>();
  f.picker->setPickerDelegate(gifDelegate);
  // With auto-dismiss off, Done can be checked through the delegate alone while the picker stays
  // up.
  f.picker->autoDismiss = false;
  f.picker->previewBtnTitleStr = "Preview";
  f.window->setRootViewController(f.picker);
  auto inPicker = std::make_shared<QNKVGifPhotoPreviewController>();
  inPicker->model = gif;
  f.picker->pushViewController(inPicker, false);
  f.window->layoutIfNeeded();
  // The title is "GIF " followed by the picker's preview button title.
  EXPECT_EQ(inPicker->title(), "GIF Preview");
  // The pump waits for both seeded frames, so the delegate receives the full animated image rather
  // than a first frame.
  ASSERT_TRUE(pumpPreview([&] {
    auto image = inPicker->previewView()->imageView()->image();
    return image && image->images().size() == 2;
  }));
  inPicker->doneButtonClick();
  EXPECT_EQ(gifDelegate->image, inPicker->previewView()->imageView()->image());
  ASSERT_TRUE(gifDelegate->asset);
  EXPECT_EQ(gifDelegate->asset->localIdentifier(), f.asset("c_anim.gif")->localIdentifier());
}

TEST(QNKVPreviewPagesTest, VideoPageDoneComesOnceAfterTheCover) {
  Fixture f;
  struct VideoDelegate : QNKVImagePickerControllerDelegate {
    int calls = 0;
    std::shared_ptr<ui::Image> cover;
    void imagePickerController_didFinishPickingVideo(const Picker&,
                                                     const std::shared_ptr<ui::Image>& c,
                                                     const std::shared_ptr<ph::Asset>&,
                                                     bool) override {
      ++calls;
      cover = c;
    }
  };
  auto videoDelegate = std::make_shared<VideoDelegate>();
  f.picker->setPickerDelegate(videoDelegate);
  f.picker->autoDismiss = false;
  auto page = std::make_shared<QNKVVideoPlayerController>();
  page->model = f.model("d_clip.mp4");
  f.picker->pushViewController(page, false);
  f.window->layoutIfNeeded();
  page->doneButtonClick();
  // Done before the player and cover exist calls nothing. Once they load, Done is enabled.
  EXPECT_EQ(videoDelegate->calls, 0) << "nothing before the picture";
  ASSERT_TRUE(pumpPreview([&] { return page->player() && page->doneButton() && page->cover(); }));
  f.window->layoutIfNeeded();
  EXPECT_TRUE(page->doneButton()->isEnabled());

  page->playButtonClick();
  EXPECT_TRUE(page->toolBar()->isHidden());
  idlePreview(0.5);
  EXPECT_GT(page->player()->currentTime().seconds(), 0.3);
  // The resign-active notification pauses playback and brings the toolbar back.
  ns::NotificationCenter::defaultCenter().post(ui::kApplicationWillResignActiveNotification);
  EXPECT_EQ(page->player()->rate(), 0);
  EXPECT_FALSE(page->toolBar()->isHidden());

  // Played to the end, play starts again from the beginning.
  page->playButtonClick();
  // After playing to the end, the player stops and the toolbar returns. Play then restarts from
  // under 0.1 seconds.
  ASSERT_TRUE(pumpPreview([&] { return !page->toolBar()->isHidden(); }, 5));
  EXPECT_EQ(page->player()->rate(), 0);
  page->playButtonClick();
  EXPECT_LT(page->player()->currentTime().seconds(), 0.1);

  // Two Done taps give one delegate call carrying the cover. Afterwards Done is disabled and play
  // is hidden.
  page->doneButtonClick();
  page->doneButtonClick();
  EXPECT_EQ(videoDelegate->calls, 1);
  EXPECT_EQ(videoDelegate->cover, page->cover());
  EXPECT_TRUE(page->playButton()->isHidden());
  EXPECT_FALSE(page->doneButton()->isEnabled());
}

}  // namespace

namespace {

// Opened on two assets with two images at index 1, the picker starts on the second page, already
// selected. Deselecting it leaves only the first image. Done then hands that image and one asset
// to the handler and dismisses the picker.
TEST(QNKVPhotoPreviewControllerTest, PickersOpenedOnGivenImagesAnswerThroughTheirBlocks) {
  Fixture f;
  auto presenter = std::make_shared<ui::ViewController>();
  f.window->setRootViewController(presenter);
  auto one = picker_test::solid(4, 4, {1, 0, 0, 255});
  auto two = picker_test::solid(4, 4, {2, 0, 0, 255});
  auto given = QNKVImagePickerController::initWithSelectedAssets(
      {f.asset("a_red.jpg"), f.asset("b_blue.jpg")}, {one, two}, 1);
  std::vector<std::shared_ptr<ui::Image>> handed;
  std::size_t handedAssets = 99;
  given->didFinishPickingPhotosHandle = [&](const auto& photos, const auto& assets, bool) {
    handed = photos;
    handedAssets = assets.size();
  };
  presenter->presentViewController(given, false);
  f.window->layoutIfNeeded();
  idlePreview(0.5);
  auto page = std::dynamic_pointer_cast<QNKVPhotoPreviewController>(given->topViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->models.size(), 2u);
  EXPECT_EQ(page->currentIndex, 1);
  EXPECT_TRUE(page->selectButton()->isSelected());
  page->select(*page->selectButton());
  EXPECT_EQ(page->photos(), (std::vector<std::shared_ptr<ui::Image>>{one}));
  EXPECT_EQ(given->selectedAssets().size(), 1u);
  page->doneButtonClick();
  ASSERT_TRUE(pumpPreview([&] { return handedAssets != 99; }));
  EXPECT_EQ(handed, (std::vector<std::shared_ptr<ui::Image>>{one}));
  EXPECT_EQ(handedAssets, 1u);
  EXPECT_FALSE(presenter->presentedViewController());

  // The crop picker allows one image with cropping on. Its result is the crop rect width times the
  // profile's scale of 2, in pixels.
  auto crop = QNKVImagePickerController::initCropTypeWithAsset(
      f.asset("e_green.jpg"), picker_test::solid(4, 4, {0, 255, 0, 255}),
      [&](const std::shared_ptr<ui::Image>& cropped, const std::shared_ptr<ph::Asset>& a) {
        handed = {cropped};
        handedAssets = a ? 1 : 0;
      });
  handedAssets = 99;
  EXPECT_EQ(crop->maxImagesCount(), 1);
  EXPECT_TRUE(crop->allowCrop());
  presenter->presentViewController(crop, false);
  f.window->layoutIfNeeded();
  idlePreview(0.5);
  f.window->layoutIfNeeded();
  auto cropPage = std::dynamic_pointer_cast<QNKVPhotoPreviewController>(crop->topViewController());
  ASSERT_TRUE(cropPage);
  EXPECT_TRUE(cropPage->cropView());
  cropPage->doneButtonClick();
  ASSERT_TRUE(pumpPreview([&] { return handedAssets != 99; }));
  EXPECT_EQ(handedAssets, 1u);
  ASSERT_EQ(handed.size(), 1u);
  ASSERT_TRUE(handed[0]);
  EXPECT_EQ(handed[0]->CGImage()->width(), static_cast<int>(crop->cropRect().size.width * 2));
}

}  // namespace
