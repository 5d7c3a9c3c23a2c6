/*
 * Checks the lookups for developer and user texts. Each returns its key when no table translates
 * it, and otherwise reads the preferred language's .strings tables. writeTable creates those
 * tables under App.app in the home directory before the language preference is set.
 */
#include "runtime/core/QNLocalizable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Locale.h"
#include "platform/foundation/PathUtilities.h"

namespace {

// Writes <home>/App.app/<language>.lproj/<table>.strings with the given body, creating the folders
// first.
void writeTable(const std::string& language, const char* table, const std::string& body) {
  auto folder = ns::homeDirectory() / "App.app" / (language + ".lproj");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (std::string(table) + ".strings")) << body;
}

TEST(QNLocalizableTest, EnglishKeysAreTheirOwnTexts) {
  EXPECT_EQ(QNLocalizable::devLocalizedStringForKey("File not found"), "File not found");
  EXPECT_EQ(QNLocalizable::userLocalizedStringForKey("OK"), "OK");
}

TEST(QNLocalizableTest, TablesOfThePreferredLanguageTranslate) {
  writeTable("zh-Hans", QNLocalizable::kDevTable, "\"File not found\" = \"文件不存在\";\n");
  writeTable("zh-Hans", QNLocalizable::kUserTable, "\"OK\" = \"确定\";\n");
  writeTable("fr", QNLocalizable::kUserTable, "\"OK\" = \"D'accord\";\n");
  // The preferred "zh-Hans-CN" is served by the zh-Hans tables. The fr table is ignored because
  // French is not preferred.
  ns::Locale::setPreferredLanguages({"zh-Hans-CN", "en"});
  EXPECT_EQ(QNLocalizable::devLocalizedStringForKey("File not found"), "文件不存在");
  EXPECT_EQ(QNLocalizable::userLocalizedStringForKey("OK"), "确定");
  // Developer and user texts are separate tables.
  EXPECT_EQ(QNLocalizable::devLocalizedStringForKey("OK"), "OK");
  // Untranslated texts stay English.
  EXPECT_EQ(QNLocalizable::userLocalizedStringForKey("Cancel"), "Cancel");
}

}  // namespace
