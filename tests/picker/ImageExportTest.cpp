/*
 * Exercises ImageExport, which scales a picture so its shorter side is 1080 pixels and redraws it
 * upright at scale 1. Data export yields a JPEG, and an image can come back decoded from that JPEG
 * when a quality is given.
 */
#include <gtest/gtest.h>

#include "picker/ImageExport.h"
#include "platform/graphics/ImageSource.h"
#include "tests/picker/TestImages.h"

namespace {

using picker_test::solid;

// The shorter side becomes 1080: 4032 x 3024 gives 4032 × 1080 / 3024 = 1440 x 1080. 10000 x 1100
// gives 9818.2 and is expected as 9819, so the long side rounds up. A shorter side under 1080
// returns the same object. An exact 1080 x 1080 still gives a new image, and scale 3 gives the
// same pixels as scale 1.
TEST(ImageExportTest, ShorterSideBecomes1080AndSmallImagesStayAsTheyAre) {
  struct Case {
    int width, height;
    double scale;
    int expectedWidth, expectedHeight;
    bool same;
  };
  const Case cases[] = {
      {4032, 3024, 1, 1440, 1080, false}, {3024, 4032, 1, 1080, 1440, false},
      {1080, 1080, 1, 1080, 1080, false}, {1079, 5000, 1, 1079, 5000, true},
      {5000, 1079, 1, 5000, 1079, true},  {10000, 1100, 1, 9819, 1080, false},
      {4500, 3600, 3, 1350, 1080, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.scale);
    auto original = solid(c.width, c.height, {200, 10, 10, 255}, c.scale);
    auto result = omvi::picker::ImageExport::imageWithOriginalImage(original);
    ASSERT_TRUE(result);
    EXPECT_EQ(result == original, c.same);
    EXPECT_EQ(result->CGImage()->width(), c.expectedWidth);
    EXPECT_EQ(result->CGImage()->height(), c.expectedHeight);
    if (!c.same) {
      EXPECT_EQ(result->scale(), 1);
    }
  }
}

TEST(ImageExportTest, RedrawTurnsTheImageUprightAndJpegStepsCarryTheLoss) {
  // A 2000 x 1200 bitmap shown a quarter turn: 1200 x 2000 points, left half red when upright.
  auto sideways = picker_test::image(
      2000, 1200,
      [](int, int y) {
        return y < 600 ? cg::Pixel{255, 0, 0, 255} : cg::Pixel{0, 0, 255, 255};
      },
      1, ui::ImageOrientation::Right);
  // The bitmap is shown as 1200 x 2000, so its shorter side 1200 becomes 1080 and the longer one
  // 2000 × 0.9 = 1800.
  auto upright = omvi::picker::ImageExport::imageWithOriginalImage(sideways);
  ASSERT_EQ(upright->CGImage()->width(), 1080);
  ASSERT_EQ(upright->CGImage()->height(), 1800);
  EXPECT_EQ(upright->imageOrientation(), ui::ImageOrientation::Up);
  cg::Pixel right = upright->CGImage()->pixelAt(1000, 900);
  cg::Pixel left = upright->CGImage()->pixelAt(50, 900);
  EXPECT_GT(left.b, 200);
  EXPECT_GT(right.r, 200);

  // Quality 0.5 gives JPEG data whose pixel width is again 1080. Passing the quality to
  // imageWithOriginalImage returns the picture after that JPEG step, still 1080 x 1800.
  auto data = omvi::picker::ImageExport::dataWithOriginalImage(sideways, 0.5);
  ASSERT_TRUE(data);
  auto source = cg::ImageSource::createWithData(*data);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->format(), cg::ImageFormat::JPEG);
  EXPECT_EQ(source->propertiesAtIndex(0).pixelWidth, 1080);
  auto decoded = omvi::picker::ImageExport::imageWithOriginalImage(sideways, 0.5);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), (cg::Size{1080, 1800}));
  EXPECT_TRUE(omvi::picker::ImageExport::dataWithOriginalImage(sideways));
}

}  // namespace
