/*
 * Tests ns::KeyedUnarchiver::unarchiveObjectWithData against archives laid out by
 * KeyedArchiveBuilder. The checks are: nested values read back in both formats, mutable strings,
 * data and dates, entries with non-text keys being dropped, and no value for empty, unkeyed,
 * out-of-range, cyclic, unknown-class, mismatched, too deep or endlessly multiplying archives.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <string>

#include "platform/foundation/PropertyList.h"
#include "tests/platform/foundation/KeyedArchiveBuilder.h"

namespace {

using omvi::testing::KeyedArchiveBuilder;

TEST(KeyedUnarchiverTest, ReadsBackNestedValuesInBothPropertyListFormats) {
  const Json value = {{"name", "It's \"quoted\""},
                      {"count", 42},
                      {"ratio", 0.5},
                      {"on", true},
                      {"nothing", nullptr},
                      {"list", {"a", 1, {{"deep", "x"}}}},
                      {"empty", Json::object()}};
  // The same Json must decode equal from binary and from XML.
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "xml");
    auto decoded =
        ns::KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiveBuilder::archive(value, binary));
    ASSERT_TRUE(decoded.has_value());
    // The equality covers the null entry, the empty object and the nested list too.
    EXPECT_EQ(*decoded, value);
  }
}

TEST(KeyedUnarchiverTest, ReadsMutableStringsDataAndDates) {
  KeyedArchiveBuilder builder;
  const auto key1 = builder.addString("text");
  const auto text =
      builder.addInstance("NSMutableString", {{"NS.string", plist_new_string("mutable")}});
  const auto key2 = builder.addString("bytes");
  const auto bytes =
      builder.addInstance("NSMutableData", {{"NS.data", plist_new_data("\x01\x02", 2)}});
  const auto key3 = builder.addString("when");
  const auto when = builder.addInstance("NSDate", {{"NS.time", plist_new_real(1.5)}});
  // Each key reference is paired with its value reference; the class descriptions added along the
  // way do not disturb these indices.
  const auto root = builder.addDictionary({{key1, text}, {key2, bytes}, {key3, when}});
  auto decoded = ns::KeyedUnarchiver::unarchiveObjectWithData(builder.build(root));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ((*decoded)["text"], "mutable");
  ASSERT_TRUE((*decoded)["bytes"].is_binary());
  EXPECT_EQ((*decoded)["bytes"].get_binary().size(), 2u);
  // NS.time counts from a later reference point than 1970, so the expected value is 1.5 shifted by
  // the fixed offset 978307200.
  EXPECT_DOUBLE_EQ((*decoded)["when"].get<double>(), 978307200.0 + 1.5);
}

TEST(KeyedUnarchiverTest, LeavesOutEntriesWhoseKeyIsNotText) {
  KeyedArchiveBuilder builder;
  const auto textKey = builder.addString("kept");
  const auto numberKey = builder.addRaw(plist_new_uint(7));
  const auto value = builder.addString("v");
  // Only the entry with a number key is dropped; the dictionary is still read, and one value
  // object may be referenced twice.
  const auto root = builder.addDictionary({{textKey, value}, {numberKey, value}});
  auto decoded = ns::KeyedUnarchiver::unarchiveObjectWithData(builder.build(root));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, (Json{{"kept", "v"}}));
}

TEST(KeyedUnarchiverTest, RefusesWhatIsNotASoundKeyedArchive) {
  struct Case {
    const char* name;
    ns::Data bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"text", ns::dataFromString("not a property list")});
  cases.push_back(
      {"plain property list",
       *ns::PropertyList::serialize(Json{{"a", "b"}}, ns::PropertyList::Format::kBinary)});
  {
    KeyedArchiveBuilder builder;
    builder.addString("x");
    // The archive holds only indices 0 and 1, so root 99 points at nothing.
    cases.push_back({"root out of range", builder.build(99)});
  }
  {
    KeyedArchiveBuilder builder;
    const auto key = builder.addString("self");
    // The dictionary's only value is the dictionary itself.
    const auto root = builder.addDictionary({{key, 2}});
    // The key takes index 1 and the dictionary's reserved slot takes 2, so the value reference 2
    // is the dictionary itself.
    EXPECT_EQ(root, 2u);
    cases.push_back({"cycle", builder.build(root)});
  }
  {
    KeyedArchiveBuilder builder;
    // NSURL is not among the classes the unarchiver reads.
    const auto root = builder.addInstance("NSURL", {{"NS.relative", plist_new_string("x")}});
    cases.push_back({"unknown class", builder.build(root)});
  }
  {
    KeyedArchiveBuilder builder;
    plist_t keys = plist_new_array();
    // One key and an empty objects array, so the two lists differ in length.
    plist_array_append_item(keys, KeyedArchiveBuilder::uid(0));
    const auto root =
        builder.addInstance("NSDictionary", {{"NS.keys", keys}, {"NS.objects", plist_new_array()}});
    cases.push_back({"keys without values", builder.build(root)});
  }
  {
    // Nesting far deeper than any archive of settings.
    KeyedArchiveBuilder builder;
    std::uint64_t inner = builder.addString("leaf");
    // Each array holds the one before it, ten levels past the unarchiver's depth limit.
    for (int i = 0; i < ns::KeyedUnarchiver::kMaxDepth + 10; ++i) {
      plist_t items = plist_new_array();
      plist_array_append_item(items, KeyedArchiveBuilder::uid(inner));
      inner = builder.addInstance("NSArray", {{"NS.objects", items}});
    }
    cases.push_back({"too deep", builder.build(inner)});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ns::KeyedUnarchiver::unarchiveObjectWithData(c.bytes).has_value());
  }
}

TEST(KeyedUnarchiverTest, SharedReferencesThatMultiplyWithoutEndAreRefused) {
  // Each level refers to the one below twice: 2^60 leaves if expanded.
  KeyedArchiveBuilder builder;
  // The 1024-character leaf makes each expanded copy large, so the archive must be refused instead
  // of read out.
  std::uint64_t inner = builder.addString(std::string(1024, 'x'));
  for (int i = 0; i < 60; ++i) {
    plist_t items = plist_new_array();
    plist_array_append_item(items, KeyedArchiveBuilder::uid(inner));
    plist_array_append_item(items, KeyedArchiveBuilder::uid(inner));
    inner = builder.addInstance("NSArray", {{"NS.objects", items}});
  }
  EXPECT_FALSE(ns::KeyedUnarchiver::unarchiveObjectWithData(builder.build(inner)).has_value());
}

}  // namespace
