/*
 * Checks the picker's configuration helpers against the test program's resources and a sandbox app
 * folder. It covers how a language picks its localisation folder, how bundle images load and fall
 * back to the app bundle, how the status bar height follows the device profile, and how Info.plist
 * and the string helpers are read. The config is a shared singleton, so the preferred language set
 * here stays in force until it is cleared at the end of the first test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "picker/Bundle.h"
#include "picker/QNKVCommonTools.h"
#include "picker/QNKVImagePickerConfig.h"
#include "picker/String.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/DeviceProfile.h"
#include "tests/picker/TestImages.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

TEST(QNKVImagePickerConfigTest, LanguageChoosesItsFolder) {
  struct Case {
    const char* language;
    const char* folder;
  };
  const Case cases[] = {{"zh-Hant-TW", "zh-Hant"},
                        {"zh-Hans-CN", "zh-Hans"},
                        {"vi-VN", "vi"},
                        {"fr-FR", "en"},
                        {"en", "en"},
                        {"xvi", "vi"},
                        {"", "en"}};
  // The same shared instance is reused for every case, so each setPreferredLanguage replaces the
  // one before it rather than starting fresh.
  auto config = QNKVImagePickerConfig::sharedInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(QNKVImagePickerConfig::languageFolderForLanguage(c.language), c.folder);
    config->setPreferredLanguage(std::string(c.language));
    EXPECT_EQ(config->preferredLanguage(), c.language);
    // The ASSERT ends this iteration before languageBundle() is dereferenced on the next line, so
    // a missing folder fails the case instead of crashing.
    ASSERT_TRUE(config->languageBundle())
        << "the picker bundle beside the program has every folder";
    EXPECT_EQ(config->languageBundle()->bundlePath().filename(), std::string(c.folder) + ".lproj");
  }
  // With the preferred language cleared, languageBundle follows the locale list instead. Its first
  // entry, zh-Hant-HK, therefore selects zh-Hant.lproj.
  ns::Locale::setPreferredLanguages({"zh-Hant-HK", "en"});
  config->setPreferredLanguage(std::nullopt);
  EXPECT_EQ(config->languageBundle()->bundlePath().filename(), "zh-Hant.lproj");
  EXPECT_EQ(config->preferredLanguage(), std::nullopt);
}

TEST(QNKVImagePickerConfigTest, EveryPickerImageLoadsAtScaleTwoAndMissingOnesFallBack) {
  for (const char* name :
       {"takePicture80", "photo_sel_photoPickerVc", "new_origin_unselected", "new_origin_selected",
        "preview_original_def", "navi_back", "VideoSendIcon", "new_preview_unselected",
        "MMVideoPreviewPlay", "MMVideoPreviewPlayHL", "photo_arrow_down", "photo_arrow_up",
        "limit_add_icon"}) {
    // Each name is looked up in the picker bundle; a scale of 2 means the @2x file was the one
    // loaded.
    auto image = omvi::picker::Bundle::imageNamedFromMyBundle(name);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->scale(), 2) << name;
  }

  // Before the sandbox app bundle holds the file, the lookup finds nothing in either place and
  // returns null.
  EXPECT_EQ(omvi::picker::Bundle::imageNamedFromMyBundle("app_only"), nullptr);
  fs::path app = omvi::testing::sandbox() / "App.app";
  fs::create_directories(app);
  auto data = ui::ImagePNGRepresentation(*picker_test::solid(6, 4, {1, 2, 3, 255}));
  ASSERT_TRUE(data);
  std::ofstream(app / "app_only@2x.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(data->data()),
             static_cast<std::streamsize>(data->size()));
  // The 6x4-pixel PNG written as @2x now resolves from the app bundle. Its point size is pixels
  // divided by 2, so 6/2 by 4/2 gives 3x2.
  auto fallback = omvi::picker::Bundle::imageNamedFromMyBundle("app_only");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->size(), (cg::Size{3, 2}));
}

// Only the portrait top safe inset changes between the two profiles: 47 counts as notched and
// yields 44, while 20 does not and yields 20.
TEST(QNKVCommonToolsTest, StatusBarHeightFollowsTheNotchOnly) {
  ui::DeviceProfile notched;
  notched.safeAreaPortrait.top = 47;
  ui::Device::currentDevice()->setProfile(notched);
  EXPECT_TRUE(QNKVCommonTools::kv_isIPhoneX());
  EXPECT_EQ(QNKVCommonTools::kv_statusBarHeight(), 44);
  ui::DeviceProfile plain;
  plain.safeAreaPortrait = {20, 0, 0, 0};
  ui::Device::currentDevice()->setProfile(plain);
  EXPECT_FALSE(QNKVCommonTools::kv_isIPhoneX());
  EXPECT_EQ(QNKVCommonTools::kv_statusBarHeight(), 20);
}

TEST(QNKVCommonToolsTest, InfoDictionaryAndTexts) {
  fs::path app = omvi::testing::sandbox() / "App.app";
  // Nothing has been written to App.app/Info.plist yet, so the dictionary comes back empty.
  EXPECT_TRUE(QNKVCommonTools::kv_getInfoDictionary().empty());
  fs::create_directories(app);
  std::ofstream(app / "Info.plist")
      << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
      << R"(<key>CFBundleName</key><string>Omvi</string></dict></plist>)";
  EXPECT_EQ(QNKVCommonTools::kv_getInfoDictionary().value("CFBundleName", ""), "Omvi");
  EXPECT_EQ(omvi::picker::Bundle::qnkv_localizedStringForKey("Done"), "Done");
  // The match is case-sensitive: "image" is found in "Full image", but "Image" is not.
  EXPECT_TRUE(omvi::picker::String::kv_containsString("Full image", "image"));
  EXPECT_FALSE(omvi::picker::String::kv_containsString("Full image", "Image"));
  // Both strings fit on one line in a 200x100 box, so the longer one is wider but the same height.
  cg::Size one = omvi::picker::String::kv_calculateSizeWithAttributes("Done", {}, {200, 100});
  cg::Size two = omvi::picker::String::kv_calculateSizeWithAttributes("Done Done", {}, {200, 100});
  EXPECT_GT(one.width, 0);
  EXPECT_GT(two.width, one.width);
  EXPECT_EQ(two.height, one.height);
}

}  // namespace
