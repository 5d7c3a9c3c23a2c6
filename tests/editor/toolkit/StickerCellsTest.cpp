/*
 * Tests the sticker picker's display parts. The round progress view draws a pie for partial
 * progress and a turning ring once progress is complete. The data image view shows only the
 * picture from the latest request. A collection cell shows a placeholder, a download ring, the
 * picture or a failure image as its sticker content changes state. Downloads are served by a local
 * HTTP server that counts every request it gets.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "editor/toolkit/JRConfigTool.h"
#include "editor/toolkit/JRDataImageView.h"
#include "editor/toolkit/JRImageCollectionViewCell.h"
#include "editor/toolkit/JRStickerContent.h"
#include "editor/toolkit/MZDownloadManager.h"
#include "editor/toolkit/MZStickerProgressView.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/ShapeLayer.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace photos = omvi::testing::photos;
using omvi::testing::LoopbackServer;

TEST(MZStickerProgressViewTest, AHalfPieStandsStillAndAFullOneLeavesOnlyTheTurningRing) {
  auto view = std::make_shared<MZStickerProgressView>();
  EXPECT_EQ(view->frame().size, (cg::Size{37, 37}));
  view->setProgress(0.5f);
  ASSERT_TRUE(view->foreCircle() && view->backCircle());
  // At half progress the fore circle's stroke stops halfway round, and the ring is not turning
  // yet.
  EXPECT_EQ(view->foreCircle()->strokeEnd(), 0.5);
  EXPECT_TRUE(view->foreCircle()->superlayer());
  EXPECT_FALSE(view->isSpinning());
  EXPECT_EQ(view->foreCircle()->lineWidth(), 18);
  EXPECT_EQ(view->backCircle()->lineCap(), cg::LineCap::Round);

  view->setProgress(1);
  // Full progress takes the fore circle off the layer and starts the back circle turning.
  EXPECT_TRUE(view->isSpinning());
  EXPECT_FALSE(view->foreCircle()->superlayer());
  auto spin = std::dynamic_pointer_cast<ca::BasicAnimation>(
      view->backCircle()->animationForKey("rotationAnimation"));
  ASSERT_TRUE(spin);
  EXPECT_EQ(spin->keyPath(), "transform.rotation.z");
  EXPECT_FLOAT_EQ(static_cast<float>(std::get<double>(spin->toValue())),
                  static_cast<float>(2 * M_PI));
  EXPECT_EQ(spin->duration(), 1);
  EXPECT_TRUE(spin->isCumulative());
  EXPECT_FALSE(spin->isRemovedOnCompletion());
  // The animation turns 2π per second and is cumulative, so after 2.5 seconds it has turned 2.5 ×
  // 2π = 5π.
  EXPECT_NEAR(spin->valueAtTime(2.5), 5 * M_PI, 1e-5) << "cumulative turns add up";

  // A negative value is ignored, so the ring keeps turning. A partial value such as 0.3 stops it
  // again.
  view->setProgress(-1);
  EXPECT_TRUE(view->isSpinning()) << "a negative progress changes nothing";
  view->setProgress(0.3f);
  EXPECT_FALSE(view->isSpinning());
  // Reset drops the back circle and sets the progress back to 0.
  view->resetProgressView();
  EXPECT_FALSE(view->backCircle());
  EXPECT_EQ(view->progress(), 0);
}

TEST(JRDataImageViewTest, OnlyTheLatestRequestShows) {
  auto view = std::make_shared<JRDataImageView>(cg::Rect::make(0, 0, 40, 40));
  auto png = photos::png(20, 20);
  // The nullptr set afterwards replaces this pending request. After 300 ms the view still has no
  // image, which shows the first decode was dropped.
  view->jr_dataForImage(std::make_shared<const ns::Data>(png.begin(), png.end()));
  view->jr_setImage(nullptr);
  dispatch::MainLoopDriver::pumpUntil([] { return false; }, {}, std::chrono::milliseconds(300));
  EXPECT_FALSE(view->image());
  view->jr_dataForImage(std::make_shared<const ns::Data>(png.begin(), png.end()));
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return view->image() != nullptr; }));
  auto text = ns::dataFromString("no picture");
  auto shown = view->image();
  // Bytes that are not a picture leave the current image in place.
  view->jr_dataForImage(std::make_shared<const ns::Data>(text));
  EXPECT_EQ(view->image(), shown) << "data without a picture leaves the view alone";
}

struct Server {
  std::atomic<int> hits{0};
  std::vector<std::uint8_t> png = photos::png(24, 24);
  LoopbackServer server;
  Server() {
    // The route captures the file name. The name "missing" gets a 404 with an HTML body, and every
    // other name gets the same 24 by 24 PNG. Each request adds to hits, retries included.
    server.server().Get(R"(/(\w+)\.png)",
                        [this](const httplib::Request& req, httplib::Response& res) {
                          ++hits;
                          if (req.matches[1] == "missing") {
                            res.status = 404;
                            res.set_content("<html>gone</html>", "text/html");
                            return;
                          }
                          res.set_content(std::string(png.begin(), png.end()), "image/png");
                        });
    server.start();
  }
  // Handlers use the members below the server: stop it first.
  ~Server() { server.stop(); }
};

// Lays the 80 by 80 cell out before giving it the entry.
std::shared_ptr<JRImageCollectionViewCell> cellFor(const std::shared_ptr<JRStickerContent>& entry) {
  auto cell = std::make_shared<JRImageCollectionViewCell>(cg::Rect::make(0, 0, 80, 80));
  cell->layoutIfNeeded();
  cell->setCellData(entry);
  return cell;
}

TEST(JRImageCollectionViewCellTest, StatesOfFileWebAndFailedStickers) {
  auto tool = JRConfigTool::shareInstance();
  auto placeholder = ui::Image::imageWithCGImage(graphics_test::solidImage(4, 4, 0xFF0000FF));
  auto failure = ui::Image::imageWithCGImage(graphics_test::solidImage(4, 4, 0xFFFF0000));
  tool->setNormalImage(placeholder);
  tool->setFailureImage(failure);
  Server server;

  // A file that is no picture fails at once.
  const fs::path notes = omvi::testing::sandbox() / "notes.png";
  ASSERT_TRUE(ns::FileManager::writeData(ns::dataFromString("text"), notes, true));
  auto bad = JRStickerContent::stickerContentWithContent(ns::Url::fileUrlWithPath(notes, false));
  auto badCell = cellFor(bad);
  EXPECT_EQ(bad->state(), JRStickerContentStateFail);
  EXPECT_EQ(badCell->image(), failure);

  // A web sticker downloads with the ring, then shows; a second cell finds it in the cache.
  auto url = *ns::Url::urlWithString(server.server.url("/s1.png"));
  auto web = JRStickerContent::stickerContentWithContent(url);
  auto webCell = cellFor(web);
  // While downloading, the cell shows the placeholder and the ring.
  EXPECT_EQ(web->state(), JRStickerContentStateDownloading);
  EXPECT_FALSE(webCell->progressView()->isHidden());
  EXPECT_EQ(webCell->image(), placeholder);
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil(
      [&] { return webCell->image() != placeholder && webCell->image(); }));
  EXPECT_EQ(web->state(), JRStickerContentStateSuccess);
  EXPECT_TRUE(webCell->progressView()->isHidden());
  auto again = JRStickerContent::stickerContentWithContent(url);
  auto cachedCell = cellFor(again);
  EXPECT_EQ(again->state(), JRStickerContentStateSuccess);
  EXPECT_TRUE(cachedCell->progressView()->isHidden()) << "no ring for a cached sticker";
  // Only one request reached the server, so the second cell was served from the cache.
  EXPECT_EQ(server.hits, 1);

  // A 404 fails after the retry; a tap on it downloads again, ring shown.
  auto missing = JRStickerContent::stickerContentWithContent(
      *ns::Url::urlWithString(server.server.url("/missing.png")));
  auto missingCell = cellFor(missing);
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil(
      [&] { return missing->state() == JRStickerContentStateFail; }));
  EXPECT_EQ(missingCell->image(), failure);
  // s1 used one request, so the missing file used two: the first attempt and one retry.
  EXPECT_EQ(server.hits, 3);
  // Starts the download again and shows the ring. A failed download is not stored in the sandbox.
  missingCell->resetForDownloadFail();
  EXPECT_EQ(missing->state(), JRStickerContentStateDownloading);
  EXPECT_FALSE(missingCell->progressView()->isHidden());
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil(
      [&] { return missing->state() == JRStickerContentStateFail; }));
  EXPECT_FALSE(MZDownloadManager::dataFromSandboxWithURL(
      *ns::Url::urlWithString(server.server.url("/missing.png"))));

  // A reused cell drops what arrives for the sticker it showed before.
  auto slow = JRStickerContent::stickerContentWithContent(
      *ns::Url::urlWithString(server.server.url("/s2.png")));
  auto reused = cellFor(slow);
  // The cell is reused for the failed file while s2 is still downloading. After s2 finishes and
  // 200 more milliseconds pass, the cell still shows the failure image and not s2's picture.
  reused->prepareForReuse();
  reused->setCellData(bad);
  ASSERT_TRUE(dispatch::MainLoopDriver::pumpUntil(
      [&] { return slow->state() != JRStickerContentStateDownloading; }));
  dispatch::MainLoopDriver::pumpUntil([] { return false; }, {}, std::chrono::milliseconds(200));
  EXPECT_EQ(reused->image(), failure);
}

}  // namespace
