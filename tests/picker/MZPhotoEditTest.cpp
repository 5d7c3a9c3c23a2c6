// The photo edit result: poster size, encoded data (JPEG or GIF with its delays and loop count)
// and the encoding functions' errors, read back through the decoders.
#include <gtest/gtest.h>

#include <vector>

#include "picker/MZImageEncoding.h"
#include "picker/MZPhotoEdit.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/graphics/TestImages.h"

namespace {

using graphics_test::quadrantImage;
using graphics_test::solidImage;

// Wraps a test bitmap of w by h pixels whose four quadrants the tests later expect to read red,
// green, blue and white, within a tolerance of 12.
std::shared_ptr<ui::Image> still(int w, int h) {
  return ui::Image::imageWithCGImage(quadrantImage(w, h));
}

// Three 40 x 30 frames, red, green and blue, lasting 0.9 s in all.
std::shared_ptr<ui::Image> threeFrames() {
  std::vector<std::shared_ptr<ui::Image>> frames;
  for (std::uint32_t c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
    frames.push_back(ui::Image::imageWithCGImage(solidImage(40, 30, c)));
  }
  // The 0.9 s total is what the edit splits evenly when it has no usable per-frame durations,
  // which gives the 0.3 s delays expected below.
  return ui::Image::animatedImageWithImages(frames, 0.9);
}

// Reads back each frame's unclamped delay; a frame without one gives -1, which then fails the
// EXPECT_NEAR checks instead of leaving the vector short.
std::vector<double> delaysOf(const cg::ImageSource& source) {
  std::vector<double> delays;
  for (std::size_t i = 0; i < source.count(); ++i) {
    delays.push_back(source.propertiesAtIndex(i).unclampedDelayTime.value_or(-1));
  }
  return delays;
}

// The poster keeps the aspect and scales the short side down to 160: 3000 x 2000 takes the factor
// 160 / 2000 = 0.08 and gives 240 x 160, while 100 x 50 is already under 160 and stays as it is.
TEST(MZPhotoEditTest, AStillResultHasAPosterOfShortSideAtMost160AndJPEGData) {
  struct Case {
    int w, h;
    cg::Size poster;
  } cases[] = {{3000, 2000, {240, 160}}, {2000, 3000, {160, 240}}, {100, 50, {100, 50}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    auto source = still(c.w, c.h);
    auto rendered = still(c.w, c.h);
    // With no durations given, durations() stays empty and the preview data is encoded as a JPEG
    // rather than a GIF.
    MZPhotoEdit edit(source, rendered, nullptr);
    ASSERT_TRUE(edit.editPosterImage());
    EXPECT_EQ(edit.editPosterImage()->size(), c.poster);
    EXPECT_EQ(edit.editPreviewImage(), rendered);
    EXPECT_EQ(edit.editImage(), source);
    EXPECT_FALSE(edit.durations());
    ASSERT_TRUE(edit.editPreviewData());
    auto decoded = cg::ImageSource::createWithData(*edit.editPreviewData());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->type(), "public.jpeg");
    auto pixels = decoded->createImageAtIndex(0);
    ASSERT_TRUE(pixels);
    // Only the poster shrinks; the JPEG keeps the rendered picture's full width, and the tolerance
    // of 12 allows for its lossy colours.
    EXPECT_EQ(pixels->width(), c.w);
    graphics_test::expectQuadrants(*pixels, graphics_test::kRed, graphics_test::kGreen,
                                   graphics_test::kBlue, graphics_test::kWhite, 12);
    graphics_test::expectQuadrants(*edit.editPosterImage()->CGImage(), graphics_test::kRed,
                                   graphics_test::kGreen, graphics_test::kBlue,
                                   graphics_test::kWhite, 12);
  }
}

// Exactly one duration per frame is written as given; a count that differs, or none at all, falls
// back to the animation's 0.9 s split over three frames, 0.3 s each.
TEST(MZPhotoEditTest, AnAnimatedResultIsAGIFLoopingForeverWithItsDelays) {
  struct Case {
    const char* name;
    MZPhotoEdit::Durations durations;
    std::vector<double> delays;
  } cases[] = {
      {"three durations", std::vector<double>{0.1, 0.2, 0.5}, {0.1, 0.2, 0.5}},
      {"two durations for three frames", std::vector<double>{0.1, 0.2}, {0.3, 0.3, 0.3}},
      {"no durations", std::nullopt, {0.3, 0.3, 0.3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rendered = threeFrames();
    MZPhotoEdit edit(rendered, rendered, c.durations, nullptr);
    EXPECT_EQ(edit.durations(), c.durations);
    ASSERT_TRUE(edit.editPosterImage());
    // 40 x 30 already has a short side under 160, so the poster is the first frame at full size.
    EXPECT_EQ(edit.editPosterImage()->size(), (cg::Size{40, 30}));
    EXPECT_TRUE(graphics_test::near(edit.editPosterImage()->CGImage()->pixelAt(20, 15),
                                    graphics_test::kRed, 0))
        << "the poster is the first frame";
    ASSERT_TRUE(edit.editPreviewData());
    auto gif = cg::ImageSource::createWithData(*edit.editPreviewData());
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->type(), "com.compuserve.gif");
    ASSERT_EQ(gif->count(), 3u);
    // A loop count of 0 is the GIF value for looping forever.
    EXPECT_EQ(gif->loopCount(), 0);
    auto delays = delaysOf(*gif);
    // The 0.005 tolerance allows for GIF storing delays in hundredths of a second.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(delays[i], c.delays[i], 0.005) << i;
    EXPECT_TRUE(
        graphics_test::near(gif->createImageAtIndex(2)->pixelAt(5, 5), graphics_test::kBlue, 0));
  }
}

// Sentinel errors show which calls write them: a count mismatch of three frames against two
// durations fills the error, while a null image and a still picture return nothing and leave it as
// it was.
TEST(MZPhotoEditTest, EncodingFunctionsReportTheirErrors) {
  auto frames = threeFrames();
  ns::Error error("untouched", 7);
  EXPECT_FALSE(MZAnimatedGIFRepresentationWithDurations(frames, {0.1, 0.2}, 0, &error));
  EXPECT_EQ(error.domain, kMZAnimatedGIFErrorDomain);
  EXPECT_EQ(error.code, -1);
  EXPECT_EQ(error.localizedDescription(),
            "The number of images is not equal to the number of durations");

  ns::Error untouched("untouched", 7);
  EXPECT_FALSE(MZImageRepresentationOfType(nullptr, "public.jpeg", &untouched));
  EXPECT_FALSE(MZAnimatedGIFRepresentationWithDuration(still(10, 10), 1, 0, &untouched))
      << "a still picture has no frames";
  EXPECT_EQ(untouched, ns::Error("untouched", 7));

  // A type the image writer cannot produce fails at the finalising step, with that step's message.
  EXPECT_FALSE(MZImageRepresentationOfType(still(10, 10), "public.tiff", &error))
      << "a type no writer takes";
  EXPECT_EQ(error.localizedDescription(), "Could not finalize image destination");

  // A duration of 0 takes the picture's own, a loop count is written as given.
  auto data = MZAnimatedGIFRepresentationWithDuration(frames, 0, 3, nullptr);
  // Duration 0 keeps the animation's own 0.9 s, so the middle frame reads 0.3 s; the loop count 3
  // is stored unchanged.
  ASSERT_TRUE(data);
  auto gif = cg::ImageSource::createWithData(*data);
  EXPECT_EQ(gif->loopCount(), 3);
  EXPECT_NEAR(delaysOf(*gif)[1], 0.3, 0.005);
}

}  // namespace
