/*
 * Checks that ICU, FFmpeg, LAME, PocketSphinx and libcurl, called through their ordinary headers,
 * get loaded only when first used and still give the libraries' own answers. The helper mapped
 * searches the process's memory map for a library's file name. Most tests note whether a library
 * was present before their first call and assert afterwards that it is. Each test then drives real
 * work through the library, such as case mapping and collation, frame allocation, MP3 encoding,
 * argument parsing and local file transfers, and compares the result with a known answer. The last
 * test calls medialibs::openLibraries directly, so a missing library or symbol shows up as false
 * instead of a crash.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}
#include <curl/curl.h>
#include <lame/lame.h>
#include <pocketsphinx.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "platform/medialibs/LibraryLoader.h"
#include "tests/support/TestSandbox.h"

namespace {

// Scans /proc/self/maps for a path containing "/" followed by the name. The leading slash makes
// the match start at a file name, and the substring search still matches versioned files whose
// names continue past ".so".
bool mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/" + library) != std::string::npos) return true;
  }
  // A maps file that cannot be read also ends here, so it counts as not mapped.
  return false;
}

// ICU's functions carry its version in their names: the trampolines must find those, in both of
// its libraries, and hand the status back as ICU sets it.
TEST(MediaLibsTest, IcuIsMappedOnlyFromTheFirstCallAndWorks) {
  // FFmpeg brings ICU along (through libxml2): only a program that has not opened it yet shows.
  const bool before =
      !mapped("libavformat.so") && (mapped("libicuuc.so") || mapped("libicui18n.so"));
  // The sharp s upper-cases to two letters, so the 6-unit source becomes 7 units; the 16-unit
  // zero-filled buffer leaves room for that.
  const std::u16string source = u"Stra\u00DFe";
  std::u16string upper(16, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  // The returned length, 7 here, is how many units were written; the buffer is trimmed to it
  // below.
  const int32_t length =
      u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), source.data(),
                   static_cast<int32_t>(source.size()), "", &status);
  ASSERT_TRUE(U_SUCCESS(status)) << status;
  // Drops the unused zero fill, so the comparison sees exactly "STRASSE".
  upper.resize(length);
  EXPECT_EQ(upper, u"STRASSE");
  EXPECT_TRUE(mapped("libicuuc.so"));
  // Asserted only after the call has run, so the library is still exercised even when something
  // loaded it early.
  EXPECT_FALSE(before) << "ICU was mapped before its first call";

  status = U_ZERO_ERROR;
  UCollator* collator = ucol_open("", &status);
  ASSERT_TRUE(U_SUCCESS(status)) << status;
  // With numeric collation on, digit runs compare by value, 2 against 10. Without it, "b10" would
  // sort first because '1' comes before '2'.
  ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  EXPECT_EQ(ucol_strcollUTF8(collator, "b2", 2, "b10", 3, &status), UCOL_LESS);
  ucol_close(collator);
  EXPECT_TRUE(mapped("libicui18n.so"));

  // A status that already failed is left as it is, as ICU's own calls do.
  status = U_ILLEGAL_ARGUMENT_ERROR;
  // The status passed in already holds a failure, so the test expects null and the status left
  // exactly as it was.
  EXPECT_EQ(ucol_open("", &status), nullptr);
  EXPECT_EQ(status, U_ILLEGAL_ARGUMENT_ERROR);
}

TEST(MediaLibsTest, FFmpegIsMappedOnlyFromTheFirstCallAndWorks) {
  // Both libraries are checked, because either one being present means FFmpeg was loaded early.
  const bool before = mapped("libavcodec.so") || mapped("libavutil.so");
  AVFrame* frame = av_frame_alloc();
  ASSERT_NE(frame, nullptr);
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = 64;
  frame->height = 48;
  // An alignment of 0 lets FFmpeg choose, so the luma line may be padded past the 64-pixel width
  // but may not be shorter.
  EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
  EXPECT_NE(frame->data[0], nullptr);
  EXPECT_GE(frame->linesize[0], 64);
  av_frame_free(&frame);
  // av_frame_free also sets the caller's pointer to null, and the test relies on that.
  EXPECT_EQ(frame, nullptr);
  EXPECT_TRUE(mapped("libavutil.so"));
  // Nothing else in this program calls FFmpeg.
  EXPECT_FALSE(before) << "FFmpeg was mapped before its first call";
}

TEST(MediaLibsTest, LameEncodesThroughItsTrampolines) {
  lame_global_flags* gf = lame_init();
  ASSERT_NE(gf, nullptr);
  // Checked right after the first LAME call; no "before" value is taken here.
  EXPECT_TRUE(mapped("libmp3lame.so"));
  lame_set_in_samplerate(gf, 44100);
  lame_set_num_channels(gf, 1);
  // A negative result means the settings were rejected, and encoding would then be meaningless.
  ASSERT_GE(lame_init_params(gf), 0);
  std::vector<short> pcm(44100);
  // A sawtooth in the range -1000 to 999. The subtraction is unsigned and wraps, and the cast to
  // short brings the value back: i = 0 gives -1000, and i = 30 gives 1110 - 1000 = 110.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>((i * 37) % 2000 - 1000);
  std::vector<unsigned char> mp3(80000);
  // With one channel, the same buffer is handed in for both sides.
  const int encoded = lame_encode_buffer(gf, pcm.data(), pcm.data(), static_cast<int>(pcm.size()),
                                         mp3.data(), static_cast<int>(mp3.size()));
  ASSERT_GE(encoded, 0);
  // The flush writes just after the bytes already encoded, into whatever space is left in the same
  // buffer.
  const int flushed =
      lame_encode_flush(gf, mp3.data() + encoded, static_cast<int>(mp3.size()) - encoded);
  ASSERT_GE(flushed, 0);
  EXPECT_GT(encoded + flushed, 1000);  // a second of sound
  // MPEG audio frame sync at the start.
  EXPECT_EQ(mp3[0], 0xFF);
  EXPECT_EQ(mp3[1] & 0xE0, 0xE0);
  lame_close(gf);
}

// The variadic cmd_ln_init passes every string on, in order, up to the last one the trampoline
// can hold, and refuses more instead of cutting the list.
TEST(MediaLibsTest, CmdLnInitPassesEveryArgumentOn) {
  // The all-null entry ends the definition table. "-c" is an integer with a default of "0", so its
  // "3" must be converted.
  static const arg_t defs[] = {{"-a", ARG_STRING, nullptr, ""},
                               {"-b", ARG_STRING, nullptr, ""},
                               {"-c", ARG_INT32, "0", ""},
                               {nullptr, 0, nullptr, nullptr}};
  // The trailing nullptr ends the variadic list. TRUE makes the parse strict.
  cmd_ln_t* config = cmd_ln_init(nullptr, defs, TRUE, "-a", "one", "-b", "two", "-c", "3", nullptr);
  ASSERT_NE(config, nullptr);
  EXPECT_STREQ(cmd_ln_str_r(config, "-a"), "one");
  EXPECT_STREQ(cmd_ln_str_r(config, "-b"), "two");
  EXPECT_EQ(cmd_ln_int_r(config, "-c"), 3);
  cmd_ln_free_r(config);

  // Strict: an unknown name is refused, so the strings did reach the parser.
  EXPECT_EQ(cmd_ln_init(nullptr, defs, TRUE, "-a", "one", "-zz", "x", nullptr), nullptr);

  // 30 strings (the last pair wins) fit; 32 do not.
  config = cmd_ln_init(nullptr, defs, FALSE, "-a", "1", "-a", "2", "-a", "3", "-a", "4", "-a", "5",
                       "-a", "6", "-a", "7", "-a", "8", "-a", "9", "-a", "10", "-a", "11", "-a",
                       "12", "-a", "13", "-a", "14", "-b", "last", nullptr);
  // Fourteen "-a" pairs plus "-b last" give 30 strings. Reading "-b" back as "last" shows the
  // final pair was not cut off.
  ASSERT_NE(config, nullptr);
  EXPECT_STREQ(cmd_ln_str_r(config, "-b"), "last");
  cmd_ln_free_r(config);
  // A fifteenth "-a" pair makes 32 strings. The whole call is expected to return null, not a
  // config that silently lost "-b".
  EXPECT_EQ(cmd_ln_init(nullptr, defs, FALSE, "-a", "1", "-a", "2", "-a", "3", "-a", "4", "-a", "5",
                        "-a", "6", "-a", "7", "-a", "8", "-a", "9", "-a", "10", "-a", "11", "-a",
                        "12", "-a", "13", "-a", "14", "-a", "15", "-b", "last", nullptr),
            nullptr);
}

// libcurl's write callback: appends the size * count bytes to the std::string given as WRITEDATA
// and reports them all consumed. Returning a smaller count would make libcurl abort the transfer.
std::size_t collect(char* bytes, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(bytes, size * count);
  return size * count;
}

// curl_easy_setopt is variadic: each kind of argument (long, pointer, function pointer, off_t)
// must reach libcurl as itself, or the transfer of a local file comes out wrong.
TEST(MediaLibsTest, CurlOptionsOfEveryKindPassThroughItsTrampolines) {
  const bool before = mapped("libcurl.so");
  const auto path = omvi::testing::sandbox() / "digits.txt";
  // The temporary stream is flushed and closed at the end of this statement, so the 10-byte file
  // is complete before any transfer reads it.
  std::ofstream(path) << "0123456789";
  const std::string url = "file://" + path.string();

  CURLM* multi = curl_multi_init();
  ASSERT_NE(multi, nullptr);
  EXPECT_TRUE(mapped("libcurl.so"));
  EXPECT_FALSE(before) << "libcurl was mapped before its first call";
  // The literal is a long on purpose, because that is the type this variadic option reads.
  EXPECT_EQ(curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 4L), CURLM_OK);

  // Each field reaches curl_easy_setopt as a different argument type: a string pointer, curl_off_t
  // and long. The expected body is what the transfer should write.
  struct Case {
    const char* range;  // pointer
    curl_off_t resumeFrom;
    long noBody;
    const char* body;
  };
  // Rows are the whole file; inclusive bytes 2 to 5, giving "2345"; resume at 7, giving "789";
  // resume at 2^40; and headers only. Cut to 32 bits, 2^40 would become 0 and the whole file would
  // come back, so only a full 64-bit value makes that row fail.
  const Case cases[] = {{nullptr, 0, 0, "0123456789"},
                        {"2-5", 0, 0, "2345"},
                        {nullptr, 7, 0, "789"},
                        {nullptr, curl_off_t{1} << 40, 0, ""},
                        {nullptr, 0, 1, ""}};
  for (const Case& c : cases) {
    // Labels each row in failure output, for example "2-5 0 0".
    SCOPED_TRACE(std::string(c.range ? c.range : "-") + " " + std::to_string(c.resumeFrom) + " " +
                 std::to_string(c.noBody));
    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    std::string body;
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_NOBODY, c.noBody), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, c.resumeFrom), CURLE_OK);
    // The range is set only for the one row that has it, so the other rows read from the resume
    // offset.
    if (c.range) {
      EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_RANGE, c.range), CURLE_OK);
    }
    ASSERT_EQ(curl_multi_add_handle(multi, easy), CURLM_OK);
    // Starting at 1 makes the loop run at least once. curl_multi_poll waits up to 100 ms between
    // rounds until the one transfer finishes.
    int running = 1;
    while (running > 0) {
      ASSERT_EQ(curl_multi_perform(multi, &running), CURLM_OK);
      if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    int left = 0;
    // With a single easy handle added, the first message is that handle's completion, and
    // data.result holds its outcome.
    CURLMsg* message = curl_multi_info_read(multi, &left);
    ASSERT_NE(message, nullptr);
    const CURLcode result = message->data.result;
    // Only the 2^40 row gets here, because the file has just 10 bytes.
    if (c.resumeFrom > 10) {
      EXPECT_NE(result, CURLE_OK) << "resuming beyond the file's end must fail";
    } else {
      EXPECT_EQ(result, CURLE_OK) << curl_easy_strerror(result);
      EXPECT_EQ(body, c.body);
      curl_off_t downloaded = -1;
      EXPECT_EQ(curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &downloaded), CURLE_OK);
      // The byte count libcurl reports must match what the callback received, for example 4 for
      // the "2-5" row.
      EXPECT_EQ(downloaded, static_cast<curl_off_t>(body.size()));
    }
    char* effective = nullptr;
    EXPECT_EQ(curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective), CURLE_OK);
    // Checked for every row, including the failed one.
    EXPECT_STREQ(effective, url.c_str());
    // The handle is taken out of the multi handle before it is cleaned up, the order libcurl
    // requires.
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
  }
  // Also calls the list helpers, which take no options at all.
  curl_slist* list = curl_slist_append(nullptr, "A: b");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->data, "A: b");
  curl_slist_free_all(list);
  EXPECT_EQ(curl_multi_cleanup(multi), CURLM_OK);
}

// openLibraries takes a display name, candidate file names, symbol names and one slot per symbol,
// and answers whether everything was found.
TEST(MediaLibsTest, AMissingLibraryOrFunctionIsAFailureNotACrash) {
  const char* const names[] = {"lame_init"};
  std::array<void*, 1> slots{};
  const std::string missing[] = {"libomvi-no-such-library.so.7"};
  EXPECT_FALSE(medialibs::openLibraries("Nothing", missing, names, slots));
  const std::string lame[] = {"libmp3lame.so.0"};
  // A real library with a symbol it exports succeeds and fills the slot.
  EXPECT_TRUE(medialibs::openLibraries("LAME", lame, names, slots));
  EXPECT_NE(slots[0], nullptr);
  const char* const absent[] = {"lame_init", "omvi_no_such_function"};
  std::array<void*, 2> two{};
  // "lame_init" resolves but the second name does not, so the call fails as a whole.
  EXPECT_FALSE(medialibs::openLibraries("LAME", lame, absent, two));
}

}  // namespace
