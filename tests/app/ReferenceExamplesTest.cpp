// Every example of docs/reference.md, played in hostapp: the answers it prints must have the
// shape the reference shows, so the reference and the behaviour cannot drift apart.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::HostRun;
using omvi::testing::PageScript;

// One ```example block: where it starts, its device profile, its script and what it prints.
struct ReferenceExample {
  // The line of the opening fence, counted from 1; it names the work folder and the trace.
  int line = 0;
  // Text after "## " of the last heading before the block, empty if there was none.
  std::string section;
  // Stays null without a "# device: " line; when there are several, the last one wins.
  Json device;
  // Every non-empty line that is neither a "#" line nor an arrow line, played unchanged and in
  // order.
  std::vector<std::string> commands;
  std::vector<Json> expected;
  // The last line that failed to parse, as "line N"; empty when every line parsed.
  std::string problem;
};

constexpr std::string_view kArrow = "\xE2\x86\x92 ";  // "→ "

// Outside a block, headings set the section and only an exact "```example" line opens one; inside,
// only an exact "```" closes it. A block left open takes every line to the end of the file. A file
// that cannot be opened yields no examples, which the caller's size check catches.
std::vector<ReferenceExample> referenceExamplesOf(const fs::path& reference) {
  std::ifstream in(reference);
  std::vector<ReferenceExample> out;
  std::string section;
  bool inside = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!inside) {
      // Headings are only read outside a block; inside one, a "## " line starts with "#" and is
      // skipped.
      if (line.starts_with("## ")) section = line.substr(3);
      if (line == "```example") {
        inside = true;
        out.push_back({.line = number, .section = section});
      }
      continue;
    }
    ReferenceExample& example = out.back();
    if (line == "```") {
      inside = false;
    } else if (line.starts_with("# device: ")) {
      // With no callback and exceptions off, bad JSON gives a discarded value instead of throwing.
      example.device = Json::parse(line.substr(10), nullptr, false);
      if (example.device.is_discarded()) example.problem = "line " + std::to_string(number);
    } else if (line.starts_with(kArrow)) {
      Json expected = Json::parse(line.substr(kArrow.size()), nullptr, false);
      if (expected.is_discarded()) example.problem = "line " + std::to_string(number);
      // A discarded value is still pushed, so the count of expected lines does not change.
      example.expected.push_back(std::move(expected));
    } else if (!line.empty() && !line.starts_with("#")) {
      example.commands.push_back(line);
    }
  }
  return out;
}

// Whether `actual` has the shape of `expected`: the same keys and values, where "<text>",
// "<number>", "<bool>", "<array>", "<object>" and "<any>" stand for any value of their kind.
bool hasShapeOf(const Json& expected, const Json& actual) {
  // Placeholders count only in `expected`; in `actual`, "<text>" is an ordinary string.
  if (expected.is_string()) {
    const std::string& text = expected.get_ref<const std::string&>();
    if (text == "<any>") return true;
    if (text == "<text>") return actual.is_string();
    // A boolean never matches "<number>".
    if (text == "<number>") return actual.is_number() && !actual.is_boolean();
    if (text == "<bool>") return actual.is_boolean();
    if (text == "<array>") return actual.is_array();
    if (text == "<object>") return actual.is_object();
    return actual == expected;
  }
  if (expected.is_object()) {
    // The sizes are equal and every expected key is present, so an extra key in `actual` fails:
    // {"a": 1} against {"a": 1, "b": 2}.
    if (!actual.is_object() || actual.size() != expected.size()) return false;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      if (!actual.contains(it.key()) || !hasShapeOf(*it, actual[it.key()])) return false;
    }
    return true;
  }
  if (expected.is_array()) {
    if (!actual.is_array() || actual.size() != expected.size()) return false;
    // Arrays match element by element at the same index, so order matters.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (!hasShapeOf(expected[i], actual[i])) return false;
    }
    return true;
  }
  // Numbers are compared as doubles, so 1 matches 1.0.
  if (expected.is_number() && actual.is_number())
    return expected.get<double>() == actual.get<double>();
  // Null, booleans and values of different kinds are compared directly.
  return actual == expected;
}

// The lines of a run that answer the page, report a failed line or say what `find` found, in
// order.
std::vector<Json> printedAnswers(const HostRun& run) {
  std::vector<Json> out;
  // Other lines are dropped, and the order is kept, because answers are matched to arrow lines by
  // position.
  for (const Json& line : run.lines) {
    if (line.contains("callback") || line.contains("sync") || line.contains("error") ||
        line.contains("found")) {
      out.push_back(line);
    }
  }
  return out;
}

std::string linesText(const std::vector<Json>& lines) {
  std::string text;
  for (const Json& line : lines) text += "  " + line.dump() + "\n";
  return text;
}

TEST(ReferenceExamplesTest, EveryExampleOfTheReferenceAnswersAsShown) {
  // OMVI_SOURCE_DIR comes from the build.
  const fs::path reference = fs::path(OMVI_SOURCE_DIR) / "docs" / "reference.md";
  const auto examples = referenceExamplesOf(reference);
  // Each feature section with an example, at least: a reference that lost its examples would
  // pass trivially.
  ASSERT_GE(examples.size(), 10u);
  for (const ReferenceExample& example : examples) {
    SCOPED_TRACE("docs/reference.md:" + std::to_string(example.line) + " (" + example.section +
                 ")");
    // Failing assertions end the whole test, so the examples after this one are not played.
    ASSERT_TRUE(example.problem.empty()) << "not JSON at " << example.problem;
    ASSERT_FALSE(example.commands.empty());
    ASSERT_FALSE(example.expected.empty()) << "an example shows what it prints";
    PageScript script;
    for (const std::string& command : example.commands) script.raw(command);
    // Each example gets its own work and data folder, named by its line, so runs share no files.
    const fs::path work = omvi::testing::sandbox() / ("example-" + std::to_string(example.line));
    fs::create_directories(work);
    // A profile names its files as the examples' profiles do.
    fs::create_directory_symlink(fs::path(OMVI_SOURCE_DIR) / "examples" / "media", work / "media");
    const HostRun run =
        script.play({.data = work / "data",
                     .work = work,
                     .device = example.device.is_object() ? example.device : Json()});
    EXPECT_EQ(run.status, 0) << run.errors;
    // The examples spell every key as the operations read it.
    EXPECT_EQ(run.errors.find("unknown key"), std::string::npos) << run.errors;
    const auto actual = printedAnswers(run);
    // The counts must match before the answers are compared in pairs.
    bool same = actual.size() == example.expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) {
      same = hasShapeOf(example.expected[i], actual[i]);
    }
    EXPECT_TRUE(same) << "the reference shows\n"
                      << linesText(example.expected) << "hostapp printed\n"
                      << linesText(actual) << run.errors;
  }
}

TEST(ReferenceExamplesTest, EveryFeatureSectionShowsAnExampleOfItsCalls) {
  const fs::path reference = fs::path(OMVI_SOURCE_DIR) / "docs" / "reference.md";
  std::set<std::string> features;
  std::ifstream in(reference);
  for (std::string line; std::getline(in, line);) {
    // Only headings that start with a quote are features; keeping the text after "## " makes them
    // match the sections the parser records.
    if (line.starts_with("## \"")) features.insert(line.substr(3));
  }
  ASSERT_GE(features.size(), 15u);
  std::set<std::string> shown;
  for (const ReferenceExample& example : referenceExamplesOf(reference)) {
    shown.insert(example.section);
  }
  for (const std::string& feature : features) {
    EXPECT_TRUE(shown.contains(feature)) << "## " << feature << " has no example";
  }
}

TEST(ReferenceExamplesTest, TheShapeRuleTellsValuesKindsAndKeys) {
  struct Case {
    const char* expected;
    const char* actual;
    bool same;
  };
  // The cases cover equal and different values, kinds, an extra key, array length, and an array
  // where an object is expected.
  const Case cases[] = {
      {R"({"a": 1})", R"({"a": 1})", true},
      {R"({"a": 1})", R"({"a": 2})", false},
      {R"({"a": "<number>"})", R"({"a": 2.5})", true},
      {R"({"a": "<number>"})", R"({"a": "2"})", false},
      {R"({"a": "<text>"})", R"({"a": "x"})", true},
      {R"({"a": "<any>"})", R"({"a": null})", true},
      {R"({"a": 1})", R"({"a": 1, "b": 2})", false},
      {R"({"a": [1, "<bool>"]})", R"({"a": [1, true]})", true},
      {R"({"a": [1]})", R"({"a": [1, 2]})", false},
      {R"({"a": "<object>"})", R"({"a": []})", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hasShapeOf(Json::parse(c.expected), Json::parse(c.actual)), c.same)
        << c.expected << " vs " << c.actual;
  }
}

}  // namespace
