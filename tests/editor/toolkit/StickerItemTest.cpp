// The sticker item: what stands for each kind of sticker, text rendering and archives.
#include <gtest/gtest.h>

#include <limits>

#include "editor/toolkit/MZMEGifView.h"
#include "editor/toolkit/MZMEVideoView.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/TextLayoutData.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/Composition.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Screen.h"
#include "testing/MediaClip.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/TestSandbox.h"

namespace {

// Every text uses the same bold 24-point font, so two items made from the same words render at the
// same size. The layout data is left empty and the used rect is null.
MZText textOf(const std::string& words, ui::Color colour = ui::Color::whiteColor()) {
  ui::TextAttributes attributes;
  attributes.font = ui::Font::boldSystemFontOfSize(24);
  attributes.foregroundColor = colour;
  return MZText{ns::AttributedString(words, attributes), std::nullopt, cg::Rect::null()};
}

// Each frame is a 4 by 4 opaque square whose low colour byte is its index. The archive check later
// reads that index back as the blue channel of a frame.
std::shared_ptr<ui::Image> itemFrames(int count, double duration) {
  std::vector<std::shared_ptr<ui::Image>> images;
  for (int i = 0; i < count; ++i) {
    images.push_back(ui::Image::imageWithCGImage(graphics_test::solidImage(4, 4, 0xFF000000u | i)));
  }
  return ui::Image::animatedImageWithImages(images, duration);
}

TEST(MZStickerItemTest, KindsByPrecedence) {
  auto item = std::make_shared<MZStickerItem>();
  // A new item starts with 8-point insets on every side, and no image, text or asset to show.
  EXPECT_EQ(item->textInsets(), (ui::EdgeInsets{8, 8, 8, 8}));
  EXPECT_FALSE(item->isMain());
  // Stderr is captured so the log line for an item with nothing to show can be matched.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(item->displayView());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("has no displayview available"),
            std::string::npos);

  // An image wins over a text.
  auto image = ui::Image::imageWithCGImage(graphics_test::quadrantImage(40, 20));
  // The text is set before the image, and display still picks the image.
  item->setText(textOf("Hello"));
  item->setImage(image);
  EXPECT_EQ(item->displayImage(), image);
  auto view = std::dynamic_pointer_cast<MZMEGifView>(item->displayView());
  ASSERT_TRUE(view);
  // The gif view is as large as the image in points, 40 by 20, at the origin.
  EXPECT_EQ(view->frame(), cg::Rect::make(0, 0, 40, 20));
  EXPECT_EQ(view->image(), image);
  EXPECT_NE(item->displayView(), item->displayView());  // a new view each time

  // An empty text: no image, a plain view of zero size.
  auto empty = std::make_shared<MZStickerItem>();
  // An empty string renders nothing, but the view that comes back is still a plain view, not null.
  empty->setText(textOf(""));
  EXPECT_FALSE(empty->displayImage());
  auto plain = empty->displayView();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->frame().size, (cg::Size{0, 0}));
  EXPECT_FALSE(plain->layer()->contents());

  // Only items built by mainWithImage are main here; a bare item is not.
  EXPECT_TRUE(MZStickerItem::mainWithImage(image)->isMain());
}

TEST(MZStickerItemTest, TextIsRenderedOnceIntoTheBoxWithInsets) {
  auto item = std::make_shared<MZStickerItem>();
  MZText text = textOf("Sticker");
  text.usedRect = cg::Rect::make(0, 0, 150, 40);
  item->setText(text);
  auto first = item->displayImage();
  ASSERT_TRUE(first);
  // The image is the used rect grown by the insets on both sides: 150 + 8 + 8 = 166 wide and 40 +
  // 16 = 56 high.
  EXPECT_EQ(first->size(), (cg::Size{150 + 16, 40 + 16}));
  // A second call returns the cached image, the same pointer, without rendering again.
  EXPECT_EQ(item->displayImage(), first);
  // Setting the text again drops the cache even when the text is the same, so the next call
  // renders a new image.
  item->setText(text);
  auto second = item->displayImage();
  EXPECT_NE(second, first);
  // The plain view carries the image.
  auto view = item->displayView();
  // The plain view takes the rendered image's size and shows its CGImage as the layer contents.
  EXPECT_EQ(view->frame().size, second->size());
  EXPECT_EQ(view->layer()->contents(), second->CGImage());

  // Without background data a white text gets a dark shadow below right of it; with a filled
  // background the box is coloured behind the text.
  auto shadowed = std::make_shared<MZStickerItem>();
  shadowed->setText(textOf("I"));
  auto plainImage = shadowed->displayImage();
  ASSERT_TRUE(plainImage);
  const auto& cg = *plainImage->CGImage();
  bool darkShadow = false;
  for (int y = 0; y < cg.height(); ++y) {
    for (int x = 0; x < cg.width(); ++x) {
      cg::Pixel p = cg.pixelAt(x, y);
      // White text has high red, so an opaque enough pixel (alpha above 60) with red below 60 can
      // only come from the shadow.
      if (p.a > 60 && p.r < 60) darkShadow = true;
    }
  }
  EXPECT_TRUE(darkShadow);

  auto backed = std::make_shared<MZStickerItem>();
  // The text is black, so any red pixel has to come from the background fill.
  MZText withBackground = textOf("Box", ui::Color::blackColor());
  withBackground.usedRect = cg::Rect::make(0, 0, 80, 30);
  // The layout data carries a red fill and one line rect that covers the whole 80 by 30 used rect.
  withBackground.layoutData = omvi::editor::TextLayoutData{
      2, 0.18, ui::Color::colorWithRed(1, 0, 0, 1),
      std::vector<cg::Rect>{cg::Rect::make(0, 0, 80, 30)}, cg::Size{80, 30}};
  backed->setText(withBackground);
  auto backedImage = backed->displayImage();
  ASSERT_TRUE(backedImage);
  // Pixel coordinates are points times the image scale. The sample is at 8 + 40 = 48 points across
  // (inset plus half the width) and 8 + 2 = 10 points down, just inside the box.
  double s = backedImage->scale();
  cg::Pixel inside = backedImage->CGImage()->pixelAt(static_cast<int>((8 + 40) * s),
                                                     static_cast<int>((8 + 2) * s));
  EXPECT_TRUE(graphics_test::near(inside, graphics_test::kRed, 8));
  // Pixel (1, 1) lies in the inset margin, outside the filled box, so it stays fully transparent.
  EXPECT_EQ(backedImage->CGImage()->pixelAt(1, 1).a, 0);  // the insets stay clear
}

TEST(MZStickerItemTest, VideoViewsFitTheScreenWidth) {
  auto path = omvi::testing::sandbox() / "wide.mp4";
  omvi::testing::media::VideoClip spec;
  spec.width = 1920;
  spec.height = 1080;
  spec.frames = 2;
  omvi::testing::media::writeVideo(path, spec);
  auto item = MZStickerItem::mainWithVideo(av::Asset::assetWithPath(path));
  auto view = std::dynamic_pointer_cast<MZMEVideoView>(item->displayView());
  ASSERT_TRUE(view);
  // The view's width is the screen's width, and its height keeps the clip's 16:9 ratio.
  const double width = ui::Screen::mainScreen()->bounds().size.width;
  EXPECT_DOUBLE_EQ(view->frame().size.width, width);
  EXPECT_DOUBLE_EQ(view->frame().size.height, 1080 * width / 1920);
  if (width == 375) {
    // On a 375-point screen: 1080 × 375 / 1920 = 210.9375.
    EXPECT_DOUBLE_EQ(view->frame().size.height, 210.9375);
  }
  // A frame taken at a time comes at the clip's full pixel width, 1920, not at the view's size.
  auto frame = item->displayImageAtTime(0.04);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->CGImage()->width(), 1920);
  EXPECT_TRUE(item->generator());

  auto sound = omvi::testing::sandbox() / "sound.mp3";
  // An audio-only file gives an asset with no video track.
  omvi::testing::media::writeAudio(sound, {});
  auto silent = std::make_shared<MZStickerItem>();
  // With no video track the item logs the read error and returns a zero-sized plain view, not
  // null.
  silent->setAsset(av::Asset::assetWithPath(sound));
  testing::internal::CaptureStderr();
  auto none = silent->displayView();
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("Error reading the transformed video track"),
      std::string::npos);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->frame().size, (cg::Size{0, 0}));
}

TEST(MZStickerItemTest, FramesAtTimes) {
  auto item = std::make_shared<MZStickerItem>();
  auto image = itemFrames(10, 2);
  item->setImage(image);
  // Ten frames over 2 s are 0.2 s each. At 0.5 s the index is 0.5 / 0.2 = 2.5, which rounds down
  // to frame 2.
  EXPECT_EQ(item->displayImageAtTime(0.5), image->images()[2]);
  // Times past the duration wrap around: 2.1 s becomes 0.1 s, which is frame 0.
  EXPECT_EQ(item->displayImageAtTime(2.1), image->images()[0]);
  // No duration: the first frame.
  item->setImage(itemFrames(3, 0));
  EXPECT_EQ(item->displayImageAtTime(1), item->image()->images()[0]);
  // A tiny duration, as a stored archive may hold: the frame still comes from the time.
  item->setImage(itemFrames(3, 3e-300));
  // Three frames over 3e-300 s are 1e-300 s each. 2.5e-300 / 1e-300 = 2.5, which rounds down to
  // frame 2.
  EXPECT_EQ(item->displayImageAtTime(2.5e-300), item->image()->images()[2]);
  EXPECT_EQ(item->displayImageAtTime(0.5), item->image()->images()[1]);
  auto still = ui::Image::imageWithCGImage(graphics_test::quadrantImage(4, 4));
  item->setImage(still);
  // A still image comes back as it is at any time.
  EXPECT_EQ(item->displayImageAtTime(3), still);
}

// The item an archive holds; nullptr when it does not read.
std::shared_ptr<MZStickerItem> unarchivedItem(const ns::Data& data) {
  return ns::valueOr(MZStickerItem::unarchive(data), std::shared_ptr<MZStickerItem>());
}

TEST(MZStickerItemTest, ArchivesKeepTheRenderedTextAndFileAssetsOnly) {
  auto text = std::make_shared<MZStickerItem>();
  text->setText(textOf("Kept"));
  // With 1-point insets the render differs in size from one with default insets. A matching size
  // after decoding therefore shows the cached image came from the archive, not from a new render.
  text->setTextInsets({1, 1, 1, 1});
  auto rendered = text->displayImage();
  auto back = unarchivedItem(text->archivedData());
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->isMain());
  ASSERT_TRUE(back->text());
  EXPECT_EQ(back->text()->attributedText.string(), "Kept");
  ASSERT_TRUE(back->textCacheDisplayImage());
  EXPECT_EQ(back->textCacheDisplayImage()->size(), rendered->size());
  // Decoded items start from the defaults: rendered again, the same size comes out.
  EXPECT_EQ(back->textInsets(), (ui::EdgeInsets{8, 8, 8, 8}));
  // Setting the decoded text renders again with the default 8-point insets.
  back->setText(*back->text());
  auto fresh = std::make_shared<MZStickerItem>();
  fresh->setText(textOf("Kept"));
  EXPECT_EQ(back->displayImage()->size(), fresh->displayImage()->size());

  // A main animated item keeps its frame count, its total duration and its frame pixels through
  // the archive.
  auto animated = MZStickerItem::mainWithImage(itemFrames(3, 0.3));
  auto animatedBack = unarchivedItem(animated->archivedData());
  ASSERT_TRUE(animatedBack);
  EXPECT_TRUE(animatedBack->isMain());
  ASSERT_EQ(animatedBack->image()->images().size(), 3u);
  EXPECT_DOUBLE_EQ(animatedBack->image()->duration(), 0.3);
  // Frame 2 was drawn with 2 in its low byte, read here as blue.
  EXPECT_EQ(animatedBack->image()->images()[2]->CGImage()->pixelAt(0, 0).b, 2);

  auto path = omvi::testing::sandbox() / "clip.mp4";
  omvi::testing::media::writeVideo(path, {});
  auto file = std::make_shared<MZStickerItem>();
  file->setAsset(av::Asset::assetWithPath(path));
  // An asset read from a file comes back by its path.
  auto fileBack = unarchivedItem(file->archivedData());
  ASSERT_TRUE(fileBack && fileBack->asset());
  EXPECT_EQ(fileBack->asset()->path(), path);
  auto composed = std::make_shared<MZStickerItem>();
  composed->setAsset(av::Composition::compositionWithAsset(av::Asset::assetWithPath(path)));
  auto composedBack = unarchivedItem(composed->archivedData());
  ASSERT_TRUE(composedBack);
  // A composition is not written to the archive, so the decoded item has no asset.
  EXPECT_FALSE(composedBack->asset());

  // Three bytes that are not an archive give an error with a readable description, not an item.
  auto bad = MZStickerItem::unarchive({1, 2, 3});
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().localizedDescription().empty());
}

TEST(MZStickerItemTest, StoredImageValuesOfAnotherTypeAreReadAsMissing) {
  // Edit data comes from disk: a value of the wrong type decodes, never throws.
  struct Case {
    const char* name;
    const char* key;
    Json value;
    bool imageKept;
    double scale;
  };
  // For each case, the value under key in the stored image replaces the original. The case then
  // says whether the image survives and what frame scale to expect.
  const Case cases[] = {
      {"scale as data", "UIScale", Json::binary({1, 2}), true, 1},
      {"scale not finite", "UIScale", std::numeric_limits<double>::infinity(), true, 1},
      {"orientation as text", "UIOrientation", "up", true, 2},
      {"orientation out of range", "UIOrientation", 1e300, false, 0},
      {"duration as data", "UIDuration", Json::binary({1}), true, 2},
  };
  Json stored = MZStickerItem::mainWithImage(itemFrames(2, 0.2))->archive();
  // With the stored scale set to 2, cases that leave UIScale alone expect 2, and cases that break
  // it fall back to 1.
  stored["image"]["UIScale"] = 2.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so one case's change never carries into the next.
    Json changed = stored;
    changed["image"][c.key] = c.value;
    // The changed Json goes through the keyed archiver, so it is decoded the same way as data
    // stored on disk.
    auto item = unarchivedItem(ns::KeyedArchiver::archivedDataWithRootObject(changed));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isMain());
    // An out-of-range orientation drops the whole image. A text orientation or a data duration
    // keeps it.
    ASSERT_EQ(item->image() != nullptr, c.imageKept);
    if (!c.imageKept) continue;
    EXPECT_EQ(item->image()->images().size(), 2u);
    EXPECT_DOUBLE_EQ(item->image()->images()[0]->scale(), c.scale);
  }
}

}  // namespace
