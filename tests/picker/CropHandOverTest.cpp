// The crop editor's picture written for the gallery and the camera, and the manager's crop blocks
// taken once.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "picker/CropHandOver.h"
#include "picker/QNKVImageManager.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/WorkFileKills.h"

namespace {

namespace fs = std::filesystem;
namespace photos = omvi::testing::photos;

// The outcome of one writeResult call: the path and image handed to the success block, and how
// many times the failure block ran.
struct Written {
  std::optional<std::string> path;
  std::shared_ptr<ui::Image> image;
  int failures = 0;
};

// The blocks capture `out` by reference, and the tests read it as soon as this returns, so they
// expect writeResult to have called its blocks by then.
Written write(std::shared_ptr<ui::Image> image,
              const omvi::picker::CropHandOver::ResultFile& file) {
  Written out;
  omvi::picker::CropHandOver::writeResult(
      std::move(image), file,
      [&](const std::string& path, const std::shared_ptr<ui::Image>& written) {
        out.path = path;
        out.image = written;
      },
      [&] { ++out.failures; });
  return out;
}

// The place of `path` in the test's sandbox, found as a page's new file is.
omvi::picker::CropHandOver::ResultFile fileAt(const fs::path& path) {
  omvi::picker::CropHandOver::ResultFile file;
  // The place allows only the file's parent folder as a root. weakly_canonical resolves the folder
  // even when the file itself does not exist yet, which is the usual case for a new result.
  file.place = [path]() -> ns::Result<ns::RootedPlace> {
    ns::PlaceRules rules;
    rules.allowed = {ns::RootFolder::open(path.parent_path())};
    return ns::findPlace(rules, fs::weakly_canonical(path).string());
  };
  return file;
}

std::shared_ptr<ui::Image> camera(int width, int height) {
  return ui::Image::imageWithCGImage(photos::solid(width, height, 0xFF20A040));
}

// 4032 x 3024 fitted into 1080 x 1080 scales by 1080 / 4032, so the picture is 1080 x 810 with
// 135-row bands above and below; row 540 lies inside it. A JPEG quality selects JPEG, and no
// quality selects PNG.
TEST(CropHandOverTest, ACameraPictureIsScaledToFitAndWrittenAsJpegOrPng) {
  struct Case {
    const char* name;
    std::optional<double> quality;
    std::string_view type;
  };
  for (const Case& c :
       {Case{"jpeg", 0.8, "public.jpeg"}, Case{"png", std::nullopt, "public.png"}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = omvi::testing::sandbox() / (std::string("crop.") + c.name);
    auto file = fileAt(path);
    file.fitSize = cg::Size{1080, 1080};
    file.jpegQuality = c.quality;
    Written out = write(camera(4032, 3024), file);
    ASSERT_EQ(out.failures, 0);
    // The reported path must be the very path the place was resolved from.
    ASSERT_EQ(out.path, path.string());
    ASSERT_TRUE(out.image);
    auto source = cg::ImageSource::createWithFile(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), c.type);
    auto decoded = source->createImageAtIndex(0);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 1080);
    EXPECT_EQ(decoded->height(), 1080);
    // The picture sits in the middle, between bands above and below.
    EXPECT_GT(decoded->pixelAt(540, 540).g, 100);
    // The image handed back has the fitted size as well as the file on disk.
    EXPECT_EQ(out.image->CGImage()->width(), 1080);
  }
}

// With no fitSize the 640 x 480 picture is written at 640 x 480.
TEST(CropHandOverTest, WithoutAFitSizeThePictureKeepsItsSize) {
  const fs::path path = omvi::testing::sandbox() / "plain.jpg";
  auto file = fileAt(path);
  file.jpegQuality = 0.9;
  Written out = write(camera(640, 480), file);
  ASSERT_EQ(out.path, path.string());
  auto decoded = cg::ImageSource::createWithFile(path)->createImageAtIndex(0);
  EXPECT_EQ(decoded->width(), 640);
  EXPECT_EQ(decoded->height(), 480);
}

// Each case must call the failure block exactly once and the success block never. `fresh` must
// never appear, and the file already at `taken.png` must keep its content, so an existing file is
// refused rather than overwritten.
TEST(CropHandOverTest, EveryRefusalFailsOnceAndWritesNothing) {
  const fs::path existing = omvi::testing::sandbox() / "taken.png";
  std::ofstream(existing) << "kept";
  const fs::path fresh = omvi::testing::sandbox() / "fresh.png";
  struct Case {
    const char* name;
    std::shared_ptr<ui::Image> image;
    omvi::picker::CropHandOver::ResultFile file;
  };
  // Left without a place block, so there is nowhere to write.
  omvi::picker::CropHandOver::ResultFile noPath;
  omvi::picker::CropHandOver::ResultFile missingPlace;
  missingPlace.place = []() -> ns::Result<ns::RootedPlace> { return ns::posixError(ENOENT); };
  omvi::picker::CropHandOver::ResultFile refused;
  refused.place = []() -> ns::Result<ns::RootedPlace> {
    return ns::Error(ns::kPlaceErrorDomain, ns::kPlaceOutsideSandbox);
  };
  std::vector<Case> cases = {
      {"no picture", nullptr, fileAt(fresh)},
      {"no place", camera(64, 64), noPath},
      {"a place that is not there", camera(64, 64), missingPlace},
      {"a file already there", camera(64, 64), fileAt(existing)},
      {"a path the page may not write", camera(64, 64), refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Written out = write(c.image, c.file);
    EXPECT_EQ(out.failures, 1);
    EXPECT_FALSE(out.path);
    EXPECT_FALSE(fs::exists(fresh));
  }
  std::ifstream in(existing);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "kept");
}

// Four odd-numbered threads race to take the success block and four even-numbered ones the fail
// block; a take must hand the block to one caller only. Because taking removes it, neither block
// capturing the local counters stays on the manager, while the cancel block is read without being
// removed.
TEST(CropHandOverTest, OfThreadsRacingForTheResultBlocksOnlyOneGetsEach) {
  auto manager = QNKVImageManager::manager();
  std::atomic<int> successes{0}, failures{0};
  manager->setCropSuccessCallback([&](std::shared_ptr<ui::Image>) { ++successes; });
  manager->setCropFailCallback([&](const ns::Error&) { ++failures; });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([manager, i] {
      if (i % 2) {
        if (auto success = manager->takeCropSuccessCallback()) success(nullptr);
      } else if (auto fail = manager->takeCropFailCallback()) {
        fail(ns::Error("omvi.crop.error", -1));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(successes.load(), 1);
  EXPECT_EQ(failures.load(), 1);
  EXPECT_FALSE(manager->cropSuccessCallback());
  EXPECT_FALSE(manager->cropFailCallback());
  manager->setCropCancelCallback([](std::shared_ptr<objc::Object>) {});
  EXPECT_TRUE(manager->cropCancelCallback()) << "the cancel block stays until replaced";
  manager->setCropCancelCallback(nullptr);
}

// Returns at once unless inProcessOfItsOwn() holds. The write lambda reports success by whether a
// path came back, and the last lambda removes the result between runs, because a file already at
// the path is refused.
TEST(CropHandOverTest, ACropResultKilledAtAnyCallLeavesNoWorkFileAfterTheNextStart) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const fs::path folder = omvi::testing::sandbox() / "crops";
  const fs::path path = folder / "crop.jpg";
  fs::create_directories(folder);
  auto file = fileAt(path);
  file.jpegQuality = 0.8;
  auto image = camera(640, 480);
  omvi::testing::expectNoWorkFilesAfterKills(
      "the crop hand-over", [&] { return write(image, file).path.has_value(); }, folder,
      [&] { fs::remove(path); });
}

}  // namespace
