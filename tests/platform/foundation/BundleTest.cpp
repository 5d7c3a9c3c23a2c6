/*
 * Checks how a bundle folder answers: its Info.plist in XML or binary form, resource lookup in the
 * folder, sub-bundles and .lproj localizations, the choice of localization from the preferred
 * languages, and localized strings from .strings tables in UTF-8, UTF-16 or compiled form. Each
 * test builds its app folder under the test sandbox and points the process-wide main bundle at it
 * with setMainBundlePath. Several tests expect the main bundle path and the preferred languages to
 * start at their defaults, so they depend on process state being reset between tests. The last
 * tests parse .strings text directly through StringsFile.
 */
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/base/ProcessState.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringsFile.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using ns::Bundle;
using ns::PropertyList;

// Creates any missing parent folders first, so callers can write straight into paths such as
// "en.lproj/hello.txt".
void writeBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Starts with the little-endian byte order mark FF FE, then writes each UTF-16 code unit as its
// low byte followed by its high byte.
std::string utf16le(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// The nested dictionaries let tests look values up one level below a top-level Info.plist key.
Json appInfo() {
  return Json{{"CFBundleIdentifier", "io.omvi.host"},
              {"CFBundleDisplayName", "Host"},
              {"getui", {{"appid", "A1"}, {"appkey", "K1"}, {"appsecret", "S1"}}},
              {"baiduspeech", {{"API_KEY", "ak"}, {"SECRET_KEY", "sk"}, {"APP_ID", "id"}}}};
}

// An app folder with an Info.plist in the given format.
fs::path makeApp(PropertyList::Format format) {
  // Every call uses the same Host.app folder, so a later call rewrites the Info.plist left by an
  // earlier one.
  const fs::path app = omvi::testing::sandbox() / "Host.app";
  fs::create_directories(app);
  // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
  EXPECT_TRUE(PropertyList::writeFile(appInfo(), app / "Info.plist", format).ok());
  return app;
}

TEST(BundleTest, ReadsInfoPlistInEitherFormat) {
  for (auto format : {PropertyList::Format::kXml, PropertyList::Format::kBinary}) {
    SCOPED_TRACE(format == PropertyList::Format::kXml ? "xml" : "binary");
    // The path must be set before mainBundle() is called so that the returned bundle reads the
    // plist just written.
    Bundle::setMainBundlePath(makeApp(format));
    auto bundle = Bundle::mainBundle();
    EXPECT_EQ(bundle->infoDictionary(), appInfo());
    EXPECT_EQ(bundle->bundleIdentifier(), "io.omvi.host");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("getui")["appkey"], "K1");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("baiduspeech")["APP_ID"], "id");
    // A key the dictionary lacks comes back as a null Json value rather than as an error.
    EXPECT_TRUE(bundle->objectForInfoDictionaryKey("missing").is_null());
  }
}

TEST(BundleTest, WithoutInfoPlistTheDictionaryIsEmpty) {
  auto bundle = Bundle::mainBundle();
  // With no path set, the main bundle defaults to App.app in the sandbox, a folder that holds no
  // Info.plist.
  EXPECT_EQ(bundle->bundlePath(), omvi::testing::sandbox() / "App.app");
  EXPECT_EQ(bundle->infoDictionary(), Json::object());
  EXPECT_FALSE(bundle->bundleIdentifier().has_value());
  // Truncated XML that cannot be parsed is treated the same as a missing file: an empty
  // dictionary.
  writeBytes(omvi::testing::sandbox() / "Broken.app/Info.plist", "<plist><dict>");
  EXPECT_EQ(Bundle(omvi::testing::sandbox() / "Broken.app").infoDictionary(), Json::object());
}

TEST(BundleTest, TheResetHookForgetsTheMainBundlePath) {
  Bundle::setMainBundlePath(makeApp(PropertyList::Format::kXml));
  EXPECT_TRUE(Bundle::mainBundle()->bundleIdentifier().has_value());
  // resetAll must also drop the path that setMainBundlePath stored, so the next mainBundle() is
  // back at the default.
  base::ProcessState::resetAll();
  EXPECT_EQ(Bundle::mainBundle()->bundlePath(), omvi::testing::sandbox() / "App.app");
}

TEST(BundleTest, FindsResourcesInFoldersSubBundlesAndLocalizations) {
  const fs::path app = makeApp(PropertyList::Format::kXml);
  writeBytes(app / "bds_easr_basic_model.dat", "model");
  writeBytes(app / "SolluxApi.bundle/limit_warning@2x.png", "png");
  writeBytes(app / "en.lproj/hello.txt", "en");
  writeBytes(app / "zh-Hans.lproj/hello.txt", "zh");
  Bundle::setMainBundlePath(app);
  auto bundle = Bundle::mainBundle();

  EXPECT_EQ(bundle->pathForResource("bds_easr_basic_model", "dat"),
            app / "bds_easr_basic_model.dat");
  // A name that already carries its extension, with an empty type, finds the same file.
  EXPECT_EQ(bundle->pathForResource("bds_easr_basic_model.dat", ""),
            app / "bds_easr_basic_model.dat");
  EXPECT_EQ(bundle->pathForResource("SolluxApi.bundle/limit_warning@2x", "png"),
            app / "SolluxApi.bundle/limit_warning@2x.png");
  // The type may be given with a leading dot, and the third argument names a subfolder to search
  // in.
  EXPECT_EQ(bundle->pathForResource("limit_warning@2x", ".png", "SolluxApi.bundle"),
            app / "SolluxApi.bundle/limit_warning@2x.png");
  EXPECT_FALSE(bundle->pathForResource("limit_warning", "png").has_value());
  EXPECT_FALSE(bundle->pathForResource("", "dat").has_value());
  // A folder is not a resource file.
  EXPECT_FALSE(bundle->pathForResource("SolluxApi", "bundle").has_value());

  // With the default languages, the lookup falls through to en.lproj because the folder itself has
  // no hello.txt.
  EXPECT_EQ(bundle->pathForResource("hello", "txt"), app / "en.lproj/hello.txt");
  ns::Locale::setPreferredLanguages({"zh-Hans-CN", "en"});
  // The region "CN" is dropped so that "zh-Hans-CN" matches the zh-Hans.lproj folder.
  EXPECT_EQ(bundle->pathForResource("hello", "txt"), app / "zh-Hans.lproj/hello.txt");

  auto resources = Bundle::bundleWithPath(app / "SolluxApi.bundle");
  ASSERT_NE(resources, nullptr);
  EXPECT_EQ(resources->pathForResource("limit_warning@2x", "png"),
            app / "SolluxApi.bundle/limit_warning@2x.png");
  // bundleWithPath returns null for a folder that does not exist instead of an empty bundle.
  EXPECT_EQ(Bundle::bundleWithPath(app / "Nope.bundle"), nullptr);
}

TEST(BundleTest, ChoosesTheLocalizationFromThePreferredLanguages) {
  const fs::path app = omvi::testing::sandbox() / "Loc.app";
  for (const char* name : {"en", "zh-Hans", "zh-Hant", "vi", "Base"}) {
    fs::create_directories(app / (std::string(name) + ".lproj"));
  }
  Bundle bundle(app);
  // Sorted by byte value, so "Base" with its capital B comes before "en"; Base is listed even
  // though it is no language.
  EXPECT_EQ(bundle.localizations(),
            (std::vector<std::string>{"Base", "en", "vi", "zh-Hans", "zh-Hant"}));
  struct Case {
    std::vector<std::string> languages;
    std::string best;
  };
  // Each case drops the region to match a folder; "fr-FR" has no match and falls back to en, while
  // a second preferred language such as "vi" is tried before that fallback.
  const std::vector<Case> cases = {
      {{"zh-Hans-CN"}, "zh-Hans"}, {{"zh-Hant-TW"}, "zh-Hant"}, {{"vi-VN"}, "vi"},
      {{"fr-FR"}, "en"},           {{"fr-FR", "vi"}, "vi"},     {{"en-GB"}, "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.languages.front());
    ns::Locale::setPreferredLanguages(c.languages);
    ASSERT_FALSE(bundle.preferredLocalizations().empty());
    EXPECT_EQ(bundle.preferredLocalizations().front(), c.best);
  }
}

TEST(BundleTest, LocalizedStringsComeFromTheBestTableThatExists) {
  const fs::path app = makeApp(PropertyList::Format::kXml);
  // The English table is UTF-8 text containing a block comment.
  writeBytes(app / "en.lproj/Localizable.strings",
             "/* texts */\n\"Done\" = \"Done\";\n\"Cancel\" = \"Cancel now\";\n");
  // The Chinese table is UTF-16 little-endian with a byte order mark and opens with a line
  // comment, so the reader must detect the encoding from the first bytes.
  writeBytes(app / "zh-Hans.lproj/Localizable.strings",
             utf16le(u"// \u4e2d\u6587\n\"Done\" = \"\u5b8c\u6210\";\n"));
  writeBytes(app / "en.lproj/Picker.strings", "\"Photos\" = \"All Photos\";");
  Bundle::setMainBundlePath(app);
  auto bundle = Bundle::mainBundle();

  EXPECT_EQ(bundle->localizedString("Done"), "Done");
  EXPECT_EQ(bundle->localizedString("Cancel"), "Cancel now");
  // The third argument names the table (Picker.strings) and the second is the value to use when
  // the key is missing; an empty one means no fallback value.
  EXPECT_EQ(bundle->localizedString("Photos", "", "Picker"), "All Photos");
  EXPECT_EQ(bundle->localizedString("Missing", "Fallback"), "Fallback");
  // With no fallback value given, a missing key returns the key itself.
  EXPECT_EQ(bundle->localizedString("Missing"), "Missing");

  ns::Locale::setPreferredLanguages({"zh-Hans-CN"});
  // The result is UTF-8 even though the table on disk is UTF-16.
  EXPECT_EQ(bundle->localizedString("Done"), "\xE5\xAE\x8C\xE6\x88\x90");
  // The Chinese table lacks the key: the key comes back, as on the device.
  EXPECT_EQ(bundle->localizedString("Cancel"), "Cancel");
  // No Chinese table of that name: the development region's serves.
  EXPECT_EQ(bundle->localizedString("Photos", "", "Picker"), "All Photos");
}

TEST(BundleTest, LocalizedInfoDictionaryLaysInfoPlistStringsOver) {
  const fs::path app = makeApp(PropertyList::Format::kBinary);
  // The strings file uses a bare, unquoted key, which the parser accepts.
  writeBytes(app / "zh-Hans.lproj/InfoPlist.strings", "CFBundleDisplayName = \"\xE5\xAE\xBF\";");
  Bundle::setMainBundlePath(app);
  ns::Locale::setPreferredLanguages({"zh-Hans"});
  auto bundle = Bundle::mainBundle();
  // Values from InfoPlist.strings of the chosen localization replace those of the same key in the
  // plain dictionary.
  EXPECT_EQ(bundle->localizedInfoDictionary()["CFBundleDisplayName"], "\xE5\xAE\xBF");
  EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleDisplayName"), "\xE5\xAE\xBF");
  // The unlocalized dictionary keeps the plist's own value.
  EXPECT_EQ(bundle->infoDictionary()["CFBundleDisplayName"], "Host");
}

TEST(StringsFileTest, ParsesTheTextFormWithEscapesAndComments) {
  const std::string text =
      "/* block\n comment */\n"
      "\"quote\" = \"say \\\"hi\\\"\";  // trailing comment\n"
      "\"lines\" = \"a\\nb\\tc\\\\\";\n"
      "\"unicode\" = \"\\U4E2D\\u6587 \\UD83D\\UDE00\";\n"
      "bare_key = bare.value;\n"
      "\"self\";\n"
      "\"Allow %@ to access your album in \\\"Settings -> Privacy -> Photos\\\"\" = \"x\";\n";
  auto table = ns::StringsFile::parse(text);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ((*table)["quote"], "say \"hi\"");
  EXPECT_EQ((*table)["lines"], "a\nb\tc\\");
  // The two escapes \UD83D and \UDE00 form a surrogate pair and must be joined into one four-byte
  // UTF-8 character, not encoded separately.
  EXPECT_EQ((*table)["unicode"], "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
  EXPECT_EQ((*table)["bare_key"], "bare.value");
  // An entry with no "=" maps the key to itself.
  EXPECT_EQ((*table)["self"], "self");
  EXPECT_EQ((*table)["Allow %@ to access your album in \"Settings -> Privacy -> Photos\""], "x");
}

TEST(StringsFileTest, ReadsUtf16BigEndianAndCompiledTables) {
  // Big-endian form: byte order mark FE FF, then each code unit as its high byte followed by its
  // low byte.
  std::string be = "\xFE\xFF";
  for (char16_t c : std::u16string(u"\"k\" = \"\u00e9\";")) {
    be.push_back(static_cast<char>(c >> 8));
    be.push_back(static_cast<char>(c & 0xFF));
  }
  EXPECT_EQ(ns::StringsFile::parse(be), (Json{{"k", "\xC3\xA9"}}));
  // A binary property list of string values is accepted as a compiled strings table.
  auto binary = PropertyList::serialize(Json{{"k", "v"}}, PropertyList::Format::kBinary);
  EXPECT_EQ(ns::StringsFile::parse(*binary), (Json{{"k", "v"}}));
  // A compiled table with a value that is not a string is refused as a whole.
  auto notStrings = PropertyList::serialize(Json{{"k", 1}}, PropertyList::Format::kBinary);
  EXPECT_FALSE(ns::StringsFile::parse(*notStrings).has_value());
}

TEST(StringsFileTest, RefusesMalformedTables) {
  // In order: no closing semicolon, no value, a quote that is never closed, an open block comment,
  // no "=", and an opening brace with no closing one.
  for (const char* text : {"\"a\" = \"b\"", "\"a\" = ;", "\"a = \"b\";", "/* open", "\"a\" \"b\";",
                           "{ \"a\" = \"b\";"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ns::StringsFile::parse(std::string(text)).has_value());
  }
  // The whole table may be wrapped in braces if the braces are balanced.
  EXPECT_EQ(ns::StringsFile::parse(std::string("{ \"a\" = \"b\"; }")), (Json{{"a", "b"}}));
  // Empty text is a valid table with no entries, not a failure.
  EXPECT_EQ(ns::StringsFile::parse(std::string("")), Json::object());
}

}  // namespace
