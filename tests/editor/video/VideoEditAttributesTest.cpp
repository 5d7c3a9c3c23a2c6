// The video editor's operation attributes read by type, with the contract violations reported to
// the assertion handler, and the toolbar its operation type builds.
#include "editor/video/VideoEditAttributes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/toolkit/MZEditToolbar.h"
#include "platform/foundation/AssertionHandler.h"
#include "platform/foundation/UrlObject.h"
#include "platform/objc/Array.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/Number.h"
#include "platform/objc/String.h"

namespace {

// Helpers that wrap plain values as objc::Id entries, so an attribute dictionary can hold a value
// of the right or the wrong type.
objc::Id text(const char* value) { return std::make_shared<objc::String>(value); }
objc::Id attributeNumber(double value) { return std::make_shared<objc::Number>(value); }
objc::Id url(const char* value) {
  return std::make_shared<ns::UrlObject>(*ns::Url::urlWithString(value));
}

// Builds the attributes from a dictionary holding exactly the given entries.
omvi::editor::VideoEditAttributes attributes(std::vector<objc::Dictionary::Entry> entries) {
  return omvi::editor::VideoEditAttributes(std::make_shared<objc::Dictionary>(std::move(entries)));
}

// The failures reported while `read` runs.
template <class Read>
std::vector<ns::AssertionHandler::Failure> reported(Read read) {
  auto& handler = ns::AssertionHandler::currentHandler();
  // Only the failures added after this count are returned, so reports from earlier tests, still in
  // the shared handler, are ignored; this assumes the handler's list only grows while read runs.
  size_t before = handler.failures().size();
  read();
  auto all = handler.failures();
  return {all.begin() + static_cast<long>(before), all.end()};
}

TEST(VideoEditAttributesTest, WrongTypesAreReportedAndReadAsTheFallback) {
  const std::string key = "The type corresponding to this key ";
  struct Case {
    const char* key;
    std::string method;
    std::string message;
    double fallback;
  };
  // Each case gives the key, the reader that must be used for it, the expected report text and the
  // value read back; for the two array readers, −1 stands for a null result.
  const Case cases[] = {
      {MZVideoEditDrawColorAttributeName, "operationSubTypeForKey:",
       key + MZVideoEditDrawColorAttributeName + " is MZVideoEditOperationSubType", 0},
      {MZVideoEditDrawBrushAttributeName, "operationSubTypeForKey:",
       key + MZVideoEditDrawBrushAttributeName + " is MZVideoEditOperationSubType", 0},
      {MZVideoEditTextColorAttributeName, "operationSubTypeForKey:",
       key + MZVideoEditTextColorAttributeName + " is MZVideoEditOperationSubType", 0},
      {MZVideoEditFilterAttributeName, "operationSubTypeForKey:",
       key + MZVideoEditFilterAttributeName + " is MZVideoEditOperationSubType", 0},
      {MZVideoEditAudioMuteAttributeName,
       "operationBOOLForKey:", key + MZVideoEditAudioMuteAttributeName + " is BOOL", 0},
      // A rate of the wrong type reads 0, not the 1.0 of a missing one.
      {MZVideoEditRateAttributeName,
       "operationDoubleForKey:", key + MZVideoEditRateAttributeName + " is double", 0},
      {MZVideoEditClipMinDurationAttributeName,
       "operationDoubleForKey:", key + MZVideoEditClipMinDurationAttributeName + " is double", 0},
      {MZVideoEditClipMaxDurationAttributeName,
       "operationDoubleForKey:", key + MZVideoEditClipMaxDurationAttributeName + " is double", 0},
      {MZVideoEditStickerContentsAttributeName,
       "operationArrayForKey:", key + MZVideoEditStickerContentsAttributeName + " is NSArray", -1},
      {MZVideoEditAudioUrlsAttributeName, "operationArrayURLForKey:",
       key + MZVideoEditAudioUrlsAttributeName + " is NSArray<NSURL *>*", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Every key gets the string "wrong", which matches none of the expected types.
    auto attrs = attributes({{c.key, text("wrong")}});
    double read = 0;
    auto failures = reported([&] {
      if (c.method == "operationSubTypeForKey:") read = attrs.operationSubTypeForKey(c.key);
      if (c.method == "operationBOOLForKey:") read = attrs.operationBOOLForKey(c.key);
      if (c.method == "operationDoubleForKey:") read = attrs.operationDoubleForKey(c.key);
      // Array readers return a pointer, which is mapped to 1 or −1 so one double can compare every
      // reader's result with the fallback.
      if (c.method == "operationArrayForKey:") read = attrs.operationArrayForKey(c.key) ? 1 : -1;
      if (c.method == "operationArrayURLForKey:") {
        read = attrs.operationArrayURLForKey(c.key) ? 1 : -1;
      }
    });
    EXPECT_EQ(read, c.fallback);
    // Exactly one report per wrong read, named after the controller's method, so the message and
    // function name are also pinned.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].function, "-[MZVideoEditingController " + c.method + "]");
    EXPECT_EQ(failures[0].description, c.message);
  }
}

TEST(VideoEditAttributesTest, KeysWithoutATypeReadTheFallbackSilently) {
  // A key outside the known attribute names has no expected type: every reader gives its empty
  // value without a report, even for a string.
  auto attrs = attributes({{"other", text("x")}});
  auto failures = reported([&] {
    EXPECT_EQ(attrs.operationSubTypeForKey("other"), 0);
    EXPECT_FALSE(attrs.operationBOOLForKey("other"));
    EXPECT_EQ(attrs.operationDoubleForKey("other"), 0);
    EXPECT_EQ(attrs.operationArrayForKey("other"), nullptr);
    EXPECT_EQ(attrs.operationArrayURLForKey("other"), nullptr);
  });
  EXPECT_TRUE(failures.empty());
}

TEST(VideoEditAttributesTest, DoublesAndTheirDefaults) {
  struct Case {
    const char* key;
    objc::Id value;
    double read;
  };
  // The rate reads 1.0 when missing and keeps values from 0.5 to 2.0 inclusive: 0.4 and 2.5 both
  // read 1.0. A missing minimum clip length reads 1.0 and a missing maximum reads 0.
  const Case cases[] = {
      {MZVideoEditRateAttributeName, nullptr, 1.0},
      {MZVideoEditRateAttributeName, attributeNumber(2.5), 1.0},
      {MZVideoEditRateAttributeName, attributeNumber(0.4), 1.0},
      {MZVideoEditRateAttributeName, attributeNumber(0.5), 0.5},
      {MZVideoEditRateAttributeName, attributeNumber(2.0), 2.0},
      {MZVideoEditClipMinDurationAttributeName, nullptr, 1.0},
      {MZVideoEditClipMinDurationAttributeName, attributeNumber(3.5), 3.5},
      {MZVideoEditClipMaxDurationAttributeName, nullptr, 0},
      {MZVideoEditClipMaxDurationAttributeName, attributeNumber(8), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + (c.value ? c.value->description() : "nil"));
    // A null value stands for a missing key, so the default-constructed attributes, with no
    // dictionary, are read instead.
    auto attrs = c.value ? attributes({{c.key, c.value}}) : omvi::editor::VideoEditAttributes();
    EXPECT_EQ(attrs.operationDoubleForKey(c.key), c.read);
  }
}

TEST(VideoEditAttributesTest, AUrlListWithAStringIsReportedWholeAndYieldsOnlyItsUrls) {
  // One string path and one real URL in the same list.
  auto list = std::make_shared<objc::Array>(
      std::vector<objc::Id>{text("/tmp/a.m4a"), url("file:///tmp/music/tune.m4a")});
  auto attrs = attributes({{MZVideoEditAudioUrlsAttributeName, list}});
  std::vector<ns::Url> urls;
  auto failures = reported([&] {
    // The array reader returns the very list given, string included, even though it reports the
    // string.
    EXPECT_EQ(attrs.operationArrayURLForKey(MZVideoEditAudioUrlsAttributeName), list);
    urls = attrs.urlsForKey(MZVideoEditAudioUrlsAttributeName);
  });
  // Two reports come from the two reads, but only the first message is pinned here; urlsForKey
  // still keeps only the real URL and drops the string.
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].description, std::string("The value of key ") +
                                         MZVideoEditAudioUrlsAttributeName +
                                         " can only contain NSURL.");
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0].absoluteString(), "file:///tmp/music/tune.m4a");
}

TEST(VideoEditAttributesTest, TheToolbarHasTheOfferedToolsAndFiltersOnlyWhereTheyRun) {
  // With the second argument true, all operation types map to all seven toolbar tools.
  EXPECT_EQ(MZVideoEditToolbarType(MZVideoEditOperationTypeAll, true),
            static_cast<unsigned long>(MZEditToolbarType_draw | MZEditToolbarType_sticker |
                                       MZEditToolbarType_text | MZEditToolbarType_audio |
                                       MZEditToolbarType_filter | MZEditToolbarType_rate |
                                       MZEditToolbarType_clip));
  // With the second argument false, the filter tool is dropped even from all operation types.
  EXPECT_EQ(MZVideoEditToolbarType(MZVideoEditOperationTypeAll, false) & MZEditToolbarType_filter,
            0ul);
  // A subset of operation types gives exactly the matching subset of tools.
  EXPECT_EQ(MZVideoEditToolbarType(MZVideoEditOperationTypeAudio | MZVideoEditOperationTypeFilter |
                                       MZVideoEditOperationTypeRate,
                                   true),
            static_cast<unsigned long>(MZEditToolbarType_audio | MZEditToolbarType_filter |
                                       MZEditToolbarType_rate));
  EXPECT_EQ(MZVideoEditToolbarType(MZVideoEditOperationTypeClip, true),
            static_cast<unsigned long>(MZEditToolbarType_clip));
}

}  // namespace
