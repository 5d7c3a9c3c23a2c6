/*
 * Drives the File plug-in's content operations through FileFixture: reading as text, base64 or
 * data URL, writing text or binary, and truncating. Each test calls an action with a positional
 * argument array. It then checks the answer's status (1 for success, 2 for error), the message or
 * the error code and text, and the bytes left on disk. SetUp writes letters.txt holding "abcdef"
 * into the private documents root before every test, and the write tests rewrite it for each case
 * because the cases share it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/foundation/Base64.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/kit/Base64.h"
#include "tests/plugins/file/FileFixture.h"

namespace {

namespace fs = std::filesystem;

class PGFileContentsTest : public omvi::testing::FileFixture {
 protected:
  void SetUp() override {
    FileFixture::SetUp();
    // doc_ is filled by FileFixture::SetUp, so that call must come first.
    letters_ = doc_ + "/letters.txt";
    write(letters_, "abcdef");
  }

  std::string letters_;
};

TEST_F(PGFileContentsTest, ReadAsTextReadsWholeFilesAndInclusiveRanges) {
  struct Case {
    Json start;
    Json end;
    std::string text;
  };
  // Ranges include their end byte, so {2, 4} reads indices 2 to 4, "cde". An end past the file is
  // clamped ({4, 100} gives "ef"), and fractional bounds are cut to integers (2.9..3.2 reads 2..3,
  // "cd"). A start given without an end, or one that is not a number, reads the whole file, and
  // the int64 maximum as end still reads just the six bytes.
  const Case cases[] = {
      {Json(), Json(), "abcdef"},
      {2, 4, "cde"},
      {0, 0, "a"},
      {4, 100, "ef"},
      {2.9, 3.2, "cd"},
      // Only the start is given: the whole file.
      {2, Json(), "abcdef"},
      {"2", 4, "abcdef"},
      // Past the end nothing is read.
      {6, 9, ""},
      {0, std::numeric_limits<std::int64_t>::max(), "abcdef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start.dump() + ".." + c.end.dump());
    // Argument 1 is null here; the range is arguments 2 and 3.
    auto answer = call("readAsText", Json::array({letters_, Json(), c.start, c.end}));
    ASSERT_EQ(answer.status(), 1) << answer.text;
    EXPECT_EQ(answer.message(), c.text);
  }
}

// An empty file reads as an empty string. Bytes that are not valid UTF-8 answer code 5, a missing
// path or a directory answers code 1, and a negative start or a start after the end answers code
// 8.
TEST_F(PGFileContentsTest, ReadAsTextRefusesBadRangesMissingFilesAndBrokenText) {
  write(doc_ + "/empty.txt", "");
  auto empty = call("readAsText", Json::array({doc_ + "/empty.txt"}));
  ASSERT_EQ(empty.status(), 1);
  EXPECT_EQ(empty.message(), "");

  write(doc_ + "/latin1.txt", "caf\xE9");
  expectError(call("readAsText", Json::array({doc_ + "/latin1.txt"})), 5, "Coding error");
  // A range that cuts a character in two is no text either.
  write(doc_ + "/utf8.txt", "\xC3\xA9t\xC3\xA9");
  // The first character takes two bytes, so 0..0 keeps only half of it.
  expectError(call("readAsText", Json::array({doc_ + "/utf8.txt", Json(), 0, 0})), 5,
              "Coding error");
  auto whole = call("readAsText", Json::array({doc_ + "/utf8.txt"}));
  EXPECT_EQ(whole.message(), "\xC3\xA9t\xC3\xA9");

  expectError(call("readAsText", Json::array({doc_ + "/missing.txt"})), 1, "File not found");
  expectError(call("readAsText", Json::array({doc_})), 1, "File not found");
  expectError(call("readAsText", Json::array({letters_, Json(), -1, 3})), 8, "Grammatical errors");
  expectError(call("readAsText", Json::array({letters_, Json(), 4, 2})), 8, "Grammatical errors");
}

// For these actions the range follows the path directly, and 1..3 is inclusive as in readAsText.
// The data URL's type comes from the extension whatever its case, and 0..7 covers all eight
// signature bytes.
TEST_F(PGFileContentsTest, ReadAsBase64AndDataURLEncodeTheRangeWithTheMimeType) {
  auto base64 = call("readAsBase64", Json::array({letters_}));
  ASSERT_EQ(base64.status(), 1);
  EXPECT_EQ(base64.message(), ns::Base64::encode(std::string_view("abcdef")));
  auto ranged = call("readAsBase64", Json::array({letters_, 1, 3}));
  EXPECT_EQ(ranged.message(), ns::Base64::encode(std::string_view("bcd")));

  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(20, '\0');
  write(doc_ + "/Pic.PNG", png);
  auto url = call("readAsDataURL", Json::array({doc_ + "/Pic.PNG"}));
  ASSERT_EQ(url.status(), 1);
  EXPECT_EQ(url.message(), "data:image/png;base64," + ns::Base64::encode(png));
  auto head = call("readAsDataURL", Json::array({doc_ + "/Pic.PNG", 0, 7}));
  EXPECT_EQ(head.message(), "data:image/png;base64," + ns::Base64::encode(png.substr(0, 8)));

  write(doc_ + "/blob.xyz", "data");
  write(doc_ + "/empty.txt", "");
  // Unlike readAsText, these two answer code 1 for an empty file and for a range that starts past
  // the end. An unknown extension gives code 5, while a null or empty path or a reversed range
  // gives code 8.
  for (const char* action : {"readAsBase64", "readAsDataURL"}) {
    SCOPED_TRACE(action);
    expectError(call(action, Json::array({doc_ + "/blob.xyz"})), 5, "Coding error");
    expectError(call(action, Json::array({doc_ + "/empty.txt"})), 1, "File not found");
    expectError(call(action, Json::array({doc_ + "/missing.txt"})), 1, "File not found");
    expectError(call(action, Json::array({letters_, 7, 9})), 1, "File not found");
    expectError(call(action, Json::array({Json()})), 8, "Grammatical errors");
    expectError(call(action, Json::array({""})), 8, "Grammatical errors");
    expectError(call(action, Json::array({letters_, 3, 1})), 8, "Grammatical errors");
  }
}

// A write far out makes a sparse file as large as the page likes; reading it whole would hold it
// all in memory, so a read takes at most kMostReadBytes and says so past that, while a range of
// the same file reads.
TEST_F(PGFileContentsTest, ReadsPastTheLimitAreRefusedAndRangesStillRead) {
  // Writing at offset kMostReadBytes leaves a hole before it, so the file is one byte over the
  // limit without that many bytes being written.
  const std::string path = doc_ + "/sparse.txt";
  write(path, "");
  const auto end = static_cast<std::int64_t>(PGFile::kMostReadBytes);
  auto written = call("write", Json::array({path, "z", end}));
  ASSERT_EQ(written.status(), 1) << written.text;
  ASSERT_EQ(fs::file_size(path), PGFile::kMostReadBytes + 1);
  const std::string tooLarge =
      "The bytes to read are more than one read may take (128 MiB): read the file in ranges";
  // Whole reads answer code 10, and so does the inclusive range 0..end, since it also spans limit
  // + 1 bytes.
  expectError(call("readAsText", Json::array({path})), 10, tooLarge);
  expectError(call("readAsBase64", Json::array({path})), 10, tooLarge);
  expectError(call("readAsDataURL", Json::array({path, 0, end})), 10, tooLarge);
  // The last two bytes are the final hole byte, a NUL, and the written "z".
  auto last = call("readAsText", Json::array({path, Json(), end - 1, end}));
  ASSERT_EQ(last.status(), 1) << last.text;
  EXPECT_EQ(last.message(), std::string(1, '\0') + "z");
}

// A whole file is read away from the main thread: the call returns before its answer, which the
// main loop brings.
TEST_F(PGFileContentsTest, WholeFileReadsAreAnsweredAfterTheCallReturns) {
  // The expected messages are the same encodings of "abcdef" that the earlier tests compute.
  const std::pair<const char*, std::string> reads[] = {
      {"readAsText", "abcdef"},
      {"readAsBase64", "YWJjZGVm"},
      {"readAsDataURL", "data:text/plain;base64,YWJjZGVm"},
  };
  for (const auto& [action, expected] : reads) {
    SCOPED_TRACE(action);
    const std::string cb = nextCallback();
    // exec only starts the call; the answers stay empty until waitForAnswer runs the main loop
    // that delivers them.
    harness_->exec("File", action, Json::array({cb, Json::array({letters_})}));
    EXPECT_TRUE(harness_->answers(cb).empty()) << "answered during the call";
    auto answer = harness_->waitForAnswer(cb);
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->status(), 1) << answer->text;
    EXPECT_EQ(answer->message(), expected);
  }
}

TEST_F(PGFileContentsTest, WriteReplacesEverythingFromThePositionOn) {
  struct Case {
    std::string before;
    std::string text;
    Json position;
    std::string after;
  };
  // Everything after the written text is cut, so "XY" at 3 over "abcdef" leaves "abcXY". A null
  // position means 0, and empty text at 2 keeps "ab". A position past the end fills the gap with
  // NULs. The message is the byte count, 5 for the two multi-byte characters.
  const Case cases[] = {
      {"abcdef", "XY", 0, "XY"},
      {"abcdef", "XY", 3, "abcXY"},
      {"abcdef", "XY", Json(), "XY"},
      {"abcdef", "", 2, "ab"},
      {"abc", "Z", 5, std::string("abc\0\0Z", 6)},
      {"abc", "\xC3\xA9\xE2\x82\xAC", 1, "a\xC3\xA9\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " at " + c.position.dump());
    write(letters_, c.before);
    auto answer = call("write", Json::array({letters_, c.text, c.position}));
    ASSERT_EQ(answer.status(), 1) << answer.text;
    EXPECT_EQ(answer.message(), c.text.size());
    EXPECT_EQ(read(letters_), c.after);
  }
}

TEST_F(PGFileContentsTest, WriteAsBinaryWritesDecodedBytes) {
  // The explicit length 11 keeps the leading NUL byte in the string.
  const std::string bytes("\x00\x01\xFF\xFE binary", 11);
  auto answer = call("writeAsBinary", Json::array({letters_, ns::Base64::encode(bytes), 2}));
  ASSERT_EQ(answer.status(), 1) << answer.text;
  EXPECT_EQ(answer.message(), 11);
  EXPECT_EQ(read(letters_), "ab" + bytes);
  // The refused writes must leave the earlier content untouched, as the final read checks.
  expectError(call("writeAsBinary", Json::array({letters_, "not base64!"})), 11,
              "Type does not match");
  expectError(call("writeAsBinary", Json::array({letters_, 12})), 11, "Type does not match");
  EXPECT_EQ(read(letters_), "ab" + bytes);
}

TEST_F(PGFileContentsTest, WritesAreRefusedWithoutAFileOrOutsideTheWritableRoots) {
  write(www_ + "/page.html", "<html>");
  // write only edits existing files: a missing one answers 9 and is not created, and a path ending
  // in a slash answers 9 too. The web root and directories answer 6, non-string data 11, and a
  // negative position 8.
  expectError(call("write", Json::array({doc_ + "/missing.txt", "x"})), 9, "Invalid edit");
  EXPECT_FALSE(fs::exists(doc_ + "/missing.txt"));
  expectError(call("write", Json::array({www_ + "/page.html", "x"})), 6, "No modification allowed");
  expectError(call("write", Json::array({doc_, "x"})), 6, "No modification allowed");
  expectError(call("write", Json::array({letters_, 42})), 11, "Type does not match");
  expectError(call("write", Json::array({letters_, "x", -1})), 8, "Grammatical errors");
  expectError(call("write", Json::array({doc_ + "/sub/", "x"})), 9, "Invalid edit");
  EXPECT_EQ(read(www_ + "/page.html"), "<html>");
  EXPECT_EQ(read(letters_), "abcdef");
}

TEST_F(PGFileContentsTest, TruncateKeepsTheRangeAsTheWholeFile) {
  struct Case {
    std::string before;
    Json length;
    Json position;
    std::string after;
  };
  // The kept range is [position, position + length), so {3, 2} keeps "cde". Where the range runs
  // past the file, the rest is zero bytes. {4, 4} keeps "ef" then two NULs, {2, 10} starts after
  // the end and yields only NULs, and {8, 0} pads "abcdef" to eight bytes. The message is the new
  // size.
  const Case cases[] = {
      {"abcdef", 3, 2, "cde"},
      {"abcdef", 3, 0, "abc"},
      {"abcdef", 0, 0, ""},
      {"abcdef", 6, 0, "abcdef"},
      // A shorter file is filled with zero bytes, never with what stood there.
      {"abcdef", 4, 4, std::string("ef\0\0", 4)},
      {"abcdef", 2, 10, std::string("\0\0", 2)},
      {"abcdef", 8, 0, std::string("abcdef\0\0", 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length.dump() + " at " + c.position.dump());
    write(letters_, c.before);
    auto answer = call("truncate", Json::array({letters_, c.length, c.position}));
    ASSERT_EQ(answer.status(), 1) << answer.text;
    EXPECT_EQ(answer.message(), c.after.size());
    EXPECT_EQ(read(letters_), c.after);
  }
}

TEST_F(PGFileContentsTest, TruncateRefusesWhatItCannotDo) {
  write(www_ + "/page.html", "<html>");
  // These refusals use the same codes as write, and both files must stay as they were.
  expectError(call("truncate", Json::array({doc_ + "/missing.txt", 1, 0})), 9, "Invalid edit");
  EXPECT_FALSE(fs::exists(doc_ + "/missing.txt"));
  expectError(call("truncate", Json::array({www_ + "/page.html", 1, 0})), 6,
              "No modification allowed");
  expectError(call("truncate", Json::array({letters_, -1, 0})), 8, "Grammatical errors");
  expectError(call("truncate", Json::array({letters_, 1, -2})), 8, "Grammatical errors");
  EXPECT_EQ(read(www_ + "/page.html"), "<html>");
  EXPECT_EQ(read(letters_), "abcdef");
}

TEST_F(PGFileContentsTest, TruncateMovesLargeRangesPieceByPiece) {
  std::string big;
  // The 23-letter cycle does not divide the piece sizes, so a piece copied from the wrong offset
  // changes the content. The odd position and length also avoid aligned boundaries.
  for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i) big.push_back(static_cast<char>('a' + i % 23));
  write(letters_, big);
  const std::int64_t position = 1000003;
  const std::int64_t length = 2 * 1024 * 1024 + 5;
  auto answer = call("truncate", Json::array({letters_, length, position}));
  ASSERT_EQ(answer.status(), 1) << answer.text;
  EXPECT_EQ(answer.message(), length);
  EXPECT_EQ(read(letters_), big.substr(position, length));
}

}  // namespace

namespace {

// A read's answer is decoded and escaped where the file was read, never on the main thread (a
// page's 128 MiB of NULs once made a 768 MB line there), and it says exactly what the value
// would: quotes, escapes, control characters and text beyond ASCII.
TEST_F(PGFileContentsTest, ReadAnswersAreWrittenAwayFromTheMainThreadAsTheValueWouldBe) {
  // The text mixes a quote, a backslash, a NUL, a tab, a newline, a bell, a DEL and multi-byte
  // UTF-8, then doubles until it reaches at least 1 << 20 bytes.
  std::string text = "quote \" back \\ nul ";
  text.push_back('\0');
  text += " tab \t line \n bell \x07 del \x7f \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ";
  while (text.size() < (1u << 20)) text += text;
  write(doc_ + "/mixed.txt", text);
  auto read = call("readAsText", Json::array({doc_ + "/mixed.txt"}));
  ASSERT_EQ(read.status(), 1);
  EXPECT_TRUE(read.writtenAway);
  EXPECT_EQ(read.message(), text);
  // The raw answer text must match, byte for byte, the JSON that SLXPluginResult builds for the
  // same string, so the escaping done away from the main thread agrees with it.
  EXPECT_EQ(read.text,
            SLXPluginResult::resultWithStatus_messageAsString(omvi::core::CommandStatus::OK, text)
                ->toJSONString());

  auto base64 = call("readAsDataURL", Json::array({doc_ + "/mixed.txt"}));
  ASSERT_EQ(base64.status(), 1);
  EXPECT_TRUE(base64.writtenAway);
  const std::string url = base64.message().get<std::string>();
  EXPECT_EQ(url.rfind("data:text/plain;base64,", 0), 0u);
  // 23 is the length of "data:text/plain;base64,", so only the base64 part is decoded.
  auto decoded = omvi::kit::Base64::qn_dataFromBase64String(url.substr(23));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(ns::stringFromData(*decoded), text);
}

}  // namespace
