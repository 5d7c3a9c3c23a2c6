/*
 * Tests sticker content and the pieces it relies on: the shared config singleton and its defaults,
 * how a source is classified into a content type, and what the saved form of an entry keeps. It
 * also checks how file entries and photo-library entries deliver their data and images. Library
 * entries use a seeded simulated photo library that holds a large landscape JPEG, a three-frame
 * GIF and a photo marked as stored in iCloud. Callbacks arrive on the main queue, so each test
 * pumps the main loop until its results are in.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/toolkit/JRConfigTool.h"
#include "editor/toolkit/JRPHAssetManager.h"
#include "editor/toolkit/JRStickerContent.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace photos = omvi::testing::photos;

// The text must parse as a URL, because the optional is unwrapped without a check.
ns::Url contentUrl(const std::string& text) { return *ns::Url::urlWithString(text); }

// Pumps the main loop until done returns true, giving up after 30 seconds.
bool pumpContent(const std::function<bool()>& done) {
  return dispatch::MainLoopDriver::pumpUntil(done, std::chrono::seconds(30));
}

// A library of a landscape photo, a GIF and a photo waiting in iCloud.
struct Library {
  // Seeds the three files, expects all three to be imported, and grants library access.
  Library() {
    auto seed = omvi::testing::sandbox() / "seed";
    photos::write(seed / "a_wide.jpg", photos::jpeg(4000, 3000));
    photos::write(seed / "b_anim.gif", photos::gif(16, 12, 3));
    photos::write(seed / "c_cloud.jpg", photos::jpeg(60, 40));
    EXPECT_EQ(ph::LibraryStore::shared().seed(seed), 3);
    ph::LibrarySimulation::shared().setStatus(ph::AuthorizationStatus::Authorized);
  }
  // Searches the fetched assets one by one for a matching filename and returns nullptr when no
  // asset has it.
  static std::shared_ptr<ph::Asset> named(const std::string& name) {
    auto all = ph::Asset::fetchAssetsWithOptions();
    for (std::size_t i = 0; i < all.count(); ++i) {
      auto asset = all.objectAtIndex(i);
      if (asset->valueForKey("filename") == name) return asset;
    }
    return nullptr;
  }
};

TEST(JRConfigToolTest, DefaultsAndNilColours) {
  auto tool = JRConfigTool::shareInstance();
  EXPECT_EQ(tool->itemSize(), (cg::Size{80, 80}));
  EXPECT_EQ(tool->itemMargin(), 10);
  EXPECT_EQ(tool->concurrentQueue()->label(), "djr.ConfigTool.queue");
  tool->setSelectTitleColor(ui::Color::blueColor());
  // A colour set to nullopt goes back to its default: red for the selected title and white for the
  // normal title.
  tool->setSelectTitleColor(std::nullopt);
  tool->setNormalTitleColor(std::nullopt);
  EXPECT_EQ(tool->selectTitleColor(), ui::Color::redColor());
  EXPECT_EQ(tool->normalTitleColor(), ui::Color::whiteColor());
  tool->setItemMargin(3);
  // free drops the singleton, so the next call creates a new one and the changed margin of 3 is
  // back to 10.
  JRConfigTool::free();
  EXPECT_NE(JRConfigTool::shareInstance(), tool);
  EXPECT_EQ(JRConfigTool::shareInstance()->itemMargin(), 10);
}

TEST(JRStickerContentTest, TypesAndTheSavedForm) {
  Library library;
  struct Case {
    omvi::editor::StickerSource source;
    long type;
  };
  const std::vector<Case> cases = {
      {contentUrl("FILE:///tmp/a.png"), JRStickerContentTypeFile},
      {contentUrl("https://example.com/a.png"), JRStickerContentTypeURL},
      {Library::named("b_anim.gif"), JRStickerContentTypePHAsset},
      {std::string("a text"), JRStickerContentTypeNone},
      {std::monostate{}, JRStickerContentTypeNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JRStickerContent::stickerContentWithContent(c.source)->type(), c.type);
  }

  auto downloading =
      JRStickerContent::stickerContentWithContent(contentUrl("https://example.com/a.png"));
  downloading->setState(JRStickerContentStateDownloading);
  downloading->setProgress(0.4f);
  // Taking the saved form resets the state to None on the saved copy and on the live entry.
  // Progress is not kept, so the restored entry starts at 0.
  auto saved = downloading->dictionary();
  EXPECT_EQ(saved.state, JRStickerContentStateNone);
  EXPECT_EQ(downloading->state(), JRStickerContentStateNone);
  ASSERT_TRUE(saved.content);
  JRStickerContent restored(saved);
  EXPECT_EQ(restored.progress(), 0);
  EXPECT_EQ(restored.type(), JRStickerContentTypeURL);
  EXPECT_FALSE(JRStickerContent(std::monostate{}).dictionary().content);

  // Nothing but a loaded entry delivers, and then at once.
  bool called = false;
  // The entry is not in the success state, so the callback runs synchronously with no image,
  // before jr_getImage returns.
  downloading->jr_getImage([&](std::shared_ptr<ui::Image> image, bool degraded) {
    called = true;
    EXPECT_FALSE(image);
    EXPECT_FALSE(degraded);
  });
  EXPECT_TRUE(called);
}

TEST(JRStickerContentTest, FileStickersAnswerOnTheMainQueueFromTheirDecodedPath) {
  // The folder name contains a space, so the path has to be decoded from the file URL before the
  // file can be read.
  const fs::path folder = omvi::testing::sandbox() / "my stickers";
  photos::write(folder / "s.png", photos::png(30, 20));
  auto sticker = JRStickerContent::stickerContentWithContent(
      ns::Url::fileUrlWithPath(folder / "s.png", false));
  sticker->setState(JRStickerContentStateSuccess);
  std::shared_ptr<const ns::Data> data;
  std::shared_ptr<ui::Image> image;
  int both = 0;
  sticker->jr_getData([&](auto d) {
    EXPECT_TRUE(dispatch::MainQueue::shared()->isCurrent());
    data = d;
  });
  sticker->jr_getImage([&](auto i, bool) { image = i; });
  sticker->jr_getImageAndData([&](auto, auto) { ++both; });
  ASSERT_TRUE(pumpContent([&] { return data && image && both; }));
  // Draining the loop afterwards makes sure the combined callback is not called a second time.
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(data->size(), fs::file_size(folder / "s.png"));
  EXPECT_EQ(both, 1);
}

TEST(JRStickerContentTest, LibraryAssetsKeepShapeAndFramesAndComeFromTheCloud) {
  Library library;
  // A landscape picture asked at width 375 comes at 500 x 375.
  std::shared_ptr<ui::Image> wide;
  // The 4000 by 3000 photo keeps its 4:3 shape at the requested 375, coming back as 500 by 375.
  // Degraded previews are skipped.
  JRPHAssetManager::jr_GetPhotoWithAsset(
      Library::named("a_wide.jpg"), 375,
      [&](auto image, const Json&, bool degraded) {
        if (!degraded) wide = image;
      },
      nullptr);
  ASSERT_TRUE(pumpContent([&] { return wide != nullptr; }));
  EXPECT_EQ(wide->CGImage()->width(), 500u);
  EXPECT_EQ(wide->CGImage()->height(), 375u);

  // A GIF's data is its original file, every frame kept.
  std::shared_ptr<const ns::Data> gif;
  auto gifAsset = Library::named("b_anim.gif");
  EXPECT_TRUE(JRPHAssetManager::jr_IsGif(*gifAsset));
  // The GIF's data is the original file, so all three frames can still be decoded from it.
  JRPHAssetManager::jr_GetPhotoDataWithAsset(
      gifAsset, [&](auto data, const Json&, bool) { gif = data; }, nullptr);
  ASSERT_TRUE(pumpContent([&] { return gif != nullptr; }));
  EXPECT_EQ(cg::ImageSource::createWithData(*gif)->count(), 3u);

  // A picture in iCloud: the first answer says so, the retry downloads it with progress.
  auto cloud = Library::named("c_cloud.jpg");
  // Marks the photo as stored in iCloud in the simulated library, so the request has to download
  // it and report progress.
  ph::LibrarySimulation::shared().setCloudItem(cloud->localIdentifier(),
                                               ph::LibrarySimulation::CloudItem{2, false});
  std::vector<double> progress;
  std::shared_ptr<ui::Image> downloaded;
  JRPHAssetManager::jr_GetPhotoWithAsset(
      cloud, 40,
      [&](auto image, const Json&, bool degraded) {
        if (image && !degraded) downloaded = image;
      },
      [&](double p, const auto&, bool*, const Json&) {
        EXPECT_TRUE(dispatch::MainQueue::shared()->isCurrent());
        progress.push_back(p);
      });
  ASSERT_TRUE(pumpContent([&] { return downloaded != nullptr; }));
  EXPECT_FALSE(progress.empty());

  // Image and data of an asset: the degraded preview is passed over, one answer.
  auto entry = JRStickerContent::stickerContentWithContent(Library::named("a_wide.jpg"));
  entry->setState(JRStickerContentStateSuccess);
  int answers = 0;
  std::shared_ptr<ui::Image> final;
  // The entry skips the degraded preview and answers once with both the data and the full image.
  entry->jr_getImageAndData([&](auto data, auto image) {
    ++answers;
    final = image;
    EXPECT_TRUE(data);
  });
  ASSERT_TRUE(pumpContent([&] { return answers > 0; }));
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(answers, 1);
  EXPECT_GE(final->CGImage()->width(), 375u);
}

}  // namespace
