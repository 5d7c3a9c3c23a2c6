/*
 * Tests ns::PropertyList, which converts between Json values and property-list bytes in XML or
 * binary form. It covers a round trip of every value kind and the reading of dates and of integers
 * too large for a double. It checks that malformed input, values holding null and binary lists
 * whose strings contain a NUL are refused. It also checks that file writing keeps the old file
 * when serialization fails. parse, serialize and readFile return optional results, and writeFile
 * returns a status that carries an error code.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSandbox.h"

namespace {

using ns::PropertyList;
using Format = ns::PropertyList::Format;

// One value of each kind, including non-ASCII text, binary data, nested containers and an empty
// dictionary, with keys in an order that is not sorted.
Json sample() {
  Json value = Json::object();
  value["name"] = "\xE4\xB8\xAD\xE6\x96\x87 text";
  value["count"] = 42;
  value["negative"] = -7;
  value["ratio"] = 0.25;
  value["on"] = true;
  value["bytes"] = Json::binary({0, 1, 254, 255});
  value["list"] = Json::array({1, "two", Json::object({{"three", false}})});
  value["empty"] = Json::object();
  value["z-last-but-kept-in-order"] = "";
  return value;
}

TEST(PropertyListTest, RoundTripsEveryKindOfValueInBothFormats) {
  for (Format format : {Format::kXml, Format::kBinary}) {
    SCOPED_TRACE(format == Format::kXml ? "xml" : "binary");
    auto bytes = PropertyList::serialize(sample(), format);
    ASSERT_TRUE(bytes.has_value());
    auto back = PropertyList::parse(*bytes);
    ASSERT_TRUE(back.has_value());
    // Sorted, the keys would begin with bytes, so the begin() check that follows tells kept order
    // from sorted order.
    EXPECT_EQ(*back, sample());
    // Dictionaries keep the order they were built in.
    EXPECT_EQ(back->begin().key(), "name");
  }
  auto binary = PropertyList::serialize(sample(), Format::kBinary);
  EXPECT_EQ(ns::stringFromData(*binary).substr(0, 6), "bplist");
}

TEST(PropertyListTest, ReadsDatesAsSecondsSince1970) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<plist version=\"1.0\"><dict><key>when</key><date>2024-01-01T00:00:00Z</date>"
      "<key>big</key><integer>9007199254740993</integer></dict></plist>";
  auto value = PropertyList::parse(xml);
  ASSERT_TRUE(value.has_value());
  // The date is read as a double count of seconds, not kept as text.
  EXPECT_DOUBLE_EQ((*value)["when"].get<double>(), 1704067200.0);
  // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so it must stay an integer
  // to compare equal.
  EXPECT_EQ((*value)["big"].get<std::int64_t>(), 9007199254740993);
}

TEST(PropertyListTest, RefusesWhatIsNotAPropertyList) {
  // Empty input, unstructured text, truncated XML and a binary header followed by junk must all
  // give no value.
  EXPECT_FALSE(PropertyList::parse(std::string("")).has_value());
  EXPECT_FALSE(PropertyList::parse(std::string("not a plist")).has_value());
  EXPECT_FALSE(PropertyList::parse(std::string("<plist><dict><key>a</key>")).has_value());
  EXPECT_FALSE(PropertyList::parse(std::string("bplist00garbage")).has_value());

  // Serializing refuses a null at the top level or nested in an array or a dictionary, in either
  // format.
  EXPECT_FALSE(PropertyList::serialize(Json(), Format::kXml).has_value());
  EXPECT_FALSE(PropertyList::serialize(Json::array({1, nullptr}), Format::kBinary).has_value());
  EXPECT_FALSE(PropertyList::serialize(Json{{"a", {{"b", nullptr}}}}, Format::kXml).has_value());
}

// libplist aborts when it reads a dictionary key holding a NUL; such lists come from outside.
TEST(PropertyListTest, RefusesBinaryListsWithNulsInTheirStrings) {
  auto bytes = [](std::initializer_list<unsigned char> list) {
    return std::string(list.begin(), list.end());
  };
  // {"a\0b": "x"}, the key in ASCII, then in UTF-16 ("a\0é").
  const std::string asciiKey =
      bytes({0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x53, 0x61,
             0x00, 0x62, 0x51, 0x78, 0x08, 0x0b, 0x0f, 0,    0,    0,    0,    0,    0,
             1,    1,    0,    0,    0,    0,    0,    0,    0,    3,    0,    0,    0,
             0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x11});
  const std::string utf16Key =
      bytes({0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x63, 0x00, 0x61,
             0x00, 0x00, 0x00, 0xe9, 0x51, 0x78, 0x08, 0x0b, 0x12, 0,    0,    0,    0,    0,
             0,    1,    1,    0,    0,    0,    0,    0,    0,    0,    3,    0,    0,    0,
             0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x14});
  // These two lists differ from the accepted one below only in their key, and both must give no
  // value.
  EXPECT_FALSE(PropertyList::parse(asciiKey).has_value());
  EXPECT_FALSE(PropertyList::parse(utf16Key).has_value());
  // The same list with "ab" for its key is read.
  const std::string fine =
      bytes({0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x52, 0x61,
             0x62, 0x51, 0x78, 0x08, 0x0b, 0x0e, 0,    0,    0,    0,    0,    0,    1,
             1,    0,    0,    0,    0,    0,    0,    0,    3,    0,    0,    0,    0,
             0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10});
  auto parsed = PropertyList::parse(fine);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, (Json{{"ab", "x"}}));
}

TEST(PropertyListTest, WritesFilesAtomically) {
  const auto path = omvi::testing::sandbox() / "MZTipsGuide.plist";
  EXPECT_TRUE(PropertyList::writeFile(Json{{"count", 1}}, path, Format::kXml).ok());
  EXPECT_EQ(PropertyList::readFile(path), (Json{{"count", 1}}));
  // A value that cannot be written leaves the old file.
  auto error = PropertyList::writeFile(Json{{"bad", nullptr}}, path, Format::kXml);
  ASSERT_TRUE(!error.ok());
  // The failed write reports code 512, and the read that follows shows the earlier contents are
  // still there.
  EXPECT_EQ(error.error().code, 512);
  EXPECT_EQ(PropertyList::readFile(path), (Json{{"count", 1}}));
  // readFile gives no value for a file that does not exist.
  EXPECT_FALSE(PropertyList::readFile(omvi::testing::sandbox() / "missing.plist").has_value());
}

}  // namespace
