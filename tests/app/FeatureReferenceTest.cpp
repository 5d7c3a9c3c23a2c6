// docs/reference.md against what the code knows: every operation a page can name is in the
// reference and every operation the reference names exists, and the same for the video editor's
// keys and attributes, the device profile's keys and the kinds of output lines; the README's paths
// are what the build makes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/HostPlugins.h"
#include "app/HostProfileKeys.h"
#include "app/Registration.h"
#include "editor/video/VideoEditAttributes.h"
#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/VideoEditorRequest.h"
#include "runtime/core/CoreFeatureList.h"
#include "runtime/core/OptionKeys.h"
#include "tests/support/ReferenceTables.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One "## " section of the reference: the features it covers, the operations of its operation
// tables and the methods it lists as not for pages.
struct Section {
  std::vector<std::string> features;
  std::set<std::string> operations;
  std::set<std::string> internal;
};

std::vector<std::string> quoted(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

std::vector<Section> sections(const std::string& reference) {
  static const std::regex feature("\"([A-Za-z]+)\"");
  static const std::regex code("`([^`]+)`");
  std::vector<Section> out;
  enum class Table { None, Operations, Internal } table = Table::None;
  bool inTable = false;
  std::istringstream lines(reference);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("## ")) {
      auto names = quoted(line, feature);
      if (!names.empty()) out.push_back({names, {}, {}});
    }
    if (!line.starts_with("|")) {
      inTable = false;
      continue;
    }
    if (!inTable) {
      // A table's first row names its columns.
      inTable = true;
      table = line.starts_with("| operation |")       ? Table::Operations
              : line.starts_with("| not for pages |") ? Table::Internal
                                                      : Table::None;
      continue;
    }
    if (table == Table::None || out.empty() || line.starts_with("|---")) continue;
    const std::string first = line.substr(2, line.find(" |", 2) - 2);
    for (const auto& name : quoted(first, code)) {
      (table == Table::Operations ? out.back().operations : out.back().internal).insert(name);
    }
  }
  return out;
}

// The methods of a plug-in class and its plug-in superclasses (not the runtime's base).
std::set<std::string> registeredMethods(const std::string& className) {
  std::set<std::string> out;
  for (objc::Class* c = objc::getClass(className); c && c->name() != "PGPlugin";
       c = c->superclass()) {
    for (const auto& name : c->instanceMethodNames()) out.insert(name);
  }
  return out;
}

// A page names an operation without the colon; the registry keeps one.
bool pageOperation(const std::string& selector) {
  return !selector.empty() && selector.back() == ':' && selector.find(':') == selector.size() - 1;
}

bool listed(const std::string& selector, const std::set<std::string>& names) {
  const std::string bare = selector.substr(0, selector.size() - 1);
  for (const auto& name : names) {
    if (name == bare || name == selector) return true;
    // "prefix_<anything>" stands for a family of methods.
    if (auto open = name.find('<'); open != std::string::npos &&
                                    bare.compare(0, open, name, 0, open) == 0 &&
                                    bare.size() > open) {
      return true;
    }
  }
  return false;
}

template <class List>
std::set<std::string> setOf(const List& list) {
  return std::set<std::string>(std::begin(list), std::end(list));
}

class FeatureReferenceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app::registerClasses();
    registerHostPlugins();
  }
  const fs::path source_ = OMVI_SOURCE_DIR;
};

TEST_F(FeatureReferenceTest, EveryFeatureOfTheRuntimesTableHasASection) {
  const std::string table = readFile(source_ / "runtime/core/CoreFeatureList.cpp");
  // Feature names begin with a capital; the speech engines' names, also in the file, do not.
  static const std::regex pair("\\{\"([A-Z][A-Za-z]+)\", \"(PG[A-Za-z]+)\"\\}");
  std::set<std::string> inTable;
  for (std::sregex_iterator it(table.begin(), table.end(), pair), end; it != end; ++it) {
    inTable.insert((*it)[1]);
  }
  ASSERT_GE(inTable.size(), 20u) << "the feature table's form changed";

  std::set<std::string> documented;
  for (const auto& section : sections(readFile(source_ / "docs/reference.md"))) {
    for (const auto& feature : section.features) documented.insert(feature);
  }
  EXPECT_EQ(documented, inTable);
}

TEST_F(FeatureReferenceTest, TheOperationsOfEachSectionAreWhatItsClassRegisters) {
  omvi::core::CoreFeatureList features;
  const auto all = sections(readFile(source_ / "docs/reference.md"));
  ASSERT_FALSE(all.empty());
  for (const auto& section : all) {
    SCOPED_TRACE(section.features.front());
    EXPECT_FALSE(section.operations.empty());
    std::set<std::string> classes;
    for (const auto& feature : section.features) {
      auto className = features.classNameForFeature(feature);
      ASSERT_TRUE(className) << feature << " is not a feature";
      classes.insert(*className);
    }
    ASSERT_EQ(classes.size(), 1u) << "one section per plug-in class";
    const auto methods = registeredMethods(*classes.begin());
    ASSERT_FALSE(methods.empty()) << *classes.begin() << " registers nothing";

    for (const auto& selector : methods) {
      if (!pageOperation(selector)) continue;
      EXPECT_TRUE(listed(selector, section.operations) || listed(selector, section.internal))
          << selector << " is registered but not in the reference";
    }
    for (const auto& operation : section.operations) {
      EXPECT_TRUE(methods.count(operation + ":")) << operation << " is in the reference only";
    }
    for (const auto& name : section.internal) {
      if (name.find('<') != std::string::npos) {
        const std::string prefix = name.substr(0, name.find('<'));
        bool any = false;
        for (const auto& selector : methods) any = any || selector.starts_with(prefix);
        EXPECT_TRUE(any) << name << " matches nothing registered";
      } else {
        const std::string selector = name.find(':') == std::string::npos ? name + ":" : name;
        EXPECT_TRUE(methods.count(selector)) << name << " is in the reference only";
      }
    }
  }
}

TEST_F(FeatureReferenceTest, TheVideoEditorsKeysAndAttributesAreInTheReference) {
  const std::string reference = readFile(source_ / "docs/reference.md");
  EXPECT_EQ(omvi::testing::referenceNames(reference, "videoEditor key"),
            setOf(omvi::bridge::videoEditorKeys()));
  EXPECT_EQ(omvi::testing::referenceNames(reference, "attribute"),
            setOf(MZVideoEditAttributeNames));
}

TEST_F(FeatureReferenceTest, TheDeviceProfilesKeysAndServicesAreInTheReference) {
  const std::string reference = readFile(source_ / "docs/reference.md");
  EXPECT_EQ(omvi::testing::referenceNames(reference, "profile key"),
            setOf(HostProfileKeys::topKeys()));
  EXPECT_EQ(omvi::testing::referenceNames(reference, "service"),
            setOf(HostProfileKeys::services()));
  // The fourth column says what the user answers, or "—" where "permissionAnswers" takes none.
  std::set<std::string> answering;
  for (const auto& row : omvi::testing::referenceRows(reference, "service")) {
    ASSERT_EQ(row.size(), 4u);
    if (row[3] == "—") continue;
    for (const auto& name : omvi::testing::codeNames(row[0])) answering.insert(name);
  }
  EXPECT_EQ(answering, setOf(HostProfileKeys::answeringServices()));
}

// The option tables are the keys each plug-in declares it reads, and a table says "no others"
// just where the declaration is closed (any other key warned, not only a near miss).
TEST_F(FeatureReferenceTest, TheOptionTablesAreTheKeysThePlugInsDeclare) {
  using Keys = std::pair<std::set<std::string>, bool>;
  const auto declarations = omvi::core::OptionKeys::all();
  std::map<std::pair<std::string, std::string>, Keys> declared;
  for (const auto& [className, objects] : declarations) {
    for (const auto& object : objects) {
      const std::string& name =
          object.subOperation.empty() ? object.operation : object.subOperation;
      declared[{className, name}] = {setOf(object.keys), object.closed};
    }
  }
  ASSERT_GE(declared.size(), 20u) << "the declarations' form changed";

  omvi::core::CoreFeatureList features;
  std::map<std::pair<std::string, std::string>, Keys> documented;
  const auto tables = omvi::testing::referenceOptionTables(readFile(source_ / "docs/reference.md"));
  for (const auto& table : tables) {
    SCOPED_TRACE(table.intro);
    ASSERT_FALSE(table.features.empty()) << "an option table outside the feature sections";
    auto className = features.classNameForFeature(table.features.front());
    ASSERT_TRUE(className);
    // A plug-in declares for the class that has the operation, maybe a superclass of the
    // feature's.
    std::string declaring = *className;
    for (const objc::Class* c = objc::getClass(*className); c; c = c->superclass()) {
      if (declarations.count(c->name())) {
        declaring = c->name();
        break;
      }
    }
    documented[{declaring, table.operation}] = {table.keys,
                                                table.intro.find("no others") != std::string::npos};
  }
  EXPECT_EQ(documented, declared);
}

TEST_F(FeatureReferenceTest, EveryKindOfOutputLineIsInTheReference) {
  const std::string reference = readFile(source_ / "docs/reference.md");
  EXPECT_EQ(omvi::testing::referenceNames(reference, "output line"),
            setOf(omvi::bridge::PageBridge::outputKinds()));
}

// The README's "Beside each `hostapp`" names what the build puts beside it.
TEST_F(FeatureReferenceTest, TheReadmesFilesBesideHostappAreThere) {
  const std::string readme = readFile(source_ / "README.md");
  const auto at = readme.find("- Beside each `hostapp`:");
  ASSERT_NE(at, std::string::npos);
  const std::string item = readme.substr(at, readme.find("\n- ", at + 1) - at);
  static const std::regex code("`([^`]+)`");
  const auto names = quoted(item, code);
  ASSERT_GE(names.size(), 3u) << item;
  const fs::path folder = fs::path(OMVI_HOSTAPP_PATH).parent_path();
  for (std::size_t i = 1; i < names.size(); ++i) {
    EXPECT_TRUE(fs::exists(folder / names[i])) << names[i] << " is not beside " << folder;
  }
  EXPECT_TRUE(fs::exists(folder / "Frameworks" / "libomvimoduleOstrandBusinessWidget.so"));
}

}  // namespace
