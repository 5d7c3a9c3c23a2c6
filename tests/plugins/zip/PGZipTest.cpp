/*
 * Tests the plugin registered as "Zip" through a PluginHarness, covering its compress, decompress,
 * compressImage and compressVideo actions. The PGZipTest fixture gives each test a fresh harness
 * and registers the plugin classes, and its helpers send every call under the callback id "cb".
 * expectError checks the error answers. PGZipImageTest and PGZipVideoTest add source media in
 * SetUp. Paths such as "_doc/..." are handed to the plugin as they are, while sys() gives the test
 * its own view of the same files, so results can be read back and compared with snapshot, readFile
 * and decodeFile.
 */
#include "plugins/zip/PGZip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>

#include "plugins/zip/Registration.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXCore.h"
#include "testing/ExportClip.h"
#include "testing/MediaClip.h"
#include "testing/PluginHarness.h"
#include "testing/StreamedImage.h"
#include "tests/plugins/zip/ZipTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/WorkFileKills.h"

namespace fs = std::filesystem;
using namespace zip_test;
using namespace graphics_test;
using omvi::testing::CallbackAnswer;
using omvi::testing::PluginHarness;

namespace {

class PGZipTest : public ::testing::Test {
 protected:
  // The harness is made before the plugin classes are registered, and a new harness is made for
  // every test, so answers recorded under "cb" never carry over from one test to the next.
  void SetUp() override {
    harness_ = std::make_unique<PluginHarness>();
    plugins::zip::registerClasses();
  }

  // zip and unzip pass their arguments unchanged, so the callers put "cb" last themselves. image
  // and video wrap a single options value and append "cb" for them.
  std::optional<CallbackAnswer> zip(const Json& args) { return call("compress", args); }
  std::optional<CallbackAnswer> unzip(const Json& args) { return call("decompress", args); }
  std::optional<CallbackAnswer> image(const Json& options) {
    return call("compressImage", Json::array({options, "cb"}));
  }
  std::optional<CallbackAnswer> video(const Json& options) {
    return call("compressVideo", Json::array({options, "cb"}));
  }
  // Every call goes under the one callback id "cb", so answers pile up under it across calls. The
  // test at the end of the link cases relies on this when it waits for one more answer than it
  // already has.
  std::optional<CallbackAnswer> call(const std::string& action, const Json& args) {
    return harness_->call("Zip", action, args, "cb");
  }

  // The generic text of `code` unless `message` says otherwise.
  static void expectError(const std::optional<CallbackAnswer>& answer, long code,
                          const char* message = nullptr) {
    // An error answer has status 2 (success is 1), and its message is an object with "code" and
    // "message".
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status(), 2) << answer->text;
    EXPECT_EQ(answer->message()["code"], code) << answer->text;
    if (message) {
      EXPECT_EQ(answer->message()["message"], message);
    } else if (code != 9) {
      EXPECT_EQ(answer->message()["message"], PGPlugin::genericErrorMessage(code));
    }
  }

  std::unique_ptr<PluginHarness> harness_;
};

// The eight entries come from makeTree's layout as counted by checkedEntries. A successful
// compress answer carries no "message" key, while decompress answers with the message 0.
TEST_F(PGZipTest, ZipsAFolderAndUnzipsItBackIdentical) {
  makeTree(sys("_doc/tree"));
  auto zipped = zip({"_doc/tree", "_doc/out/tree.zip", "cb"});
  ASSERT_TRUE(zipped.has_value());
  EXPECT_EQ(zipped->status(), 1);
  EXPECT_FALSE(zipped->result.contains("message"));
  auto names = checkedEntries(sys("_doc/out/tree.zip"));
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->size(), 8u);

  auto unzipped = unzip({"_doc/out/tree.zip", "_doc/back/", "cb"});
  ASSERT_TRUE(unzipped.has_value());
  EXPECT_EQ(unzipped->status(), 1);
  EXPECT_EQ(unzipped->message(), 0);
  EXPECT_EQ(snapshot(sys("_doc/back")), snapshot(sys("_doc/tree")));

  // A single file is the archive's only entry; an archive inside the zipped folder leaves
  // itself out.
  ASSERT_EQ(zip({"_doc/tree/readme.txt", "_documents/one.zip", "cb"})->status(), 1);
  EXPECT_EQ(checkedEntries(sys("_documents/one.zip")), std::vector<std::string>{"readme.txt"});
  // The archive is written inside the folder being zipped. Only leaf.txt is expected, so the new
  // archive must not list itself.
  ASSERT_EQ(zip({"_doc/tree/data/deep", "_doc/tree/data/deep/self.zip", "cb"})->status(), 1);
  EXPECT_EQ(checkedEntries(sys("_doc/tree/data/deep/self.zip")),
            std::vector<std::string>{"leaf.txt"});
}

// Zipping and unzipping are done away from the main thread: each call returns before its answer,
// which the main loop brings.
TEST_F(PGZipTest, ZippingAndUnzippingAreAnsweredAfterTheCallReturns) {
  makeTree(sys("_doc/tree"));
  // The order matters: decompress reads the archive that the compress entry writes.
  const std::pair<const char*, Json> calls[] = {
      {"compress", {"_doc/tree", "_doc/later.zip", "zipped"}},
      {"decompress", {"_doc/later.zip", "_doc/later/", "unzipped"}},
  };
  for (const auto& [action, args] : calls) {
    SCOPED_TRACE(action);
    const std::string cb = args.at(2).get<std::string>();
    // exec only starts the call. The empty list checked right after it shows the answer did not
    // come during the call, and waitForAnswer then runs the harness until it arrives.
    harness_->exec("Zip", action, args);
    EXPECT_TRUE(harness_->answers(cb).empty()) << "answered during the call";
    auto answer = harness_->waitForAnswer(cb);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status(), 1) << answer->text;
  }
  EXPECT_EQ(snapshot(sys("_doc/later")), snapshot(sys("_doc/tree")));
}

TEST_F(PGZipTest, ZippingAnswersEachErrorCode) {
  makeTree(sys("_doc/tree"));
  writeFile(sys("_doc/taken.zip"), "already here");
  writeFile(sys("_doc/plain.txt"), "a file, not a folder");
  struct Case {
    const char* label;
    Json args;
    long code;
    // The code's own text unless given.
    const char* message = nullptr;
  };
  // Codes differ by argument: -4 for a bad source, -1 for a missing or outside zip path, 5 for a
  // read-only root, 1 for an existing zip and 3 for a folder under a plain file. A failed case
  // must never create _doc/x.zip or touch taken.zip.
  const Case cases[] = {
      {"missing source", {"_doc/none", "_doc/x.zip", "cb"}, -4},
      // A source outside is not said to be missing: it may well exist.
      {"source outside the sandbox",
       {"/etc", "_doc/x.zip", "cb"},
       -4,
       "The path is outside the app's sandbox"},
      {"no zip path", {"_doc/tree", nullptr, "cb"}, -1},
      {"zip path outside the sandbox",
       {"_doc/tree", "/tmp/x.zip", "cb"},
       -1,
       "Operation failed: the path is outside the app's sandbox"},
      {"read-only root", {"_doc/tree", "_www/x.zip", "cb"}, 5},
      {"existing zip", {"_doc/tree", "_doc/taken.zip", "cb"}, 1},
      {"folder under a file", {"_doc/tree", "_doc/plain.txt/x.zip", "cb"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    expectError(zip(c.args), c.code, c.message);
  }
  EXPECT_EQ(readFile(sys("_doc/taken.zip")), "already here");
  EXPECT_FALSE(fs::exists(sys("_doc/x.zip")));
}

TEST_F(PGZipTest, UnzipRefusesEntriesOutsideTarget) {
  const fs::path box = sys("_doc/box");
  fs::create_directories(box / "target");
  // One harmless entry sits beside four that reach out: a parent step, an absolute path, a step
  // back after a folder, and a link entry whose target climbs out.
  ASSERT_TRUE(buildArchive(sys("_doc/hostile.zip"), {{"fine.txt", "ok", std::nullopt},
                                                     {"../evil", "x", std::nullopt},
                                                     {"/abs/evil", "x", std::nullopt},
                                                     {"a/../../evil", "x", std::nullopt},
                                                     {"link", "../../evil", S_IFLNK | 0777}}));
  const auto before = snapshot(sys("_doc"));
  // The whole archive is refused with code 4, and the unchanged snapshot shows that even fine.txt
  // is not written, so nothing is left half-extracted.
  expectError(unzip({"_doc/hostile.zip", "_doc/box/target/", "cb"}), 4);
  EXPECT_EQ(snapshot(sys("_doc")), before);
  EXPECT_FALSE(fs::exists("/abs/evil"));

  // A link already in the target is not followed.
  writeFile(sys("_doc/outside/victim.txt"), "precious");
  fs::create_directory_symlink(sys("_doc/outside"), box / "target" / "dir");
  ASSERT_TRUE(buildArchive(sys("_doc/through.zip"), {{"dir/victim.txt", "gotcha", std::nullopt}}));
  // The entry path goes through the existing link "dir", so writing it would overwrite victim.txt
  // outside the target. The call fails with 4 and the file keeps its text.
  expectError(unzip({"_doc/through.zip", "_doc/box/target/", "cb"}), 4);
  EXPECT_EQ(readFile(sys("_doc/outside/victim.txt")), "precious");
}

TEST_F(PGZipTest, UnzippingAnswersEachErrorCode) {
  ASSERT_TRUE(buildArchive(sys("_doc/a.zip"), {{"a.txt", "a", std::nullopt}}));
  writeFile(sys("_doc/fake.zip"), "not an archive");
  // A read-only root and a target outside the sandbox both give 5, and only the outside one has
  // its own text. A missing archive and a file that is not an archive both give 4.
  expectError(unzip({"_doc/a.zip", "_www/out/", "cb"}), 5);
  expectError(unzip({"_doc/a.zip", "/tmp/out/", "cb"}), 5,
              "No permission to write to the path: the path is outside the app's sandbox");
  expectError(unzip({"_doc/none.zip", "_doc/out/", "cb"}), 4);
  expectError(unzip({"_doc/fake.zip", "_doc/out/", "cb"}), 4);
  EXPECT_FALSE(fs::exists(sys("_www/out")));

  // Existing files are replaced.
  writeFile(sys("_doc/out/a.txt"), "old");
  ASSERT_EQ(unzip({"_doc/a.zip", "_doc/out/", "cb"})->status(), 1);
  EXPECT_EQ(readFile(sys("_doc/out/a.txt")), "a");
}

// Zipping and unzipping wait on the background runner; what stands at their places when the work
// runs is met as the walk that found them would meet it: a link put there since that leads
// outside is refused with the place's path error, one that leads inside is followed.
TEST_F(PGZipTest, ALinkPutAtAPlaceAfterTheCallIsFollowedAsTheWalkWould) {
  // A real temporary folder outside the sandbox gives the links something to lead to. Its contents
  // are checked at the end and then removed.
  char pattern[] = "/tmp/zip-later-outside-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path outside = pattern;
  writeFile(outside / "canary.txt", "canary");
  ASSERT_TRUE(buildArchive(outside / "other.zip", {{"canary.txt", "canary", std::nullopt}}));
  ASSERT_TRUE(buildArchive(sys("_doc/a.zip"), {{"a.txt", "a", std::nullopt}}));
  writeFile(sys("_doc/src.txt"), "mine");
  fs::create_directories(sys("_doc/inside"));
  const std::string outsideText =
      "No permission to write to the path: the path is outside the app's sandbox";
  struct Case {
    const char* label;
    const char* action;
    Json args;
    // Done after the call, before its work runs.
    std::function<void()> change;
    long code;  // 0: success
    const char* message;
  };
  const Case cases[] = {
      {"unzip into a folder turned into a link out",
       "decompress",
       {"_doc/a.zip", "_doc/new/", "cb"},
       [&] { fs::create_directory_symlink(outside, sys("_doc") + "/new"); },
       5,
       outsideText.c_str()},
      {"unzip into a folder turned into a link inside",
       "decompress",
       {"_doc/a.zip", "_doc/new2/", "cb"},
       [&] { fs::create_directory_symlink("inside", sys("_doc") + "/new2"); },
       0,
       nullptr},
      {"unzip of an archive turned into a link out",
       "decompress",
       {"_doc/a.zip", "_doc/out3/", "cb"},
       [&] {
         fs::remove(sys("_doc/a.zip"));
         fs::create_symlink(outside / "other.zip", sys("_doc") + "/a.zip");
       },
       4,
       "Decompression failed: the path is outside the app's sandbox"},
      {"zip written where a link out was put",
       "compress",
       {"_doc/src.txt", "_doc/z.zip", "cb"},
       [&] { fs::create_symlink(outside / "z.zip", sys("_doc") + "/z.zip"); },
       -1,
       "Operation failed: the path is outside the app's sandbox"},
      {"zip of a source turned into a link out",
       "compress",
       {"_doc/src.txt", "_doc/y.zip", "cb"},
       [&] {
         fs::remove(sys("_doc/src.txt"));
         fs::create_symlink(outside / "canary.txt", sys("_doc") + "/src.txt");
       },
       -4,
       "The path is outside the app's sandbox"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The background runner is held until the change is made.
    std::promise<void> release;
    // The future is shared so the lambda stays copyable, since a plain std::future can only be
    // moved. The queued task blocks until release.set_value, so the plugin's work waits until
    // after the change.
    SLXCore::runInBackgroud([held = release.get_future().share()] { held.wait(); });
    harness_->exec("Zip", c.action, c.args);
    c.change();
    release.set_value();
    // The call waits for one answer more than those already recorded under "cb". For example, the
    // third case finds two answers from earlier cases and waits for a third.
    auto answer = harness_->waitForAnswer("cb", PluginHarness::kDefaultAdvance,
                                          harness_->answers("cb").size() + 1);
    ASSERT_TRUE(answer.has_value());
    if (c.code == 0) {
      EXPECT_EQ(answer->status(), 1) << answer->text;
    } else {
      expectError(answer, c.code, c.message);
    }
  }
  // The inside-link case must have unzipped through the link, and the outside folder must hold
  // only its two starting files. In particular, z.zip must not have been written there through the
  // link.
  EXPECT_EQ(readFile(sys("_doc/inside/a.txt")), "a");
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(outside)) {
    left.push_back(item.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"canary.txt", "other.zip"}));
  EXPECT_EQ(readFile(outside / "canary.txt"), "canary");
  fs::remove_all(outside);
}

// The image sources are the same quadrant picture as JPEG and as PNG (the latter with a capital
// extension), a large 2000x1000 copy, and turned.jpg. turned.jpg is written with an extra argument
// of 6 and is expected to come out 200x400.
class PGZipImageTest : public PGZipTest {
 protected:
  void SetUp() override {
    PGZipTest::SetUp();
    writeImage(sys("_doc/src.jpg"), quadrantImage(400, 200), "public.jpeg");
    writeImage(sys("_doc/src.PNG"), quadrantImage(400, 200), "public.png");
    writeImage(sys("_doc/big.jpg"), quadrantImage(2000, 1000), "public.jpeg");
    writeImage(sys("_doc/turned.jpg"), quadrantImage(400, 200), "public.jpeg", 6);
  }

  // The success answer's file, decoded, after checking the answer against it.
  Decoded result(const std::optional<CallbackAnswer>& answer) {
    EXPECT_TRUE(answer.has_value());
    if (!answer) return {};
    EXPECT_EQ(answer->status(), 1) << answer->text;
    const Json message = answer->message();
    if (!message.is_object() || !message["path"].is_string()) return {};
    std::string url = message["path"].get<std::string>();
    EXPECT_EQ(url.rfind("file://", 0), 0u);
    fs::path path = url.substr(7);
    EXPECT_EQ(message["size"], fs::file_size(path));
    Decoded decoded = decodeFile(path);
    if (decoded.image) {
      EXPECT_EQ(message["w"], decoded.image->width());
      EXPECT_EQ(message["h"], decoded.image->height());
    }
    return decoded;
  }
};

// Each quadrant is sampled at its centre, at a quarter or three quarters of each side, with a
// colour tolerance of 40. For 400x200 the points are (100,50), (300,50), (100,150) and (300,150).
void expectQuadrants(const Decoded& d, cg::Pixel tl, cg::Pixel tr, cg::Pixel bl, cg::Pixel br) {
  ASSERT_NE(d.image, nullptr);
  const int w = d.image->width(), h = d.image->height();
  EXPECT_TRUE(near(d.image->pixelAt(w / 4, h / 4), tl, 40)) << "top-left";
  EXPECT_TRUE(near(d.image->pixelAt(3 * w / 4, h / 4), tr, 40)) << "top-right";
  EXPECT_TRUE(near(d.image->pixelAt(w / 4, 3 * h / 4), bl, 40)) << "bottom-left";
  EXPECT_TRUE(near(d.image->pixelAt(3 * w / 4, 3 * h / 4), br, 40)) << "bottom-right";
}

TEST_F(PGZipImageTest, ScalesTurnsAndClipsAsAsked) {
  struct Case {
    const char* label;
    Json options;
    int width, height;
    cg::ImageFormat format;
    cg::Pixel tl, tr, bl, br;
  };
  // Worked cases follow. A width of 200 scales 400x200 to 200x100, and a 90-degree turn gives
  // 100x200 with red moving to the top right. A 50% left, 200 width and 50% height clip is 200x100
  // of pure green. Turned 270, the picture is 200x400, and a top of 200 keeps its lower half, red
  // beside blue. A left of 300 with a width of 200 is cut to 100.
  const Case cases[] = {
      {"as it is",
       {{"src", "_doc/src.jpg"}},
       400,
       200,
       cg::ImageFormat::JPEG,
       kRed,
       kGreen,
       kBlue,
       kWhite},
      {"half by percentage",
       {{"src", "_doc/big.jpg"}, {"width", "50%"}},
       1000,
       500,
       cg::ImageFormat::JPEG,
       kRed,
       kGreen,
       kBlue,
       kWhite},
      {"both sides",
       {{"src", "_doc/src.jpg"}, {"width", "100px"}, {"height", 300}},
       100,
       300,
       cg::ImageFormat::JPEG,
       kRed,
       kGreen,
       kBlue,
       kWhite},
      {"quarter turn",
       {{"src", "_doc/src.jpg"}, {"width", 200}, {"rotate", 90}},
       100,
       200,
       cg::ImageFormat::JPEG,
       kBlue,
       kRed,
       kWhite,
       kGreen},
      {"half turn as text",
       {{"src", "_doc/src.jpg"}, {"rotate", "180"}},
       400,
       200,
       cg::ImageFormat::JPEG,
       kWhite,
       kBlue,
       kGreen,
       kRed},
      {"45 degrees is ignored",
       {{"src", "_doc/src.jpg"}, {"rotate", 45}},
       400,
       200,
       cg::ImageFormat::JPEG,
       kRed,
       kGreen,
       kBlue,
       kWhite},
      {"clip of the top right",
       {{"src", "_doc/src.jpg"},
        {"clip", {{"left", "50%"}, {"top", 0}, {"width", 200}, {"height", "50%"}}}},
       200,
       100,
       cg::ImageFormat::JPEG,
       kGreen,
       kGreen,
       kGreen,
       kGreen},
      {"clip after the turn",
       {{"src", "_doc/src.jpg"}, {"rotate", 270}, {"clip", {{"top", 200}}}},
       200,
       200,
       cg::ImageFormat::JPEG,
       kRed,
       kBlue,
       kRed,
       kBlue},
      {"clip reaching past the edge is cut at it",
       {{"src", "_doc/src.jpg"}, {"clip", {{"left", 300}, {"width", 200}, {"height", 100}}}},
       100,
       100,
       cg::ImageFormat::JPEG,
       kGreen,
       kGreen,
       kGreen,
       kGreen},
      {"EXIF-turned source comes out upright",
       {{"src", "_doc/turned.jpg"}},
       200,
       400,
       cg::ImageFormat::JPEG,
       kBlue,
       kRed,
       kWhite,
       kGreen},
      {"png by option",
       {{"src", "_doc/src.jpg"}, {"format", "PNG"}},
       400,
       200,
       cg::ImageFormat::PNG,
       kRed,
       kGreen,
       kBlue,
       kWhite},
      {"png by the source's capital extension",
       {{"src", "_doc/src.PNG"}},
       400,
       200,
       cg::ImageFormat::PNG,
       kRed,
       kGreen,
       kBlue,
       kWhite},
      {"jpeg from png",
       {{"src", "_doc/src.PNG"}, {"format", "jpg"}},
       400,
       200,
       cg::ImageFormat::JPEG,
       kRed,
       kGreen,
       kBlue,
       kWhite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Decoded d = result(image(c.options));
    ASSERT_NE(d.image, nullptr);
    EXPECT_EQ(d.format, c.format);
    // Every output is expected to carry orientation 1, so the turn lives in the pixels and no
    // reader turns the picture again.
    EXPECT_EQ(d.orientation, 1);
    EXPECT_EQ(d.image->width(), c.width);
    EXPECT_EQ(d.image->height(), c.height);
    expectQuadrants(d, c.tl, c.tr, c.bl, c.br);
  }
}

TEST_F(PGZipImageTest, QualitySetsTheJpegSize) {
  writeImage(sys("_doc/photo.jpg"), gradientImage(600, 400), "public.jpeg");
  auto low = image({{"src", "_doc/photo.jpg"}, {"quality", 5}, {"dst", "_doc/q/low.jpg"}});
  auto high = image({{"src", "_doc/photo.jpg"}, {"quality", 95}, {"dst", "_doc/q/high.jpg"}});
  ASSERT_EQ(result(low).format, cg::ImageFormat::JPEG);
  ASSERT_EQ(result(high).format, cg::ImageFormat::JPEG);
  EXPECT_LT(low->message()["size"].get<long>() * 2, high->message()["size"].get<long>());
  EXPECT_EQ(low->message()["path"], "file://" + sys("_doc/q/low.jpg"));
}

TEST_F(PGZipImageTest, ResultFilesAreReplacedOnlyWhenAllowed) {
  writeFile(sys("_doc/out.jpg"), "previous");
  // Without "overwrite" the result takes a free name beside the existing file.
  Decoded beside = result(image({{"src", "_doc/src.jpg"}, {"dst", "_doc/out.jpg"}}));
  EXPECT_EQ(beside.format, cg::ImageFormat::JPEG);
  EXPECT_EQ(readFile(sys("_doc/out.jpg")), "previous");
  // Without "overwrite", the existing out.jpg keeps its text and the result goes to out(1).jpg.
  EXPECT_TRUE(fs::exists(sys("_doc/out(1).jpg")));

  Decoded replaced =
      result(image({{"src", "_doc/src.jpg"}, {"dst", "_doc/out.jpg"}, {"overwrite", true}}));
  EXPECT_EQ(replaced.format, cg::ImageFormat::JPEG);
  EXPECT_EQ(decodeFile(sys("_doc/out.jpg")).format, cg::ImageFormat::JPEG);

  // A legal name of 250 bytes leaves room for the work file beside it: replaced like any other.
  const std::string longName = "_doc/" + std::string(246, 'n') + ".jpg";
  writeFile(sys(longName), "previous");
  Decoded longOne =
      result(image({{"src", "_doc/src.jpg"}, {"dst", longName}, {"overwrite", true}}));
  EXPECT_EQ(longOne.format, cg::ImageFormat::JPEG);
  EXPECT_EQ(decodeFile(sys(longName)).format, cg::ImageFormat::JPEG);

  // A write the file system refuses half way (a file size limit, as a full disk) leaves the
  // file that was there.
  writeFile(sys("_doc/kept.jpg"), "previous");
  // The size limit lives only inside the immediately called lambda, so it is lifted before
  // kept.jpg is read back. The refused write answers -5.
  auto refused = [&] {
    omvi::testing::FileSizeLimit limit(512);
    return image({{"src", "_doc/src.jpg"}, {"dst", "_doc/kept.jpg"}, {"overwrite", true}});
  }();
  expectError(refused, -5);
  EXPECT_EQ(readFile(sys("_doc/kept.jpg")), "previous");
}

TEST_F(PGZipImageTest, AnswersEachErrorCode) {
  writeFile(sys("_doc/notes.jpg"), "no picture in here");
  // The file starts with TIFF-style header bytes, and such data is answered with code 3.
  writeFile(sys("_doc/scan.tif"), std::string("II*\0\x08\0\0\0", 8) + std::string(64, '\0'));
  fs::create_directories(sys("_doc/dir.jpg"));
  struct Case {
    const char* label;
    Json options;
    long code;
    const char* message = nullptr;
  };
  // A clip left of 400 on a 400-wide source leaves no column, and a top of 120% of 200 is 240,
  // past the bottom: both give 9. A size of 20000 by 20000 and one of 0.2px both give -99.
  const Case cases[] = {
      {"unknown format", {{"src", "_doc/src.jpg"}, {"format", "gif"}}, -1},
      {"format that is no text", {{"src", "_doc/src.jpg"}, {"format", 5}}, -1},
      {"no source", {{"width", 10}}, -1},
      {"not a dictionary", "_doc/src.jpg", -1},
      {"source outside the sandbox",
       {{"src", "/etc/hostname"}},
       -1,
       "Operation failed: the path is outside the app's sandbox"},
      {"result outside the sandbox",
       {{"src", "_doc/src.jpg"}, {"dst", "/tmp/x.jpg"}},
       -1,
       "Operation failed: the path is outside the app's sandbox"},
      {"missing source", {{"src", "_doc/none.jpg"}}, -4},
      {"folder as source", {{"src", "_doc/dir.jpg"}}, -4},
      // There, but no picture: the code of a missing file, with what really happened.
      {"not a picture",
       {{"src", "_doc/notes.jpg"}},
       -4,
       "The file is not an image that can be decoded"},
      {"read-only result", {{"src", "_doc/src.jpg"}, {"dst", "_www/x.jpg"}}, 5},
      {"TIFF data", {{"src", "_doc/scan.tif"}}, 3},
      {"clip left at the width", {{"src", "_doc/src.jpg"}, {"clip", {{"left", 400}}}}, 9},
      {"clip top below the image", {{"src", "_doc/src.jpg"}, {"clip", {{"top", "120%"}}}}, 9},
      {"size beyond the decoders' limit",
       {{"src", "_doc/src.jpg"}, {"width", "20000px"}, {"height", "20000px"}},
       -99},
      {"size without pixels",
       {{"src", "_doc/src.jpg"}, {"width", "0.2px"}, {"height", "0.2px"}},
       -99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    expectError(image(c.options), c.code, c.message);
  }
  auto clip = image({{"src", "_doc/src.jpg"}, {"clip", {{"left", 400}}}});
  EXPECT_EQ(clip->message()["message"], "The left or top parameter of the clip area is wrong");
  EXPECT_FALSE(fs::exists(sys("_www/x.jpg")));
}

TEST_F(PGZipImageTest, APictureTooLargeToDecodeSaysSoAndAMissingOneIsNotFound) {
  // A few megabytes of progressive JPEG whose decode would hold gigabytes.
  ASSERT_TRUE(omvi::testing::image::writeFlatProgressiveJpeg(sys("_doc/bomb.jpg"), 24000, 24000, {},
                                                             false));
  auto tooLarge = image({{"src", "_doc/bomb.jpg"}, {"width", 1000}});
  ASSERT_TRUE(tooLarge.has_value());
  EXPECT_EQ(tooLarge->status(), 2);
  EXPECT_EQ(tooLarge->message(), (Json{{"code", -4}, {"message", "Image too large to decode"}}));
  auto missing = image({{"src", "_doc/none.jpg"}, {"width", 1000}});
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->message(), (Json{{"code", -4}, {"message", "File not found"}}));
  // Whether the call fails as too large or as missing, no work file with the compressImg_ prefix
  // may be left in _doc.
  for (const auto& entry : fs::directory_iterator(sys("_doc"))) {
    EXPECT_NE(entry.path().filename().string().rfind("compressImg_", 0), 0u) << entry.path();
  }
}

class PGZipVideoTest : public PGZipTest {
 protected:
  void SetUp() override {
    PGZipTest::SetUp();
    // Every video case is transcoded from this one 320x240 clip.
    omvi::testing::clip::writeClip(sys("_doc/in.mp4"), {320, 240, 60, 120, true, std::nullopt});
  }
};

TEST_F(PGZipVideoTest, QualitiesAndExplicitSettingsShapeTheOutput) {
  struct Case {
    const char* label;
    Json options;
    int width, height;
    double frameRate;
    double bitRate;  // checked when set
  };
  // The presets scale 320x240 by 0.3, 0.5 and 0.8 (to 96x72, 160x120 and 256x192) at 25, 30 and 48
  // fps. "High" is not a preset name, so the explicit 0.25 and 15 apply and give 80x60. "HIGH"
  // with no explicit settings is expected to match "high". Bit rate is only checked when set,
  // within 25%.
  const Case cases[] = {
      {"low", {{"src", "_doc/in.mp4"}, {"quality", "low"}}, 96, 72, 25, 0},
      {"medium", {{"src", "_doc/in.mp4"}, {"quality", "medium"}}, 160, 120, 30, 0},
      {"high", {{"src", "_doc/in.mp4"}, {"quality", "high"}}, 256, 192, 48, 0},
      {"explicit",
       {{"src", "_doc/in.mp4"}, {"resolution", 0.5}, {"fps", 20}, {"bitrate", 300000}},
       160,
       120,
       20,
       300000},
      {"other case falls back to the explicit settings",
       {{"src", "_doc/in.mp4"}, {"quality", "High"}, {"resolution", 0.25}, {"fps", 15}},
       80,
       60,
       15,
       0},
      {"defaults", {{"src", "_doc/in.mp4"}, {"quality", "HIGH"}}, 256, 192, 48, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto answer = video(c.options);
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->status(), 1) << answer->text;
    const std::string path = answer->message()["tempFilePath"].get<std::string>();
    EXPECT_EQ(answer->message()["size"], fs::file_size(path));
    auto probe = omvi::testing::clip::probe(path);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(probe.width, c.width);
    EXPECT_EQ(probe.height, c.height);
    EXPECT_NEAR(probe.frameRate, c.frameRate, 0.01);
    EXPECT_NEAR(probe.duration, 2.0, 0.1);
    EXPECT_EQ(probe.audioCodec, "aac");
    if (c.bitRate > 0) {
      EXPECT_NEAR(probe.videoBitRate, c.bitRate, c.bitRate * 0.25);
    }
  }
}

TEST_F(PGZipVideoTest, NamesTheOutputByFilenameOrTime) {
  auto first = video({{"src", "_doc/in.mp4"}, {"quality", "low"}});
  auto second = video({{"src", "_doc/in.mp4"}, {"quality", "low"}});
  ASSERT_EQ(first->status(), 1);
  ASSERT_EQ(second->status(), 1);
  const fs::path tmp = fs::path(omvi::testing::sandbox()) / "tmp";
  // Both calls are expected to produce the same time stamp, so the second name takes the suffix _1
  // instead of replacing the first.
  EXPECT_EQ(first->message()["tempFilePath"],
            (tmp / "compressVideo_2024-01-01-00:00:00-000.mp4").string());
  EXPECT_EQ(second->message()["tempFilePath"],
            (tmp / "compressVideo_2024-01-01-00:00:00-000_1.mp4").string());

  // A folder as filename gets a generated compress_video_ name inside it. A file name is used as
  // given, and a second call with it takes a(1).mp4.
  auto named = video({{"src", "_doc/in.mp4"}, {"quality", "low"}, {"filename", "_doc/v/"}});
  ASSERT_EQ(named->status(), 1) << named->text;
  fs::path path = named->message()["tempFilePath"].get<std::string>();
  EXPECT_EQ(path.parent_path(), fs::path(sys("_doc/v")));
  EXPECT_EQ(path.filename().string().rfind("compress_video_", 0), 0u);
  EXPECT_EQ(path.extension(), ".mp4");

  auto file = video({{"src", "_doc/in.mp4"}, {"quality", "low"}, {"filename", "_doc/v/a.mp4"}});
  auto again = video({{"src", "_doc/in.mp4"}, {"quality", "low"}, {"filename", "_doc/v/a.mp4"}});
  EXPECT_EQ(file->message()["tempFilePath"], sys("_doc/v/a.mp4"));
  EXPECT_EQ(again->message()["tempFilePath"], sys("_doc/v/a(1).mp4"));
}

// Every free name the search may try is taken: the target exists, code 1 (as the recorder answers
// for the same cause), with a name given and with the default one.
TEST_F(PGZipVideoTest, ANameWithNoFreeVariantLeftAnswersTargetExists) {
  const fs::path named = sys("_doc/v");
  const fs::path tmp = omvi::testing::sandbox() / "tmp";
  fs::create_directories(named);
  fs::create_directories(tmp);
  const std::string stamp = "compressVideo_2024-01-01-00:00:00-000";
  writeFile(named / "a.mp4", "");
  writeFile(tmp / (stamp + ".mp4"), "");
  // Together with the base name, this takes kMostFreeNameCandidates names in each folder. If that
  // count were 3, the taken names would be a.mp4, a(1).mp4 and a(2).mp4 in _doc/v, with the same
  // pattern for the stamped names in tmp.
  for (int n = 1; n < PTPathUtil::kMostFreeNameCandidates; ++n) {
    writeFile(named / ("a(" + std::to_string(n) + ").mp4"), "");
    writeFile(tmp / (stamp + "_" + std::to_string(n) + ".mp4"), "");
  }
  expectError(video({{"src", "_doc/in.mp4"}, {"quality", "low"}, {"filename", "_doc/v/a.mp4"}}), 1);
  expectError(video({{"src", "_doc/in.mp4"}, {"quality", "low"}}), 1);
}

TEST_F(PGZipVideoTest, AnswersEachErrorCode) {
  omvi::testing::media::writeAudio(sys("_doc/song.mp3"), {});
  writeFile(sys("_doc/notes.mp4"), "no video in here");
  struct Case {
    const char* label;
    Json options;
    long code;
    // The code's own text unless given.
    const char* message = nullptr;
  };
  // Unlike compressImage, a missing src here answers -4, not -1. A resolution of 40 or -1 is
  // refused as 3 before any file is written, and the _www target stays absent.
  const Case cases[] = {
      {"no source", {{"quality", "low"}}, -4},
      {"missing source", {{"src", "_doc/none.mp4"}}, -4},
      // Not said to be missing: it may well exist.
      {"source outside the sandbox",
       {{"src", "/etc/hostname"}},
       -4,
       "The path is outside the app's sandbox"},
      {"folder as source", {{"src", "_doc/"}}, -4},
      {"no video track", {{"src", "_doc/song.mp3"}}, 3},
      {"not media", {{"src", "_doc/notes.mp4"}}, 3},
      {"size beyond the encoder", {{"src", "_doc/in.mp4"}, {"resolution", 40}}, 3},
      {"negative size", {{"src", "_doc/in.mp4"}, {"resolution", -1}}, 3},
      {"read-only result", {{"src", "_doc/in.mp4"}, {"filename", "_www/v.mp4"}}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    expectError(video(c.options), c.code, c.message);
  }
  EXPECT_FALSE(fs::exists(sys("_www/v.mp4")));
}

TEST_F(PGZipTest, ACompressedImageKilledAtAnyCallLeavesNoWorkFileAfterTheNextStart) {
  // The test is skipped unless the test runs in a process of its own.
  if (!omvi::testing::inProcessOfItsOwn()) return;
  writeImage(sys("_doc/photo.jpg"), gradientImage(320, 240), "public.jpeg");
  const fs::path out = sys("_doc/small/out.jpg");
  fs::create_directories(out.parent_path());
  // The check receives the action name, a callable that makes one overwriting compressImage call
  // and reports whether it succeeded, the folder holding the result, and a callable that removes
  // out.jpg.
  omvi::testing::expectNoWorkFilesAfterKills(
      "compressImage",
      [&] {
        auto answer =
            image({{"src", "_doc/photo.jpg"}, {"dst", "_doc/small/out.jpg"}, {"overwrite", true}});
        return answer && answer->status() == 1;
      },
      out.parent_path(), [&] { fs::remove(out); });
}

}  // namespace
