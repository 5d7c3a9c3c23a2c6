// The photo grid in-process: the selection rule, an empty Done through the gallery, and the
// grid's own camera.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "picker/QNKVAddCollectionViewCell.h"
#include "picker/QNKVAssetCell.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVCollectionView.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVImagePickerController.h"
#include "picker/QNKVPhotoPickerController.h"
#include "platform/avfoundation/CaptureDevice.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/graphics/FontEngine.h"
#include "platform/photos/Asset.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/CameraSimulation.h"
#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/Window.h"
#include "plugins/gallery/PGGallery.h"
#include "plugins/gallery/Registration.h"
#include "testing/PluginHarness.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/GlyphBoxes.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace photos = omvi::testing::photos;

struct Recorder : QNKVImagePickerControllerDelegate {
  int overMaximum = 0;
  std::vector<Assets> finished;
  std::vector<Images> photos;
  void kv_imagePickerControllerPickOverMaxCount(const Picker&) override { ++overMaximum; }
  void imagePickerController_didFinishPickingPhotos_infos(const Picker&, const Images& images,
                                                          const Assets& assets, bool,
                                                          const std::vector<Json>&) override {
    finished.push_back(assets);
    photos.push_back(images);
  }
};

// Fixture for one test: writes three 40 x 30 JPEGs with successive capture timestamps, the third
// in a subfolder named by `album`, seeds the photo library from that folder and sets the library
// to authorized. The constructor must finish before `open`, which reads that library.
struct Grid {
  omvi::testing::PluginHarness harness;
  fs::path seed = omvi::testing::sandbox() / "seed";
  // Shared with every picker `open` makes, so counts and records add up across pickers within one
  // test.
  std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
  // Set by each call to `open`. Tests read the selection from here, not from the grid.
  std::shared_ptr<QNKVImagePickerController> picker;

  // `album`: the name of the user album holding the third photo.
  explicit Grid(const std::string& album = "Other") {
    // Registers the gallery classes before any plugin or picker is created.
    plugins::gallery::registerClasses();
    photos::write(seed / "a.jpg", photos::jpeg(40, 30, 1, "2021:01:01 00:00:00"));
    photos::write(seed / "b.jpg", photos::jpeg(40, 30, 1, "2021:01:02 00:00:00"));
    // The subfolder is what makes the third photo part of a user album of that name.
    photos::write(seed / album / "c.jpg", photos::jpeg(40, 30, 1, "2021:01:03 00:00:00"));
    // Must come after the writes above: the store seeds from whatever the folder holds at this
    // point.
    ph::LibraryStore::shared().seed(seed);
    ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);
    ph::LibrarySimulation::shared().setAssetsLibraryStatus(3);
  }

  // A picker of its own, presented, its grid loaded.
  std::shared_ptr<QNKVPhotoPickerController> open(long maximum) {
    // Each call replaces the picker held in `picker`, and the `delegate` passed is the shared
    // recorder.
    picker = QNKVImagePickerController::initWithMaxImagesCount(maximum, 4, delegate);
    picker->autoDismiss = false;
    harness.hostController()->presentViewController(picker, false);
    // Null when the picker's grid controller is not a QNKVPhotoPickerController. Callers assert on
    // the result.
    auto grid = std::dynamic_pointer_cast<QNKVPhotoPickerController>(picker->photoPickerVc);
    if (!grid) return nullptr;
    // Waits up to two seconds for both the models and the collection view to exist. A timeout is
    // not reported here, so later asserts catch it.
    harness.pumpUntil([&] { return grid->models() && grid->collectionView(); },
                      std::chrono::seconds(2));
    // A layout pass so that `cell` can find cells for visible items.
    grid->view()->layoutIfNeeded();
    return grid;
  }

  // Lays out first, because `cellForItemAtIndexPath` only returns cells that exist. The result is
  // null if the item has no cell or its cell is not an asset cell.
  static std::shared_ptr<QNKVAssetCell> cell(QNKVPhotoPickerController& grid, long item) {
    grid.collectionView()->layoutIfNeeded();
    return std::dynamic_pointer_cast<QNKVAssetCell>(
        grid.collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 0)));
  }
  // A tap on the cell's select button; its pulse plays out.
  void toggle(QNKVPhotoPickerController& grid, long item) {
    auto c = cell(grid, item);
    ASSERT_TRUE(c);
    // Calls the button's handler directly rather than sending a touch.
    c->selectPhotoButtonClick(*c->selectPhotoButton());
    // The predicate never holds, so this always runs the full second as a fixed wait.
    harness.pumpUntil([] { return false; }, std::chrono::seconds(1));
  }
};

// Returns an empty string when the model's asset is not a ph::Asset, so two such models would
// compare equal here.
std::string idOf(const QNKVAssetModel& model) {
  auto asset = std::dynamic_pointer_cast<ph::Asset>(model.asset);
  return asset ? asset->localIdentifier() : std::string();
}

// With a maximum of two, the first two taps select and the third is refused. It produces one
// over-maximum call and leaves model 2 unselected.
TEST(PGGalleryGridTest, SelectingStopsAtTheMaximumAndDeselectingGoesByIdentifier) {
  Grid g;
  auto grid = g.open(2);
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->models()->size(), 3u);
  g.toggle(*grid, 0);
  g.toggle(*grid, 1);
  g.toggle(*grid, 2);
  EXPECT_EQ(g.picker->selectedModels.size(), 2u);
  EXPECT_EQ(g.delegate->overMaximum, 1) << "one call for the select that did not fit";
  EXPECT_FALSE((*grid->models())[2]->isSelected);

  // The selection made elsewhere holds another model of the same asset.
  auto first = (*grid->models())[0];
  // A second model built over the same asset and type. Putting it in place of the stored entry
  // means the next tap on item 0 can only match by identifier, not by pointer.
  auto other = QNKVAssetModel::modelWithAsset(first->asset, first->type);
  g.picker->selectedModels[0] = other;
  g.toggle(*grid, 0);
  ASSERT_EQ(g.picker->selectedModels.size(), 1u);
  EXPECT_EQ(idOf(*g.picker->selectedModels[0]), idOf(*(*grid->models())[1]));
  // The identifier list shrinks with the models: only item 1's identifier is left.
  EXPECT_EQ(g.picker->selectedAssetIds, std::vector<std::string>{idOf(*(*grid->models())[1])});
}

TEST(PGGalleryGridTest, ASelectTapReloadsTheGridFromItsCachedThumbnails) {
  Grid g;
  auto grid = g.open(3);
  ASSERT_TRUE(grid);
  g.picker->setShowSelectedIndex(true);
  ASSERT_TRUE(g.harness.pumpUntil(
      [&] {
        // Only the first two items are checked. The wait ends once both show an image and have no
        // image request in flight (request ID 0).
        for (long item = 0; item < 2; ++item) {
          auto c = Grid::cell(*grid, item);
          if (!c || !c->imageView()->image() || c->imageRequestID != 0) return false;
        }
        return true;
      },
      std::chrono::seconds(5)));
  std::vector<std::shared_ptr<ui::Image>> before;
  for (long item = 0; item < 2; ++item)
    before.push_back(Grid::cell(*grid, item)->imageView()->image());

  // The tap reloads the grid: every cell ends its display and shows the same item again.
  g.toggle(*grid, 0);
  for (long item = 0; item < 2; ++item) {
    SCOPED_TRACE(item);
    auto c = Grid::cell(*grid, item);
    ASSERT_TRUE(c);
    // The same image object as before the tap means the cell reused the cached thumbnail rather
    // than getting a new one.
    EXPECT_EQ(c->imageView()->image(), before[static_cast<std::size_t>(item)])
        << "the thumbnail was decoded again";
    EXPECT_EQ((*grid->models())[static_cast<std::size_t>(item)]->cachedImage,
              before[static_cast<std::size_t>(item)]);
  }
  EXPECT_TRUE(Grid::cell(*grid, 0)->selectPhotoButton()->isSelected());
}

// Numbered badges reload the grid at every select tap; the photos selected before keep what
// their cells read and are not read again. Once read, their originals are moved to iCloud
// with downloads that fail: a read of them would start a download, seen in the count of
// failures left.
TEST(PGGalleryGridTest, ASelectTapReadsNoOriginalSelectedBefore) {
  Grid g;
  auto grid = g.open(3);
  ASSERT_TRUE(grid);
  g.picker->setShowSelectedIndex(true);
  g.toggle(*grid, 0);
  g.toggle(*grid, 1);
  // Uses pumpUntil's default timeout. Waits until none of the three cells has a large-image
  // request in flight, so the later counts start from a settled state.
  ASSERT_TRUE(g.harness.pumpUntil([&] {
    for (long item = 0; item < 3; ++item) {
      auto c = Grid::cell(*grid, item);
      if (!c || c->bigImageRequestID != 0) return false;
    }
    return true;
  }));
  auto& simulation = ph::LibrarySimulation::shared();
  constexpr int kFailures = 100;
  std::vector<std::string> selected;
  for (long item = 0; item < 2; ++item) {
    selected.push_back(idOf(*(*grid->models())[static_cast<std::size_t>(item)]));
    // Only the two photos selected earlier are marked; item 2 is left as it was.
    simulation.setCloudItem(selected.back(), ph::LibrarySimulation::CloudItem{1, true, kFailures});
  }

  // The last select, at the maximum, and a deselect, each reloading the grid.
  g.toggle(*grid, 2);
  g.toggle(*grid, 2);
  // A fixed three-second wait, long enough for any download started by the taps to use up
  // failures.
  g.harness.pumpUntil([] { return false; }, std::chrono::seconds(3));
  for (const auto& id : selected) {
    SCOPED_TRACE(id);
    auto cloud = simulation.cloudItem(id);
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->failures, kFailures) << "the original was read again";
  }
  for (long item = 0; item < 2; ++item) {
    auto c = Grid::cell(*grid, item);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->selectPhotoButton()->isSelected());
    // Badges read "1" and "2", following the order of selection.
    EXPECT_EQ(c->indexLabel()->text(), std::to_string(item + 1));
    EXPECT_EQ(c->bigImageRequestID, 0);
  }
}

// While it lives, the text engine draws with the fonts the system has but those for Chinese,
// Japanese or Korean.
class FontsWithoutChinese {
 public:
  // `FcConfigReference(nullptr)` returns the current configuration with its reference count
  // raised. The destructor makes it current again and then drops that reference.
  FontsWithoutChinese() : saved_(FcConfigReference(nullptr)) {
    FcConfig* config = FcConfigCreate();
    const std::string text = omvi::testing::fontConfigWithoutChinese();
    // The return values of the parse and the build are not checked, so a bad configuration text
    // would go unnoticed here.
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue);
    FcConfigBuildFonts(config);
    FcConfigSetCurrent(config);
    // Releases this constructor's own reference once the config has been made current.
    FcConfigDestroy(config);
    // Tells the text engine the fonts changed, so the next render picks them up from the current
    // configuration.
    ui::FontEngine::fontsChanged();
  }
  // Copying is deleted because two copies would each restore and destroy the same saved
  // configuration.
  FontsWithoutChinese(const FontsWithoutChinese&) = delete;
  FontsWithoutChinese& operator=(const FontsWithoutChinese&) = delete;
  ~FontsWithoutChinese() {
    FcConfigSetCurrent(saved_);
    FcConfigDestroy(saved_);
    ui::FontEngine::fontsChanged();
  }

 private:
  FcConfig* saved_;
};

// The texts of a picker in simplified Chinese (the app's translations, an album's name) show as
// letters on screen, none of them as the box the same screen shows for it without the fonts for
// Chinese.
TEST(PGGalleryGridTest, AChinesePickerShowsItsTextsWithoutMissingGlyphBoxes) {
  // The third photo's album gets a Chinese name, so the album list has a non-ASCII row.
  Grid g("旅行");
  const fs::path table = ns::homeDirectory() / "App.app" / "zh-Hans.lproj";
  fs::create_directories(table);
  // The translation table sits under the app bundle in the home directory, in the folder for
  // simplified Chinese.
  std::ofstream(table / "QNLocalizableUser.strings")
      << "\"Done\" = \"完成\";\n\"Preview\" = \"预览\";\n\"Full image\" = \"原图\";\n";
  // Set before `open`, so the picker's texts are looked up in the table just written.
  ns::Locale::setPreferredLanguages({"zh-Hans-CN", "en"});
  auto grid = g.open(9);
  ASSERT_TRUE(grid);
  // A photo picked, so that Done shows in full colour; the album list drops down under the title.
  g.toggle(*grid, 0);
  grid->clickTitleView();
  g.harness.pumpUntil([] { return false; }, std::chrono::seconds(1));
  auto window = g.harness.window();
  window->layoutIfNeeded();

  // The labels on screen whose text is not plain ASCII, in pixels of a screen of scale 2.
  struct Text {
    std::string text;
    omvi::testing::PixelRegion region;
  };
  std::vector<Text> texts;
  // Walks the view tree depth first and skips hidden or fully transparent views together with
  // their subviews. It records labels whose text has any byte with the high bit set, which for
  // UTF-8 means any non-ASCII character.
  std::function<void(const ui::View&)> visit = [&](const ui::View& view) {
    if (view.isHidden() || view.alpha() <= 0) return;
    auto* label = dynamic_cast<const ui::Label*>(&view);
    // A view that is not a label gives an empty text and is not recorded, but its subviews are
    // still visited.
    const std::string text = label ? label->text().value_or("") : std::string();
    if (std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; })) {
      const cg::Rect r = view.convertRectToView(view.bounds(), window.get());
      // The origin is truncated and the size rounded up. For example, x 10.3 and width 20.2 in
      // points become pixel x 20 and width ceil(40.4) = 41.
      texts.push_back({text,
                       {static_cast<int>(r.minX() * 2), static_cast<int>(r.minY() * 2),
                        static_cast<int>(std::ceil(r.width() * 2)),
                        static_cast<int>(std::ceil(r.height() * 2))}});
    }
    for (const auto& subview : view.subviews()) visit(*subview);
  };
  visit(*window);
  // Renders the window at scale 2 with the normal fonts.
  auto shown = ui::Renderer::imageOfView(*window, 2)->CGImage();
  cg::ImageRef boxes;
  {
    // Scoped so the destructor restores the fonts as soon as the second render is done.
    FontsWithoutChinese without;
    boxes = ui::Renderer::imageOfView(*window, 2)->CGImage();
  }
  ASSERT_TRUE(shown && boxes);
  for (const char* expected : {"完成", "预览", "原图", "旅行"}) {
    auto text = std::find_if(texts.begin(), texts.end(),
                             [&](const Text& t) { return t.text.rfind(expected, 0) == 0; });
    ASSERT_NE(text, texts.end()) << expected << " on screen";
    SCOPED_TRACE(text->text);
    // Without the fonts, each of the two characters is a box (the album's count follows).
    const auto marks = omvi::testing::marksIn(*boxes, text->region);
    ASSERT_GE(marks.size(), 2u);
    for (std::size_t m = 0; m < 2; ++m) {
      // Each of the first two marks found in the box render must not appear at the same place in
      // the normal render.
      EXPECT_FALSE(omvi::testing::showsMark(*shown, text->region, *marks[m]));
    }
  }
}

TEST(PGGalleryGridTest, AnEmptyDoneAnswersNoPhotoAndCloses) {
  Grid g;
  auto gallery = g.harness.plugin<PGGallery>("Gallery");
  // The pick call's options are an empty object.
  g.harness.exec("Gallery", "pick", {"cb", Json::object()});
  ASSERT_TRUE(g.harness.pumpUntil(
      [&] {
        auto picker = gallery->pickerController();
        return picker && picker->presentingViewController() != nullptr;
      },
      std::chrono::seconds(2)));
  auto picker = gallery->pickerController();
  // Lets Done be enabled with nothing selected. `refreshBottomToolBarStatus` is called afterwards
  // so the button reflects the setting.
  picker->alwaysEnableDoneBtn = true;
  auto grid = std::dynamic_pointer_cast<QNKVPhotoPickerController>(picker->photoPickerVc);
  ASSERT_TRUE(grid);
  ASSERT_TRUE(
      g.harness.pumpUntil([&] { return grid->doneButton() != nullptr; }, std::chrono::seconds(2)));
  grid->refreshBottomToolBarStatus();
  EXPECT_TRUE(grid->doneButton()->isEnabled());
  grid->doneButton()->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  auto answer = g.harness.waitForAnswer("cb", std::chrono::seconds(5));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status(), 2);
  // The answer's text is printed when the message code does not match.
  EXPECT_EQ(answer->message(), -4) << answer->text;
  // Dismissal is waited for but may time out, and the check below reports that.
  g.harness.pumpUntil([&] { return picker->presentingViewController() == nullptr; },
                      std::chrono::seconds(2));
  EXPECT_EQ(picker->presentingViewController(), nullptr);
}

TEST(PGGalleryGridTest, TheGridsCameraSavesItsPhotoAndSelectsIt) {
  Grid g;
  auto shot = omvi::testing::sandbox() / "shot.jpg";
  photos::write(shot, photos::jpeg(30, 20, 1));
  // The simulated rear camera returns the JPEG written above.
  ui::CameraSimulation::shared().setPhotoFile(ui::CameraSimulation::Device::Rear, shot);
  av::CaptureDevice::setAuthorizationStatus(av::AuthorizationStatus::Authorized);
  auto grid = g.open(9);
  ASSERT_TRUE(grid);
  ASSERT_TRUE(grid->showTakePhotoBtn());
  // The number of photos before the shot. The collection view shows one more item, the camera
  // cell.
  const long n = static_cast<long>(grid->models()->size());
  ASSERT_EQ(grid->collectionView()->numberOfItemsInSection(0), n + 1);
  // Oldest first: the camera cell comes after the photos.
  grid->collectionView_didSelectItemAtIndexPath(*grid->collectionView(),
                                                ui::IndexPath::forItem(n, 0));
  auto camera = grid->imagePickerVc();
  ASSERT_TRUE(camera);
  ASSERT_TRUE(g.harness.pumpUntil([&] { return camera->presentingViewController() != nullptr; },
                                  std::chrono::seconds(2)));
  camera->takePicture();
  ASSERT_TRUE(g.harness.pumpUntil(
      [&] { return static_cast<long>(grid->models()->size()) == n + 1; }, std::chrono::seconds(5)));
  // Four means the three seeded photos plus the saved shot.
  EXPECT_EQ(ph::Asset::fetchAssetsWithOptions().count(), 4u) << "saved to the library";
  auto added = grid->models()->back();
  EXPECT_TRUE(added->isSelected);
  ASSERT_EQ(g.picker->selectedModels.size(), 1u);
  // The very model the grid added, compared by pointer.
  EXPECT_EQ(g.picker->selectedModels[0], added);
  EXPECT_FALSE(g.picker->isProgressHUDShown());
}

TEST(PGGalleryGridTest, ANegativeCropWidthIsNoCropToSize) {
  Grid g;
  auto manager = QNKVImageManager::manager();
  // Cleared first, so the check below shows that the pick itself installed no crop callback.
  manager->setCropSuccessCallback(nullptr);
  auto gallery = g.harness.plugin<PGGallery>("Gallery");
  g.harness.exec(
      "Gallery", "pick",
      {"cb", {{"multiple", true}, {"maximum", 5}, {"crop", {{"width", -1}, {"height", 100}}}}});
  ASSERT_TRUE(g.harness.pumpUntil(
      [&] {
        auto picker = gallery->pickerController();
        return picker && picker->presentingViewController() != nullptr;
      },
      std::chrono::seconds(2)));
  auto picker = gallery->pickerController();
  auto grid = std::dynamic_pointer_cast<QNKVPhotoPickerController>(picker->photoPickerVc);
  ASSERT_TRUE(grid);
  ASSERT_TRUE(g.harness.pumpUntil([&] { return grid->bottomToolBar() != nullptr; },
                                  std::chrono::seconds(2)));
  EXPECT_FALSE(grid->isCropMode());
  EXPECT_EQ(picker->maxImagesCount(), 5);
  // The crop callback stays null: the negative width installs none.
  EXPECT_FALSE(manager->cropSuccessCallback()) << "no crop blocks installed";
  EXPECT_TRUE(grid->bottomToolBar()->superview()) << "the bar with Done shows";
  auto cell = Grid::cell(*grid, 0);
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->showSelectBtn());
}

TEST(PGGalleryGridTest, AnEditedPhotoIsHandedOverAsTheAssetItsSaveMade) {
  Grid g;
  auto grid = g.open(9);
  ASSERT_TRUE(grid);
  auto edited = ui::Image::imageWithCGImage(photos::solid(30, 20, 0xFFFF0000));
  auto model = (*grid->models())[0];
  // Set before the tap, so the selected model carries the edited image.
  model->editedImage = edited;
  g.toggle(*grid, 0);

  // A save that fails tells the user and hands nothing over; Done may be tried again.
  ph::LibrarySimulation::shared().setChangeFailure(
      ph::LibrarySimulation::ChangeFailure{ns::Error("test.library", 7)});
  grid->doneButtonClick();
  ASSERT_TRUE(g.harness.pumpUntil(
      [&] {
        return std::dynamic_pointer_cast<ui::AlertController>(
                   g.picker->presentedViewController()) != nullptr;
      },
      std::chrono::seconds(5)));
  EXPECT_TRUE(g.delegate->finished.empty());
  EXPECT_FALSE(g.picker->isProgressHUDShown());
  EXPECT_TRUE(grid->doneButton()->isEnabled());
  // The alert is dismissed and pending work drained, so the second Done starts with nothing
  // presented.
  g.picker->presentedViewController()->dismissViewControllerAnimated(false);
  g.harness.drain();

  ph::LibrarySimulation::shared().setChangeFailure(std::nullopt);
  grid->doneButtonClick();
  ASSERT_TRUE(
      g.harness.pumpUntil([&] { return !g.delegate->finished.empty(); }, std::chrono::seconds(5)));
  ASSERT_EQ(g.delegate->finished[0].size(), 1u);
  auto asset = g.delegate->finished[0][0];
  ASSERT_TRUE(asset);
  // The asset handed over is a new one, made by the save, not the model's original asset.
  EXPECT_NE(asset->localIdentifier(),
            std::dynamic_pointer_cast<ph::Asset>(model->asset)->localIdentifier());
  // The new asset's 30 x 20 size matches the edited image, not the 40 x 30 original.
  EXPECT_EQ(asset->pixelWidth(), 30);
  EXPECT_EQ(asset->pixelHeight(), 20);
  EXPECT_EQ(g.delegate->photos[0][0], edited);
  // Four means the three seeded photos plus the saved edit. The failed save added none.
  EXPECT_EQ(ph::Asset::fetchAssetsWithOptions().count(), 4u);
}

TEST(PGGalleryGridTest, TheAddCellOfALimitedLibraryOpensTheLimitedPicker) {
  Grid g;
  ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Limited);
  auto grid = g.open(9);
  ASSERT_TRUE(grid);
  ASSERT_TRUE(grid->isLimited());
  // The item count includes the add cell, so `items - 1` is its index.
  const long items = grid->collectionView()->numberOfItemsInSection(0);
  grid->collectionView()->layoutIfNeeded();
  auto last = grid->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(items - 1, 0));
  EXPECT_TRUE(std::dynamic_pointer_cast<QNKVAddCollectionViewCell>(last)) << "the add cell is last";
  const int before = ph::LibrarySimulation::shared().limitedLibraryPickerPresentations();
  grid->collectionView_didSelectItemAtIndexPath(*grid->collectionView(),
                                                ui::IndexPath::forItem(items - 1, 0));
  g.harness.drain();
  // Exactly one presentation of the limited-library picker came from the tap on the add cell.
  EXPECT_EQ(ph::LibrarySimulation::shared().limitedLibraryPickerPresentations(), before + 1);
}

}  // namespace
