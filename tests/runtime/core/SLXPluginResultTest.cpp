/*
 * Tests how SLXPluginResult writes its status, message and keepCallback flag as JSON text. Most
 * checks parse that text back through parsed() and compare values, while the key-order and
 * capacity tests look at the raw string. okStringJSONText is checked against the library's
 * serialisation of the same result, including how it handles invalid UTF-8.
 */
#include "runtime/core/SLXPluginResult.h"

#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

namespace {

// Parses the result's text back into JSON, so checks compare values and do not depend on spacing
// or on how characters are escaped.
Json parsed(const std::shared_ptr<SLXPluginResult>& result) {
  return Json::parse(result->toJSONString());
}

TEST(SLXPluginResultTest, SerialisesStatusMessageAndKeepCallback) {
  struct Case {
    const char* name;
    std::shared_ptr<SLXPluginResult> result;
    Json message;
  };
  // There is one case per factory. The int case uses the Error status so that status is not always
  // the OK value, and the string case carries a non-ASCII character.
  const Case cases[] = {
      {"dictionary",
       SLXPluginResult::resultWithStatus_messageAsDictionary(omvi::core::CommandStatus::OK,
                                                             Json{{"b", 1}, {"a", "x"}}),
       Json{{"b", 1}, {"a", "x"}}},
      {"array",
       SLXPluginResult::resultWithStatus_messageAsArray(omvi::core::CommandStatus::OK,
                                                        Json{1, "two"}),
       Json{1, "two"}},
      {"int", SLXPluginResult::resultWithStatus_messageAsInt(omvi::core::CommandStatus::Error, -4),
       Json(-4)},
      {"string",
       SLXPluginResult::resultWithStatus_messageAsString(omvi::core::CommandStatus::OK, "héllo"),
       Json("héllo")},
      {"error object",
       SLXPluginResult::resultWithStatus_messageToErrorObject_withMessage(
           omvi::core::CommandStatus::Error, 9, "bad clip"),
       Json{{"code", 9}, {"message", "bad clip"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json json = parsed(c.result);
    // Status is written as the integer value of the enum.
    EXPECT_EQ(json["status"], static_cast<int>(c.result->status()));
    EXPECT_EQ(json["message"], c.message);
    EXPECT_EQ(json["keepCallback"], false);
  }
}

TEST(SLXPluginResultTest, KeepsKeyOrderOfDictionaryMessages) {
  auto result = SLXPluginResult::resultWithStatus_messageAsDictionary(
      omvi::core::CommandStatus::OK, Json{{"zeta", 1}, {"alpha", 2}, {"mid", 3}});
  // This is compared as raw text because parsing would hide order. Fields come out as status,
  // message, keepCallback, and dictionary keys keep their insertion order rather than being
  // sorted.
  EXPECT_EQ(result->toJSONString(),
            R"({"status":1,"message":{"zeta":1,"alpha":2,"mid":3},"keepCallback":false})");
}

TEST(SLXPluginResultTest, LeavesOutAMissingMessage) {
  auto result = SLXPluginResult::resultWithStatus(omvi::core::CommandStatus::OK);
  Json json = parsed(result);
  // A result without a message leaves the key out instead of writing null.
  EXPECT_FALSE(json.contains("message"));
  EXPECT_EQ(json["status"], 1);
}

TEST(SLXPluginResultTest, KeepCallbackIsSerialisedWhenSet) {
  auto result =
      SLXPluginResult::resultWithStatus_messageAsString(omvi::core::CommandStatus::OK, "tick");
  result->setKeepCallback(true);
  EXPECT_EQ(parsed(result)["keepCallback"], true);
}

TEST(SLXPluginResultTest, ErrorObjectFromCodeAloneTakesTheRuntimeText) {
  auto result =
      SLXPluginResult::resultWithStatus_messageToErrorObject(omvi::core::CommandStatus::Error, -2);
  Json json = parsed(result);
  EXPECT_EQ(json["message"]["code"], -2);
  // Given only a code, the runtime supplies the message text for that code.
  EXPECT_EQ(json["message"]["message"], "User cancelled");
}

TEST(SLXPluginResultTest, WrongKindsOfMessagesBecomeEmptyContainers) {
  // A string given to the dictionary factory, or an object given to the array factory, is replaced
  // by an empty container of the requested kind.
  EXPECT_EQ(parsed(SLXPluginResult::resultWithStatus_messageAsDictionary(
                omvi::core::CommandStatus::OK, Json("text")))["message"],
            Json::object());
  EXPECT_EQ(parsed(SLXPluginResult::resultWithStatus_messageAsArray(omvi::core::CommandStatus::OK,
                                                                    Json{{"a", 1}}))["message"],
            Json::array());
}

TEST(SLXPluginResultTest, BrokenUtf8InTextDoesNotThrow) {
  auto result = SLXPluginResult::resultWithStatus_messageAsString(omvi::core::CommandStatus::OK,
                                                                  std::string("a\xff"));
  Json json = parsed(result);
  // The invalid byte is replaced by the replacement sequence, and the valid 'a' before it is kept.
  EXPECT_EQ(json["message"], "a\xEF\xBF\xBD");
}

// A file read's answer written as text: the same message the library writes, for every kind of
// byte an escape may meet (at the edges of the eight-byte steps too), with a prefix or without.
TEST(SLXPluginResultTest, OkStringTextIsTheLibrarysSerialisation) {
  std::string controls;
  // All 32 control bytes, each of which JSON requires to be escaped.
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  // These put bytes that need escaping at offsets 0, 8 and 16 and just after an eight-byte run,
  // mix in multi-byte UTF-8, and end with a long run of NULs.
  const std::string texts[] = {"",
                               "plain text",
                               controls,
                               "quote \" back\\slash \x7f del",
                               "\"1234567\\1234567\n",
                               "12345678\t",
                               "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \x01",
                               std::string(40, '\0') + "tail"};
  // The third prefix itself needs escaping, so the prefix must go through the same escaping as the
  // text.
  for (const std::string prefix : {"", "data:text/plain;base64,", "\"\n"}) {
    for (const std::string& text : texts) {
      const Json json = Json::parse(SLXPluginResult::okStringJSONText(prefix, text));
      // On failure, the streamed dump shows the expected serialisation of the combined string.
      EXPECT_EQ(json, (Json{{"status", 1}, {"message", prefix + text}, {"keepCallback", false}}))
          << Json(prefix + text).dump();
    }
  }
  // Bytes that are not UTF-8 take the library's replacement, as toJSONString() does.
  EXPECT_EQ(Json::parse(SLXPluginResult::okStringJSONText({}, "a\xff"))["message"],
            "a\xEF\xBF\xBD");
}

// 1 MiB of NULs becomes a 6 MiB message: the text is made in room sized for it once, not grown
// by steps (which held twice the answer at the peak), and keeps the room its line needs.
TEST(SLXPluginResultTest, OkStringTextIsMadeInRoomOfItsSize) {
  for (const char byte : {'\0', '"', 'a'}) {
    const std::string text(std::size_t{1} << 20, byte);
    const std::string out = SLXPluginResult::okStringJSONText({}, text);
    // Worked sizes: 1 MiB of NULs grows sixfold, quotes double to 2 MiB, and 'a' stays 1 MiB. In
    // each case the spare room must lie between 128 and 1024 bytes.
    EXPECT_GE(out.capacity() - out.size(), 128u) << int(byte);
    EXPECT_LE(out.capacity() - out.size(), 1024u) << int(byte);
  }
}

}  // namespace
