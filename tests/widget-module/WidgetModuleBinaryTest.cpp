// The built library as the platform's tools see it: its name, the frameworks it needs, its
// run-path, its exports, and that nothing of it runs when it is loaded or unloaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CommandOutput.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::commandOutput;

const std::string kModule = OMVI_WIDGET_MODULE_PATH;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The values of one kind of dynamic-section entry ("NEEDED", "SONAME", "RUNPATH").
std::vector<std::string> dynamicEntries(const std::string& library, const std::string& kind) {
  std::vector<std::string> values;
  for (const std::string& line : lines(commandOutput("readelf -d '" + library + "'"))) {
    if (line.find("(" + kind + ")") == std::string::npos) continue;
    const auto open = line.find('[');
    const auto close = line.rfind(']');
    if (open != std::string::npos && close > open) {
      values.push_back(line.substr(open + 1, close - open - 1));
    }
  }
  return values;
}

// Names of symbols by address, from the full symbol table.
std::map<std::uint64_t, std::string> symbolsByAddress(const std::string& library) {
  std::map<std::uint64_t, std::string> symbols;
  for (const std::string& line : lines(commandOutput("nm '" + library + "'"))) {
    std::istringstream in(line);
    std::string address, type, name;
    if (in >> address >> type >> name) symbols[std::stoull(address, nullptr, 16)] = name;
  }
  return symbols;
}

// The functions a section of function pointers (".init_array", ".fini_array") lists.
std::vector<std::string> functionsIn(const std::string& library, const std::string& section) {
  std::string bytes;
  for (const std::string& line :
       lines(commandOutput("objdump -s -j " + section + " '" + library + "'"))) {
    // " ab50 945f0000 00000000 877f0000 00000000  ._......": the address, then up to 16 bytes in
    // groups of four, then their characters.
    if (line.size() < 2 || line[0] != ' ') continue;
    std::istringstream in(line);
    std::string address;
    in >> address;
    for (int group = 0; group < 4; ++group) {
      std::string word;
      if (!(in >> word) || word.size() > 8 ||
          word.find_first_not_of("0123456789abcdef") != std::string::npos) {
        break;
      }
      bytes += word;
      if (word.size() < 8) break;
    }
  }
  const auto symbols = symbolsByAddress(library);
  std::vector<std::string> functions;
  for (std::size_t at = 0; at + 16 <= bytes.size(); at += 16) {
    std::uint64_t address = 0;
    for (int i = 7; i >= 0; --i) {
      address = (address << 8) | std::stoul(bytes.substr(at + 2 * i, 2), nullptr, 16);
    }
    auto it = symbols.find(address);
    functions.push_back(it == symbols.end() ? "?" + std::to_string(address) : it->second);
  }
  return functions;
}

// What the toolchain and the sanitizers put there themselves (register their globals, unwind
// tables and transactional clones); anything else would be code of the module run at load or
// unload.
bool isToolchainHook(const std::string& name) {
  return name == "frame_dummy" || name == "__do_global_dtors_aux" ||
         name.starts_with("_sub_I_00099_") || name.starts_with("_sub_D_00099_") ||
         name.ends_with(".module_ctor") || name.ends_with(".module_dtor");
}

TEST(WidgetModuleBinaryTest, IsNamedByItsSonameAndNeedsBothFrameworksFoundBesideIt) {
  EXPECT_EQ(dynamicEntries(kModule, "SONAME"),
            std::vector<std::string>{"libomvimoduleOstrandBusinessWidget.so"});
  EXPECT_EQ(dynamicEntries(kModule, "RUNPATH"), std::vector<std::string>{"$ORIGIN"});
  const auto needed = dynamicEntries(kModule, "NEEDED");
  const fs::path folder = fs::path(kModule).parent_path();
  EXPECT_EQ(folder.filename(), "Frameworks");
  for (const std::string framework : {"libTarvoKRXFoundation.so", "libTarvoKRXExtAPI.so"}) {
    SCOPED_TRACE(framework);
    EXPECT_NE(std::find(needed.begin(), needed.end(), framework), needed.end());
    EXPECT_TRUE(fs::is_regular_file(folder / framework));
    EXPECT_EQ(dynamicEntries((folder / framework).string(), "SONAME"),
              std::vector<std::string>{framework});
  }
}

TEST(WidgetModuleBinaryTest, ExportsExactlyItsInterface) {
  std::set<std::string> exported;
  for (const std::string& line : lines(commandOutput("nm -D --defined-only '" + kModule + "'"))) {
    std::istringstream in(line);
    std::string address, type, name;
    // AddressSanitizer's one-definition indicators, and the type information of function types
    // that clang's UBSan emits to check calls through function pointers, are the instrumentation's,
    // not the module's.
    const auto instrumentation = [](const std::string& symbol) {
      return symbol.starts_with("__odr_asan") || symbol.starts_with("_ZTIF") ||
             symbol.starts_with("_ZTSF");
    };
    if (in >> address >> type >> name && !instrumentation(name)) exported.insert(name);
  }
  const std::set<std::string> expected = {
      "omvimoduleOstrandBusinessWidgetVersionString",
      "omvimoduleOstrandBusinessWidgetVersionNumber",
      "omviClassList",
      "get_syncBusinessWidget",
      "set_syncBusinessWidget",
      "get_requestPinBusinessWidget",
      "set_requestPinBusinessWidget",
      "get_refreshBusinessWidget",
      "set_refreshBusinessWidget",
      "get_getBusinessWidgetStatus",
      "set_getBusinessWidgetStatus",
      "get_requestFloatingPermission",
      "set_requestFloatingPermission",
      "get_stopBusinessLiveNotification",
      "set_stopBusinessLiveNotification",
      "get_openPromotedNotificationSettings",
      "set_openPromotedNotificationSettings",
      "syncBusinessWidgetByJs",
      "requestPinBusinessWidgetByJs",
      "refreshBusinessWidgetByJs",
      "getBusinessWidgetStatusByJs",
      "requestFloatingPermissionByJs",
      "stopBusinessLiveNotificationByJs",
      "openPromotedNotificationSettingsByJs",
  };
  EXPECT_EQ(exported, expected);
}

TEST(WidgetModuleBinaryTest, RunsNoCodeOfItsOwnWhenLoadedOrUnloaded) {
  for (const std::string section : {".init_array", ".fini_array"}) {
    SCOPED_TRACE(section);
    const auto functions = functionsIn(kModule, section);
    EXPECT_FALSE(functions.empty()) << "objdump found no " << section;
    for (const std::string& function : functions) {
      EXPECT_TRUE(isToolchainHook(function)) << function;
    }
  }
  const std::string symbols = commandOutput("nm '" + kModule + "'");
  EXPECT_EQ(symbols.find("_GLOBAL__sub_I"), std::string::npos);
  EXPECT_EQ(symbols.find("__cxa_atexit"), std::string::npos);
  EXPECT_EQ(symbols.find("__cxa_guard_acquire"), std::string::npos);
}

}  // namespace
