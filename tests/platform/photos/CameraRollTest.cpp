// What a current phone's camera roll holds: HEIC photos with a thumbnail item and an EXIF date,
// a broken JPEG, and a video whose original waits in iCloud while its poster is at hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/HeifCodec.h"
#include "platform/graphics/ImageSource.h"
#include "platform/photos/Asset.h"
#include "platform/photos/DecodeQueue.h"
#include "platform/photos/ImageManager.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "testing/HeicFixture.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/ManualTime.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace photos = omvi::testing::photos;

// Returns what pumpUntilSeconds gives for done and maxSeconds; tests wrap it in ASSERT_TRUE, and
// one call passes a condition that never holds just to keep pumping for its time limit.
bool pumpRoll(const std::function<bool()>& done, double maxSeconds = 30) {
  return omvi::testing::pumpUntilSeconds(done, maxSeconds, std::chrono::seconds(60));
}

// One handler call: the image, which may be null, and its info dictionary.
struct RollAnswer {
  std::shared_ptr<ui::Image> image;
  Json info;
};

// Appends and counts take the mutex because handlers may run on another thread; the tests read
// list directly only after pumping has seen the count they wait for.
struct RollAnswers {
  std::mutex mutex;
  std::vector<RollAnswer> list;
  // The handler keeps a pointer to this object, so the RollAnswers must outlive every request made
  // with it.
  ph::ImageManager::ImageHandler handler() {
    return [this](std::shared_ptr<ui::Image> image, const Json& info) {
      std::lock_guard lock(mutex);
      list.push_back({std::move(image), info});
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return list.size();
  }
};

// A camera-size HEIC whose picture is red and whose thumbnail item (320 x 240) is green, taken
// 2019-07-08 09:10:11; a JPEG whose header says 4032 x 3024 but whose data stops short; a
// 1080p clip.
// Encoding a camera-size HEIC takes a while: once for every test.
const std::vector<std::uint8_t>& phoneHeic() {
  // A function-local static: the encode runs on the first call only, and every later test gets the
  // same bytes.
  static const std::vector<std::uint8_t> heic = [] {
    auto red = photos::solid(4032, 3024, 0xFFE02020);
    auto green = photos::solid(640, 480, 0xFF20E020);
    return photos::heic(*red, green.get(), "2019:07:08 09:10:11");
  }();
  return heic;
}

// The same size without a thumbnail item, as converters write them, and blue.
const std::vector<std::uint8_t>& convertedHeic() {
  static const std::vector<std::uint8_t> heic =
      photos::heic(*photos::solid(4032, 3024, 0xFF2020E0), nullptr, "2019:07:08 09:10:11");
  return heic;
}

struct Roll {
  // Both members refer to process-wide objects; a Roll adds files and state to them but owns
  // neither.
  ph::LibrarySimulation& simulation = ph::LibrarySimulation::shared();
  std::shared_ptr<ph::ImageManager> manager = ph::ImageManager::defaultManager();

  // `converted`: so many copies of the HEIC without a thumbnail item besides.
  explicit Roll(int converted = 0) {
    // Converted copies are named by appending i to IMG_100, giving IMG_1001, IMG_1002 and so on,
    // which stays four digits for up to nine copies.
    fs::path seed = omvi::testing::sandbox() / "roll";
    photos::write(seed / "IMG_0001.HEIC", phoneHeic());
    for (int i = 1; i <= converted; ++i) {
      photos::write(seed / ("IMG_100" + std::to_string(i) + ".HEIC"), convertedHeic());
    }
    auto good = photos::jpeg(4032, 3024, 1, "2020:01:01 00:00:00");
    // Only the first third of a valid JPEG is written, so its header and stated size remain while
    // the image data is cut short.
    photos::write(seed / "IMG_0002.JPG",
                  std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 3));
    omvi::testing::media::writeVideo(seed / "IMG_0003.MOV", photos::clip(1920, 1080, 30, 30));
    // The store is seeded once every file is in place, and the library status is then set to
    // authorized.
    ph::LibraryStore::shared().seed(seed);
    simulation.setStatus(ph::AuthorizationStatus::Authorized);
  }
  // A linear search of every fetched asset by its filename value; nullptr when none matches.
  std::shared_ptr<ph::Asset> named(const std::string& filename) {
    for (const auto& asset : ph::Asset::fetchAssetsWithOptions()) {
      if (asset->valueForKey("filename") == filename) return asset;
    }
    return nullptr;
  }
};

// Integer division picks the centre; for an image 248 by 186 pixels that is pixel (124, 93).
cg::Pixel centreOf(const ui::Image& image) {
  const auto& pixels = image.CGImage();
  return pixels->pixelAt(pixels->width() / 2, pixels->height() / 2);
}

// AspectFill covers the whole target: a 186 x 186 cell over a 4:3 picture needs a height of 186
// and a width of 186 * 4 / 3 = 248, hence 248 x 186.
TEST(CameraRollTest, HeicIsDatedByItsExifAndServedFromItsThumbnailWhenLargeEnough) {
  Roll roll;
  auto heic = roll.named("IMG_0001.HEIC");
  ASSERT_TRUE(heic);
  EXPECT_EQ(heic->pixelWidth(), 4032);
  EXPECT_EQ(heic->pixelHeight(), 3024);
  ASSERT_TRUE(heic->creationDate());
  EXPECT_DOUBLE_EQ(heic->creationDate()->timeIntervalSince1970(), 1562577011.0)
      << "2019-07-08 09:10:11 from the EXIF block, not the file's time";

  struct Case {
    const char* name;
    cg::Size target;
    cg::Size points;
    bool thumbnail;
  };
  // The first two results fit within the 320 x 240 thumbnail item and come from it, green; the
  // other two need more pixels and come from the picture, red.
  const Case cases[] = {
      {"grid cell", {186, 186}, {248, 186}, true},
      {"thumbnail just large enough", {320, 240}, {320, 240}, true},
      {"preview: scaled decode", {900, 900}, {1200, 900}, false},
      {"whole picture", ph::kImageManagerMaximumSize, {4032, 3024}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RollAnswers answers;
    roll.manager->requestImageForAsset(heic, c.target, ph::ImageContentMode::AspectFill, {},
                                       answers.handler());
    // Each request answers twice, first a degraded image and then the final one, so the test waits
    // for two.
    ASSERT_TRUE(pumpRoll([&] { return answers.count() == 2; }));
    const auto& degraded = answers.list[0];
    const auto& final = answers.list[1];
    EXPECT_TRUE(degraded.info[ph::kImageResultIsDegradedKey].get<bool>());
    ASSERT_TRUE(final.image);
    EXPECT_EQ(final.image->size(), c.points);
    cg::Pixel p = centreOf(*final.image);
    if (c.thumbnail) {
      EXPECT_GT(p.g, 180) << "the thumbnail item";
      EXPECT_LT(p.r, 80);
    } else {
      EXPECT_GT(p.r, 180) << "the picture itself";
      EXPECT_LT(p.g, 80);
    }
    // The degraded answer is the final picture made smaller, not another decode.
    ASSERT_TRUE(degraded.image);
    // A quarter of the final width within one point: 248 / 4 = 62 for the grid cell and 4032 / 4 =
    // 1008 for the whole picture.
    EXPECT_NEAR(degraded.image->size().width, c.points.width / 4, 1);
    cg::Pixel d = centreOf(*degraded.image);
    EXPECT_NEAR(d.r, p.r, 12);
    EXPECT_NEAR(d.g, p.g, 12);
  }
}

// A 300-pixel thumbnail of a 1600 x 1200 picture keeps the 4:3 ratio, 300 x 225, and its centre is
// sampled at (150, 112).
TEST(CameraRollTest, HeifThumbnailsDecodeAtAReducedScale) {
  auto red = photos::solid(1600, 1200, 0xFFE02020);
  auto data = photos::heic(*red);
  auto source = cg::ImageSource::createWithData(data);
  ASSERT_TRUE(source);
  auto thumb = source->createThumbnailAtIndex(0, {300, false});
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->width(), 300);
  EXPECT_EQ(thumb->height(), 225);
  cg::Pixel p = thumb->pixelAt(150, 112);
  EXPECT_GT(p.r, 180);
  EXPECT_LT(p.g, 80);
  // The full decode keeps all 1600 pixels of width.
  auto whole = source->createImageAtIndex(0);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->width(), 1600);
}

// Without a thumbnail item (as converters write them) a HEIC is decoded whole: what that holds
// is read from the file, and such decodes run one after another when the budget has room for one.
TEST(CameraRollTest, HeicWithoutAThumbnailIsDecodedWholeAFewAtATime) {
  Roll roll(2);
  const auto& bare = convertedHeic();
  // Four bytes per pixel of the full picture: 4032 * 3024 * 4 = 48,771,072 bytes.
  const std::uint64_t whole = 4032ull * 3024 * 4;
  struct Estimate {
    const char* name;
    const std::vector<std::uint8_t>& file;
    int longSide;
    bool wholePicture;
  };
  // A grid cell served from the thumbnail item must cost under a sixteenth of the whole picture,
  // about 3,048,192 bytes; a preview larger than the thumbnail, or any size from a file without
  // one, costs at least the whole picture.
  for (const auto& e : {Estimate{"grid cell from the thumbnail", phoneHeic(), 248, false},
                        Estimate{"preview past the thumbnail", phoneHeic(), 1200, true},
                        Estimate{"grid cell without a thumbnail", bare, 248, true}}) {
    SCOPED_TRACE(e.name);
    auto bytes = cg::HeifCodec::decodeBytes(e.file, e.longSide);
    ASSERT_TRUE(bytes);
    if (e.wholePicture) {
      EXPECT_GE(*bytes, whole);
    } else {
      EXPECT_LT(*bytes, whole / 16);
    }
  }

  // Room for one whole decode at a time.
  ph::DecodeQueue::shared().setBudgetBytes(*cg::HeifCodec::decodeBytes(bare, 248) + (1u << 20));
  std::vector<RollAnswers> answers(2);
  for (int i = 0; i < 2; ++i) {
    auto asset = roll.named("IMG_100" + std::to_string(i + 1) + ".HEIC");
    ASSERT_TRUE(asset);
    roll.manager->requestImageForAsset(asset, {186, 186}, ph::ImageContentMode::AspectFill, {},
                                       answers[i].handler());
  }
  // most keeps the highest running count seen at any pump step, and expecting 1 checks that no
  // step saw both decodes running.
  int most = 0;
  ASSERT_TRUE(pumpRoll([&] {
    most = std::max(most, ph::DecodeQueue::shared().running());
    return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.count() == 2; });
  }));
  EXPECT_EQ(most, 1);
  for (auto& a : answers) {
    ASSERT_TRUE(a.list[1].image);
    // Both converted copies are blue and cropped to the same 248 x 186 as a cell served from a
    // thumbnail.
    EXPECT_EQ(a.list[1].image->size(), (cg::Size{248, 186}));
    cg::Pixel p = centreOf(*a.list[1].image);
    EXPECT_GT(p.b, 180);
    EXPECT_LT(p.r, 80);
  }
}

// A picture asked for again while it decodes (a grid reloaded while its cells load) waits for
// that decode: one whole-picture decode serves both, and both get the same picture.
TEST(CameraRollTest, APhotoAskedForWhileItDecodesIsDecodedOnce) {
  Roll roll(1);
  auto asset = roll.named("IMG_1001.HEIC");
  ASSERT_TRUE(asset);
  // Room for both at once, as a screen of cells has.
  ph::DecodeQueue::shared().setBudgetBytes(2 * *cg::HeifCodec::decodeBytes(convertedHeic(), 248) +
                                           (1u << 20));
  RollAnswers first, again;
  roll.manager->requestImageForAsset(asset, {186, 186}, ph::ImageContentMode::AspectFill, {},
                                     first.handler());
  roll.manager->requestImageForAsset(asset, {186, 186}, ph::ImageContentMode::AspectFill, {},
                                     again.handler());
  // A missing flag counts as degraded through the default of true, so only an answer marked not
  // degraded counts as final.
  auto finalOf = [](RollAnswers& a) -> std::shared_ptr<ui::Image> {
    std::lock_guard lock(a.mutex);
    for (const auto& answer : a.list) {
      if (!answer.info.value(ph::kImageResultIsDegradedKey, true)) return answer.image;
    }
    return nullptr;
  };
  ASSERT_TRUE(pumpRoll([&] { return finalOf(first) && finalOf(again); }));
  // Comparing raw pointers: one image object shows a single decode served both requests.
  EXPECT_EQ(finalOf(again).get(), finalOf(first).get()) << "decoded twice";
  EXPECT_EQ(finalOf(again)->size(), (cg::Size{248, 186}));
}

TEST(CameraRollTest, AnUndecodablePhotoAnswersOnceWithItsErrorAndNoPicture) {
  Roll roll;
  auto broken = roll.named("IMG_0002.JPG");
  ASSERT_TRUE(broken);
  // Both delivery modes are tried, and each must yield exactly one answer for the broken file.
  for (auto mode : {ph::ImageRequestOptionsDeliveryMode::Opportunistic,
                    ph::ImageRequestOptionsDeliveryMode::HighQualityFormat}) {
    SCOPED_TRACE(static_cast<int>(mode));
    RollAnswers answers;
    ph::ImageRequestOptions options;
    options.deliveryMode = mode;
    roll.manager->requestImageForAsset(broken, {186, 186}, ph::ImageContentMode::AspectFill,
                                       options, answers.handler());
    ASSERT_TRUE(pumpRoll([&] { return answers.count() >= 1; }));
    // Pumps half a second more with a condition that never holds, so a late second answer would be
    // caught by the count check.
    pumpRoll([] { return false; }, 0.5);
    ASSERT_EQ(answers.count(), 1u);
    EXPECT_FALSE(answers.list[0].image);
    EXPECT_TRUE(answers.list[0].info.contains(ph::kImageErrorKey));
    // Because the default is true, this passes only when the flag is present and false.
    EXPECT_FALSE(answers.list[0].info.value(ph::kImageResultIsDegradedKey, true));
  }
}

TEST(CameraRollTest, AVideoOnlyInICloudKeepsItsPosterAndItsDownloadCanFailOnce) {
  Roll roll;
  auto video = roll.named("IMG_0003.MOV");
  ASSERT_TRUE(video);
  // The profile puts the video in the cloud only, with a 2-second download that fails once, plus
  // videoOnly.
  Json profile = {
      {"photoLibrary",
       {{"inCloud", {{"IMG_0003.MOV", {{"seconds", 2}, {"fails", 1}, {"videoOnly", true}}}}}}}};
  auto applied = roll.simulation.applyProfile(profile, omvi::testing::sandbox());
  ASSERT_TRUE(applied) << applied.error().localizedDescription();

  // The poster comes without the network.
  RollAnswers poster;
  ph::ImageRequestOptions local;
  local.deliveryMode = ph::ImageRequestOptionsDeliveryMode::HighQualityFormat;
  // The poster is asked for without network access; AspectFit of a 1920 x 1080 clip into 320 x 320
  // gives 320 x 1080 * 320 / 1920 = 320 x 180.
  roll.manager->requestImageForAsset(video, {320, 320}, ph::ImageContentMode::AspectFit, local,
                                     poster.handler());
  ASSERT_TRUE(pumpRoll([&] { return poster.count() == 1; }));
  ASSERT_TRUE(poster.list[0].image);
  EXPECT_EQ(poster.list[0].image->size(), (cg::Size{320, 180}));

  // The video itself: the first download fails, the second brings it.
  ph::VideoRequestOptions options;
  options.networkAccessAllowed = true;
  // The first request meets the one scripted failure and answers with an error; the second gets
  // the asset.
  for (bool arrives : {false, true}) {
    SCOPED_TRACE(arrives);
    std::mutex mutex;
    bool answered = false;
    std::shared_ptr<av::Asset> got;
    Json info;
    roll.manager->requestAVAssetForVideo(video, options,
                                         [&](std::shared_ptr<av::Asset> asset, const Json& i) {
                                           std::lock_guard lock(mutex);
                                           got = std::move(asset);
                                           info = i;
                                           answered = true;
                                         });
    ASSERT_TRUE(pumpRoll([&] {
      std::lock_guard lock(mutex);
      return answered;
    }));
    // The lock is taken again because the handler writes these locals under it.
    std::lock_guard lock(mutex);
    EXPECT_EQ(got != nullptr, arrives);
    EXPECT_EQ(info.contains(ph::kImageErrorKey), !arrives);
  }
  // After the successful download the video has no cloud item left.
  EXPECT_FALSE(roll.simulation.cloudItem(video->localIdentifier())) << "downloaded for good";
}

TEST(CameraRollTest, AFailureCountThatIsNeitherFlagNorCountIsRefused) {
  Roll roll;
  // A string where fails expects a flag or a count makes applyProfile fail, and the error text
  // names the key.
  Json profile = {{"photoLibrary", {{"inCloud", {{"IMG_0003.MOV", {{"fails", "often"}}}}}}}};
  auto applied = roll.simulation.applyProfile(profile, omvi::testing::sandbox());
  ASSERT_FALSE(applied);
  const std::string error = applied.error().localizedDescription();
  EXPECT_NE(error.find("fails"), std::string::npos) << error;
}

}  // namespace
