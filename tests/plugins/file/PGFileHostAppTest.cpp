/*
 * Tests drive a file plugin inside the host app through a page, checking what the page hears back
 * and what lands on disk. Each test queues calls on the fixture's HostAppPage with call, sync or
 * callWith, which hand back the key each answer is filed under. One run() then executes all of
 * them in that order, so later calls see what earlier ones did. Afterwards message, syncAnswer and
 * expectError look the answers up by key. Several tests also compare hostapp's peak resident
 * memory against a short run of the same app.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "runtime/kit/Base64.h"
#include "testing/MediaClip.h"
#include "testing/StreamedImage.h"
#include "tests/support/FileTree.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::firstWordOf;
using omvi::testing::readFile;
using omvi::testing::writeFile;
namespace media = omvi::testing::media;
using omvi::testing::HostAppPage;
using omvi::testing::PageScript;

// Builds a uniform grey RGBA picture, marks it as turned right and encodes it as JPEG bytes. The
// digest test writes a 60×20 one and expects width 20 and height 60 back, so the orientation swaps
// the reported sides.
std::string jpegTurnedRight(int width, int height) {
  // Four bytes per pixel, so 60×20 needs 4800 bytes; the row stride passed below is width*4 to
  // match.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 0x60);
  auto image =
      ui::Image::imageWithCGImage(cg::Image::createWithPixels(width, height, pixels.data(),
                                                              static_cast<std::size_t>(width) * 4),
                                  1, ui::ImageOrientation::Right);
  auto jpeg = ui::ImageJPEGRepresentation(*image, 0.9);
  return std::string(jpeg->begin(), jpeg->end());
}

// Each test gets its own HostAppPage rooted at the sandbox's data folder.
class PGFileHostAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = std::make_unique<HostAppPage>(OMVI_HOSTAPP_PATH, omvi::testing::sandbox() / "data");
    std::string reason;
    // A failed start is a fatal failure in SetUp, so gtest skips the test body and the reason is
    // reported.
    ASSERT_TRUE(page_->start(reason)) << reason;
  }

  std::unique_ptr<HostAppPage> page_;
};

// All calls run in one pass and in the order queued, so each result reflects the tree as the
// earlier calls left it.
TEST_F(PGFileHostAppTest, TheTreeOperationsOfAPage) {
  HostAppPage& p = *page_;
  const std::string doc = p.doc();
  // A file in www that no call may change; the last check reads it back unchanged.
  writeFile(p.www() + "/index2.html", "<html>");
  writeFile(doc + "/keep/full.txt", "full");
  // A plain file: it cannot be the parent of a new file, and later it is the target of both
  // copyOver and moveOver.
  writeFile(doc + "/plainfile", "x");

  // Type 3 answers with the PUBLIC_DOCUMENTS root at documents(); type 5 is refused with code 8.
  const auto roots = p.call("requestFileSystem", Json::array({3}));
  const auto badType = p.call("requestFileSystem", Json::array({5}));
  const auto mkdir =
      p.call("getDirectory", Json::array({doc, "notes/2024", Json{{"create", true}}}));
  const auto mkfile =
      p.call("getFile", Json::array({doc, "notes/2024/a.txt", Json{{"create", true}}}));
  const auto mkfile2 = p.call("getFile", Json::array({doc, "notes/b.txt", Json{{"create", true}}}));
  // notes/b.txt already exists from the line before, so an exclusive create is refused with code
  // 12.
  const auto exclusive = p.call(
      "getFile", Json::array({doc, "notes/b.txt", Json{{"create", true}, {"exclusive", true}}}));
  const auto mismatch = p.call("getDirectory", Json::array({doc, "notes"}));
  const auto cannotCreate =
      p.call("getFile", Json::array({doc, "plainfile/child.txt", Json{{"create", true}}}));
  // The www root takes no new files: code 6, and new.txt is checked absent at the end.
  const auto inWWW = p.call("getFile", Json::array({p.www(), "new.txt", Json{{"create", true}}}));
  // The answer is the byte count: "hello, file" is 11 bytes.
  const auto write = p.call("write", Json::array({doc + "/notes/2024/a.txt", "hello, file"}));
  const auto entries = p.call("readEntries", Json::array({doc + "/notes"}));
  // Recursive metadata of notes: size 11 comes from a.txt alone because b.txt is empty; 2024 is
  // the one folder; a.txt and b.txt are the two files.
  const auto metadata = p.call("getMetadata", Json::array({doc + "/notes", true}));
  const auto fileMetadata = p.call("getFileMetadata", Json::array({doc + "/notes/2024/a.txt"}));
  const auto parent = p.call("getParent", Json::array({doc + "/notes/2024/"}));
  // The root's full path as requestFileSystem hands it out.
  const auto rootParent = p.call("getParent", Json::array({p.documents() + "/"}));
  // The "_doc/" prefix resolves under doc, and the answer names the PRIVATE_DOCUMENTS file system.
  const auto resolve = p.call("resolveLocalFileSystemURL", Json::array({"_doc/notes/2024/a.txt"}));
  const auto resolveEmpty = p.call("resolveLocalFileSystemURL", Json::array({""}));
  const auto resolveMissing = p.call("resolveLocalFileSystemURL", Json::array({"_doc/none"}));
  const auto resolveOutside = p.call("resolveLocalFileSystemURL", Json::array({"/etc/passwd"}));
  // Synchronous calls: "_downloads/x.zip" becomes an absolute path under downloads(), and
  // doc+"/notes" turns back into "_doc/notes".
  const auto toLocal = p.sync("convertLocalFileSystemURL", Json::array({"_downloads/x.zip"}));
  const auto toPage = p.sync("convertAbsoluteFileSystem", Json::array({doc + "/notes"}));
  // Copies the whole notes folder next to it in documents() as notes-copy, which later steps move
  // from and then remove.
  const auto copy = p.call("copyTo", Json::array({doc + "/notes", p.documents(), "notes-copy"}));
  // Copying onto the existing plainfile is refused with code 9, while the move onto plainfile
  // below replaces it.
  const auto copyOver = p.call("copyTo", Json::array({doc + "/notes/b.txt", doc, "plainfile"}));
  const auto move = p.call("moveTo", Json::array({doc + "/notes/b.txt", p.downloads(), "b.txt"}));
  const auto moveOver =
      p.call("moveTo", Json::array({p.documents() + "/notes-copy/2024/a.txt", doc, "plainfile"}));
  // keep still holds full.txt, so a plain remove fails with 13; the second remove of b.txt finds
  // nothing and fails with 1.
  const auto removeFull = p.call("remove", Json::array({doc + "/keep"}));
  const auto removeFile = p.call("remove", Json::array({p.downloads() + "/b.txt"}));
  const auto removeMissing = p.call("remove", Json::array({p.downloads() + "/b.txt"}));
  const auto removeTree = p.call("removeRecursively", Json::array({p.documents() + "/notes-copy"}));
  // Recursive removal of the root empties it but leaves the folder in place, as the checks after
  // the run show.
  const auto emptyRoot = p.call("removeRecursively", Json::array({doc}));
  ASSERT_TRUE(p.run()) << p.errors();

  EXPECT_EQ(p.message(roots)["name"], "PUBLIC_DOCUMENTS");
  EXPECT_EQ(p.message(roots)["root"]["fullPath"], p.documents() + "/");
  p.expectError(badType, 8, "Grammatical errors");
  EXPECT_EQ(p.message(mkdir)["fullPath"], doc + "/notes/2024/");
  EXPECT_EQ(p.message(mkfile)["remoteURL"], "_doc/notes/2024/a.txt");
  p.expectOK(mkfile2);
  p.expectError(exclusive, 12, "Path exists");
  p.expectError(mismatch, 11, "Type does not match");
  // A file where a folder is needed: the system's ENOTDIR.
  p.expectError(cannotCreate, 11, "Type does not match: Not a directory");
  p.expectError(inWWW, 6, "No modification allowed");
  EXPECT_EQ(p.message(write), 11);

  // The folder was listed before later steps changed it: both names were there.
  std::vector<std::string> names;
  for (const auto& entry : p.message(entries)) names.push_back(entry["name"]);
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"2024", "b.txt"}));

  EXPECT_EQ(p.message(metadata)["size"], 11);
  EXPECT_EQ(p.message(metadata)["directoryCount"], 1);
  EXPECT_EQ(p.message(metadata)["fileCount"], 2);
  EXPECT_EQ(p.message(fileMetadata)["type"], "text/plain");
  EXPECT_EQ(p.message(fileMetadata)["size"], 11);
  EXPECT_EQ(p.message(parent)["fullPath"], doc + "/notes/2024/");
  EXPECT_EQ(p.message(rootParent)["fullPath"], p.documents() + "/");
  EXPECT_EQ(p.message(rootParent)["isDirectory"], true);
  EXPECT_EQ(p.message(resolve)["fsName"], "PRIVATE_DOCUMENTS");
  EXPECT_EQ(p.message(resolve)["fsRoot"]["fullPath"], doc + "/");
  p.expectError(resolveEmpty, 5, "Coding error");
  p.expectError(resolveMissing, 1, "File not found");
  p.expectError(resolveOutside, 4, "Not allowed to read: the path is outside the app's sandbox");
  // A synchronous answer arrives as JSON text, so it is compared against the dumped string.
  EXPECT_EQ(p.syncAnswer(toLocal), Json(p.downloads() + "/x.zip").dump());
  EXPECT_EQ(p.syncAnswer(toPage), Json("_doc/notes").dump());
  EXPECT_EQ(p.message(copy)["isDirectory"], true);
  p.expectError(copyOver, 9, "Invalid edit");
  EXPECT_EQ(p.message(move)["fullPath"], p.downloads() + "/b.txt");
  EXPECT_EQ(p.message(moveOver)["fullPath"], doc + "/plainfile");
  p.expectError(removeFull, 13, "Directory is not empty");
  p.expectOK(removeFile);
  p.expectError(removeMissing, 1, "File not found");
  p.expectOK(removeTree);
  p.expectOK(emptyRoot);

  EXPECT_TRUE(fs::is_directory(doc));
  EXPECT_TRUE(fs::is_empty(doc));
  EXPECT_FALSE(fs::exists(p.documents() + "/notes-copy"));
  EXPECT_FALSE(fs::exists(p.www() + "/new.txt"));
  EXPECT_EQ(readFile(p.www() + "/index2.html"), "<html>");
}

// Reads and writes run in queue order: "abcdef", then "gh" at offset 6, gives "abcdefgh" before
// any read.
TEST_F(PGFileHostAppTest, ReadingAndWritingContents) {
  HostAppPage& p = *page_;
  const std::string file = p.downloads() + "/letters.txt";
  const std::string bin = p.downloads() + "/data.bin";
  // Five raw bytes, including NUL and 0xFF, which must arrive unchanged through Base64.
  const std::string bytes("\x00\x10\x20\xFF\x7F", 5);
  const auto create =
      p.call("getFile", Json::array({p.downloads(), "letters.txt", Json{{"create", true}}}));
  const auto createBin =
      p.call("getFile", Json::array({p.downloads(), "data.bin", Json{{"create", true}}}));
  const auto write = p.call("write", Json::array({file, "abcdef"}));
  const auto append = p.call("write", Json::array({file, "gh", 6}));
  const auto text = p.call("readAsText", Json::array({file}));
  // Ranges include both ends: 2 to 4 of "abcdefgh" gives "cde", and 0 to 2 in readAsBase64 gives
  // "abc". A start after the end is refused with 8.
  const auto range = p.call("readAsText", Json::array({file, Json(), 2, 4}));
  const auto badRange = p.call("readAsText", Json::array({file, Json(), 4, 2}));
  const auto base64 = p.call("readAsBase64", Json::array({file, 0, 2}));
  const auto dataURL = p.call("readAsDataURL", Json::array({file}));
  // data.bin is still empty here because the binary write comes after it; the test expects code 5.
  const auto noType = p.call("readAsBase64", Json::array({bin}));
  const auto binary = p.call("writeAsBinary", Json::array({bin, ns::Base64::encode(bytes), 0}));
  // "%%%" is not Base64 and is refused with 11, leaving the five bytes written just before.
  const auto notBase64 = p.call("writeAsBinary", Json::array({bin, "%%%"}));
  // After truncate with 3 and 2 the file reads "cde" and the answer is 3.
  const auto truncate = p.call("truncate", Json::array({file, 3, 2}));
  // Writing to a file that does not exist fails with 9 and creates nothing.
  const auto missing = p.call("write", Json::array({p.downloads() + "/none.txt", "x"}));
  const auto nonText = p.call("readAsText", Json::array({bin}));
  ASSERT_TRUE(p.run()) << p.errors();

  p.expectOK(create);
  p.expectOK(createBin);
  EXPECT_EQ(p.message(write), 6);
  EXPECT_EQ(p.message(append), 2);
  EXPECT_EQ(p.message(text), "abcdefgh");
  EXPECT_EQ(p.message(range), "cde");
  p.expectError(badRange, 8, "Grammatical errors");
  EXPECT_EQ(p.message(base64), ns::Base64::encode(std::string_view("abc")));
  EXPECT_EQ(p.message(dataURL),
            "data:text/plain;base64," + ns::Base64::encode(std::string_view("abcdefgh")));
  p.expectError(noType, 5, "Coding error");
  EXPECT_EQ(p.message(binary), 5);
  p.expectError(notBase64, 11, "Type does not match");
  EXPECT_EQ(p.message(truncate), 3);
  p.expectError(missing, 9, "Invalid edit");
  p.expectError(nonText, 5, "Coding error");
  EXPECT_EQ(readFile(file), "cde");
  EXPECT_EQ(readFile(bin), bytes);
  EXPECT_FALSE(fs::exists(p.downloads() + "/none.txt"));
}

// run takes shell text to put before the app's start; here it caps the size of files the app may
// write.
TEST_F(PGFileHostAppTest, AFailedWriteAnswersExecutionError) {
  HostAppPage& p = *page_;
  writeFile(p.doc() + "/big.txt", "");
  // 64 KiB of 'x', four times the 16 KiB the run allows.
  const auto tooBig =
      p.call("write", Json::array({p.doc() + "/big.txt", std::string(64 * 1024, 'x')}));
  // Files may not grow past 16 KiB in this run; the limit's signal is ignored, so the write fails.
  ASSERT_TRUE(p.run("trap '' XFSZ; ulimit -f 32; ")) << p.errors();
  p.expectError(tooBig, 10, "Execution error");
}

// The answers are compared with system tools and with the clips' known sizes and lengths.
TEST_F(PGFileHostAppTest, DigestsAndMediaInformation) {
  HostAppPage& p = *page_;
  std::string bytes;
  // 300000 bytes in a pattern of (i*31)%256, large enough to need several reads while hashing.
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>((i * 31) % 256));
  writeFile(p.doc() + "/blob.bin", bytes);
  media::VideoClip video;
  video.width = 320;
  video.height = 180;
  video.frames = 45;
  video.fps = 30;
  // The matrix {0,1,-1,0} turns the frames a quarter turn and the 180 shift keeps them in view.
  // The app reports "right" and swaps 320×180 to width 180, height 320, while resolution keeps the
  // stored "320*180".
  video.transform = std::array<double, 6>{0, 1, -1, 0, 180, 0};
  video.withAudio = true;
  media::writeVideo(p.doc() + "/portrait.mov", video, "mov");
  media::AudioClip audio;
  audio.seconds = 1.5;
  audio.tags = {{"title", "Page Song"}, {"artist", "The Band"}};
  media::writeAudio(p.doc() + "/song.mp3", audio, "mp3");
  writeFile(p.doc() + "/turned.jpg", jpegTurnedRight(60, 20));

  // Without digestAlgorithm the digest matches md5sum; SHA1 must be asked for.
  const auto md5 = p.call("getFileInfo", Json{{"filePath", "_doc/blob.bin"}});
  const auto sha1 =
      p.call("getFileInfo", Json{{"filePath", "_doc/blob.bin"}, {"digestAlgorithm", "SHA1"}});
  const auto videoInfo = p.call("getVideoInfo", Json{{"filePath", "_doc/portrait.mov"}});
  const auto audioInfo = p.call("getAudioInfo", Json{{"filePath", "_doc/song.mp3"}});
  const auto imageInfo = p.callWith("getImageInfo", Json::array({"img1", "_doc/turned.jpg"}));
  ASSERT_TRUE(p.run()) << p.errors();

  const std::string path = p.doc() + "/blob.bin";
  EXPECT_EQ(p.message(md5)["digest"], firstWordOf("md5sum '" + path + "'"));
  EXPECT_EQ(p.message(sha1)["digest"], firstWordOf("sha1sum '" + path + "'"));
  EXPECT_EQ(p.message(md5)["size"], 300000);

  const Json v = p.message(videoInfo);
  EXPECT_EQ(v["orientation"], "right") << v.dump();
  EXPECT_EQ(v["width"], 180.0);
  EXPECT_EQ(v["height"], 320.0);
  EXPECT_EQ(v["resolution"], "320*180");
  // 1.5 s of frames, rounded up.
  EXPECT_EQ(v["duration"], 2);
  EXPECT_EQ(v["type"], "video/quicktime");
  EXPECT_FLOAT_EQ(v["fps"].get<float>(), 30.0f);

  const Json a = p.message(audioInfo);
  EXPECT_EQ(a["duration"], 2) << a.dump();
  EXPECT_EQ(a["org.id3"]["title"], "Page Song");
  EXPECT_EQ(a["org.id3"]["artist"], "The Band");
  EXPECT_FALSE(a.contains("orientation"));
  EXPECT_EQ(a["size"], fs::file_size(p.doc() + "/song.mp3"));

  const Json i = p.message(imageInfo);
  EXPECT_EQ(i["orientation"], "right") << i.dump();
  EXPECT_EQ(i["width"], 20.0);
  EXPECT_EQ(i["height"], 60.0);
  EXPECT_EQ(i["type"], "jpeg");
  EXPECT_EQ(i["path"], "file://" + p.doc() + "/turned.jpg");
}

// A loopback HTTP server serves a 16×9 PNG so getImageInfo can fetch from a real URL.
TEST_F(PGFileHostAppTest, RemoteImagesAreDownloadedFromTheWeb) {
  HostAppPage& p = *page_;
  std::vector<std::uint8_t> pixels(16 * 9 * 4, 0xC0);
  auto png = ui::ImagePNGRepresentation(
      *ui::Image::imageWithCGImage(cg::Image::createWithPixels(16, 9, pixels.data(), 64)));
  const std::string body(png->begin(), png->end());
  httplib::Server server;
  server.Get("/pic.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "image/png");
  });
  // Binding to any free port before listening means the port is known before the thread starts
  // serving.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  const std::string url = "http://127.0.0.1:" + std::to_string(port);

  const auto saved =
      p.callWith("getImageInfo", Json::array({"r1", url + "/pic.png", "_downloads/web/pic.png"}));
  // A path the server does not serve gives code -1; saving into _www is refused with 6 and nothing
  // is written there.
  const auto missing = p.callWith("getImageInfo", Json::array({"r2", url + "/none.png"}));
  const auto refused =
      p.callWith("getImageInfo", Json::array({"r3", url + "/pic.png", "_www/pic.png"}));
  // The server is stopped and its thread joined before the assert. An early return with the thread
  // still joinable would terminate the process.
  const bool ok = p.run();
  server.stop();
  thread.join();
  ASSERT_TRUE(ok) << p.errors();

  EXPECT_EQ(p.message(saved)["width"], 16.0) << p.result(saved).dump();
  EXPECT_EQ(p.message(saved)["type"], "png");
  EXPECT_EQ(p.message(saved)["path"], "file://" + p.downloads() + "/web/pic.png");
  EXPECT_EQ(readFile(p.downloads() + "/web/pic.png"), body);
  p.expectError(missing, -1, "Failed to download image");
  p.expectError(refused, 6, "No modification allowed");
  EXPECT_FALSE(fs::exists(p.www() + "/pic.png"));
}

// Reads and writes that reach outside the app's roots, by "..", by absolute path or through a
// symlink, must fail and change nothing.
TEST_F(PGFileHostAppTest, PagesCannotLeaveTheSandbox) {
  HostAppPage& p = *page_;
  const fs::path host = omvi::testing::sandbox() / "host";
  writeFile(host / "secret.txt", "host secret");
  // A link inside doc that points at the host folder, so the path looks inside but leads outside.
  fs::create_symlink(host, p.doc() + "/escape");
  // doc+"2" shares doc's parent and name prefix, so a plain prefix test on paths would take it for
  // part of doc.
  fs::create_directories(p.doc() + "2");
  writeFile(p.doc() + "2/x.txt", "sibling");
  writeFile(p.doc() + "/mine.txt", "mine");
  // Up from the private documents and over into the host folder, by "..".
  const std::string climb =
      p.doc() + "/" + (host / "secret.txt").lexically_relative(p.doc()).string();
  // Makes sure the relative path really climbs with "..", not just an absolute path in disguise.
  ASSERT_NE(climb.find(".."), std::string::npos);
  const std::vector<std::string> readPaths = {climb, (host / "secret.txt").string(),
                                              p.doc() + "/escape/secret.txt", "/etc/passwd"};
  std::vector<std::string> reads;
  // Four paths times six read calls gives 24 answers, each expected to be code 4 with the
  // "outside" wording.
  for (const auto& path : readPaths) {
    reads.push_back(p.call("readAsText", Json::array({path})));
    reads.push_back(p.call("readAsBase64", Json::array({path})));
    reads.push_back(p.call("getFileMetadata", Json::array({path})));
    reads.push_back(p.call("resolveLocalFileSystemURL", Json::array({path})));
    reads.push_back(p.call("copyTo", Json::array({path, p.doc(), "stolen.txt"})));
    reads.push_back(p.call("getFileInfo", Json{{"filePath", path}}));
  }
  // The root's sibling lies in the sandbox, outside the roots: refused without "outside".
  std::vector<std::string> siblingReads = {p.call("readEntries", Json::array({p.doc() + "2"}))};
  std::vector<std::string> writes;
  std::vector<std::string> siblingWrites;
  // Three write calls on each path; those on the sibling folder go to their own list because their
  // message lacks "outside".
  for (const auto& path : {climb, (host / "secret.txt").string(), p.doc() + "/escape/secret.txt",
                           p.doc() + "2/x.txt"}) {
    auto& into = path.starts_with(p.doc() + "2/") ? siblingWrites : writes;
    into.push_back(p.call("write", Json::array({path, "owned"})));
    into.push_back(p.call("truncate", Json::array({path, 0, 0})));
    into.push_back(p.call("remove", Json::array({path})));
  }
  // writes ends with 11 calls: nine from the loop, this copy into host, and the recursive removal
  // of host. siblingWrites ends with four.
  writes.push_back(
      p.call("copyTo", Json::array({p.doc() + "/mine.txt", host.string(), "secret.txt"})));
  siblingWrites.push_back(
      p.call("moveTo", Json::array({p.doc() + "/mine.txt", p.doc() + "2", "x.txt"})));
  writes.push_back(p.call("removeRecursively", Json::array({host.string()})));
  ASSERT_TRUE(p.run()) << p.errors();

  for (const auto& cb : reads)
    p.expectError(cb, 4, "Not allowed to read: the path is outside the app's sandbox");
  for (const auto& cb : writes)
    p.expectError(cb, 6, "No modification allowed: the path is outside the app's sandbox");
  for (const auto& cb : siblingReads) p.expectError(cb, 4, "Not allowed to read");
  for (const auto& cb : siblingWrites) p.expectError(cb, 6, "No modification allowed");
  // The host secret, the sibling file and the page's own file are all unchanged, and no copy named
  // stolen.txt was made.
  EXPECT_EQ(readFile(host / "secret.txt"), "host secret");
  EXPECT_EQ(readFile(p.doc() + "2/x.txt"), "sibling");
  EXPECT_EQ(readFile(p.doc() + "/mine.txt"), "mine");
  EXPECT_FALSE(fs::exists(p.doc() + "/stolen.txt"));
}

// Bytes a page streams through hostapp; OMVI_FILE_STREAM_MB overrides (1024 for a gigabyte). The
// default is well above the memory bound below, and keeps the sanitizer build quick.
std::uint64_t streamBytes() {
  // strtol gives 0 for text that is not a number, so such a value, like zero or a negative one,
  // falls back to the default.
  if (const char* text = std::getenv("OMVI_FILE_STREAM_MB")) {
    const long mb = std::strtol(text, nullptr, 10);
    if (mb > 0) return static_cast<std::uint64_t>(mb) * 1024 * 1024;
  }
  return 48ull * 1024 * 1024;
}

// The address sanitizer sets freed memory aside (256 MB by default) to catch late uses, which
// would hide the app's own use of memory.
constexpr const char* kSmallQuarantine =
    "export ASAN_OPTIONS=quarantine_size_mb=8:${ASAN_OPTIONS:-}; ";

// A page writes a large file piece by piece at growing positions and reads it back by ranges;
// each piece crosses the bridge as Base64 text. The app's memory stays bounded by the pieces,
// never by the file.
TEST_F(PGFileHostAppTest, StreamsALargeFileInBoundedMemory) {
  // With the default 48 MiB and 1 MiB pieces there are 48 writes and 48 reads. total/piece
  // truncates, but a whole number of megabytes divides evenly.
  HostAppPage& p = *page_;
  const std::uint64_t total = streamBytes();
  const std::size_t piece = 1024 * 1024;
  const std::uint64_t pieces = total / piece;
  const std::string path = p.downloads() + "/stream.zip";
  // A short run for comparison: the same app with a few calls.
  p.call("getFile", Json::array({p.downloads(), "stream.zip", Json{{"create", true}}}));
  p.call("getFileMetadata", Json::array({path}));
  ASSERT_TRUE(p.run(kSmallQuarantine)) << p.errors();
  const std::uint64_t before = p.peakResidentBytes();
  ASSERT_GT(before, 0u);

  // The sanitizer's peak memory varies with the machine's load (freed memory waits in its
  // quarantine while threads are slow), so the smaller growth of two runs counts: an app that held
  // the file would pass its size in both. The peaks are hostapp's whole life's, exit included.
  const std::uint64_t bound = std::uint64_t{32} * 1024 * 1024;
  std::uint64_t growth = std::numeric_limits<std::uint64_t>::max();
  // At most two runs, and a second only if the first grew past the bound; growth keeps the smaller
  // of the two.
  for (int attempt = 0; attempt < 2 && growth >= bound; ++attempt) {
    // A fresh digest each attempt; the fixed seed 11 below makes both attempts write the same
    // bytes.
    ns::Digest written(ns::Digest::Algorithm::kMD5);
    // The script is handed to run as a stream writer, so the pieces are made as it goes rather
    // than held as one whole file.
    auto script = [&](std::ostream& out) {
      std::mt19937_64 random(11);
      std::string bytes(piece, '\0');
      for (std::uint64_t n = 0; n < pieces; ++n) {
        // 1 MiB is a multiple of 8, so each 64-bit word fills whole bytes and none spills past the
        // piece.
        for (std::size_t i = 0; i < piece; i += 8) {
          const std::uint64_t word = random();
          std::memcpy(&bytes[i], &word, 8);
        }
        written.update(bytes);
        const std::string cb = "w" + std::to_string(n);
        // Each write goes at offset n*piece and waits for its own answer before the next piece is
        // made.
        out << PageScript()
                   .exec("File", "writeAsBinary",
                         {cb, {path, ns::Base64::encode(bytes), n * piece}})
                   .wait(cb)
                   .text();
      }
      for (std::uint64_t n = 0; n < pieces; ++n) {
        const std::string cb = "r" + std::to_string(n);
        // The inclusive range of piece n: for n = 0 that is 0 to 1048575, exactly one piece.
        out << PageScript()
                   .exec("File", "readAsBase64", {cb, {path, n * piece, (n + 1) * piece - 1}})
                   .wait(cb)
                   .text();
      }
      out << PageScript()
                 .exec("File", "getFileInfo", {"info", {{"filePath", "_downloads/stream.zip"}}})
                 .wait("info")
                 .text();
    };
    ns::Digest read(ns::Digest::Algorithm::kMD5);
    std::uint64_t writes = 0;
    std::uint64_t reads = 0;
    // Counts and hashes each answer as it arrives. It returns false for "info" and for lines with
    // no callback, and the test still reads "info" through p.message afterwards.
    auto take = [&](const Json& line) {
      const std::string cb = line.value("callback", "");
      if (cb.empty() || cb == "info") return false;
      const Json message = line["result"].value("message", Json());
      // Only a write answering the full piece length counts, so a short write shows up as a
      // missing count.
      if (cb[0] == 'w' && message == piece) ++writes;
      if (cb[0] == 'r' && message.is_string()) {
        auto data = ns::Base64::decode(message.get<std::string>());
        // Only a piece that decodes to exactly 1 MiB goes into the read digest and the count.
        if (data && data->size() == piece) {
          read.update(*data);
          ++reads;
        }
      }
      return true;
    };
    ASSERT_TRUE(p.run(kSmallQuarantine, script, take)) << p.errors();
    const std::string digest = written.finalHex();
    EXPECT_EQ(writes, pieces);
    EXPECT_EQ(reads, pieces);
    EXPECT_EQ(read.finalHex(), digest);
    // The app's own digest of the finished file has to match both what was sent and what came
    // back.
    EXPECT_EQ(p.message("info")["digest"], digest);
    EXPECT_EQ(p.message("info")["size"], total);

    const std::uint64_t peak = p.peakResidentBytes();
    // A peak at or below the baseline counts as zero growth rather than wrapping around the
    // unsigned difference.
    growth = std::min(growth, peak > before ? peak - before : 0);
    RecordProperty("streamedBytes", std::to_string(total));
    RecordProperty("hostappPeakResidentBytes", std::to_string(peak));
    RecordProperty("hostappPeakGrowthBytes", std::to_string(growth));
    std::printf("streamed %llu bytes; hostapp peak resident %llu bytes (%llu above a short run)\n",
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(peak),
                static_cast<unsigned long long>(growth));
  }
  // Some pieces in flight, never the file.
  EXPECT_LT(growth, bound);
}

// A page asks for the size of a 400 MB picture: the app reads its header, never the file.
TEST_F(PGFileHostAppTest, ImageInformationOfALargePngReadsOnlyItsHeader) {
  HostAppPage& p = *page_;
  const fs::path small = fs::path(p.doc()) / "small.png";
  const fs::path large = fs::path(p.doc()) / "large.png";
  // Every byte of row y is y&0xFF, so the rows differ and each one is cheap to produce.
  auto fill = [](int y, std::uint8_t* rgb, int width) {
    std::memset(rgb, y & 0xFF, static_cast<std::size_t>(width) * 3);
  };
  ASSERT_TRUE(omvi::testing::image::writePng(small, 64, 48, fill));
  // 10000×13400 pixels at three bytes each is 402,000,000 raw bytes; the assert below checks the
  // file really is over 400 MB on disk.
  ASSERT_TRUE(omvi::testing::image::writePng(large, 10000, 13400, fill, {}, 0));
  ASSERT_GT(fs::file_size(large), 400'000'000u);
  // A short run for comparison: the same question about a small picture.
  const std::string first = p.callWith("getImageInfo", Json::array({"small", small.string()}));
  ASSERT_TRUE(p.run(kSmallQuarantine)) << p.errors();
  const std::uint64_t before = p.peakResidentBytes();
  ASSERT_GT(before, 0u);
  EXPECT_EQ(p.message(first)["width"], 64);

  const std::string info = p.callWith("getImageInfo", Json::array({"large", large.string()}));
  ASSERT_TRUE(p.run(kSmallQuarantine)) << p.errors();
  EXPECT_EQ(p.message(info)["width"], 10000);
  EXPECT_EQ(p.message(info)["height"], 13400);
  EXPECT_EQ(p.message(info)["type"], "png");
  const std::uint64_t peak = p.peakResidentBytes();
  // As in the streaming test, a peak below the baseline counts as no growth.
  const std::uint64_t growth = peak > before ? peak - before : 0;
  RecordProperty("hostappPeakResidentBytes", std::to_string(peak));
  RecordProperty("hostappPeakGrowthBytes", std::to_string(growth));
  std::printf("getImageInfo of a %llu-byte PNG: hostapp peak %llu bytes (%llu above a short run)\n",
              static_cast<unsigned long long>(fs::file_size(large)),
              static_cast<unsigned long long>(peak), static_cast<unsigned long long>(growth));
  EXPECT_LT(growth, std::uint64_t{32} * 1024 * 1024);
}

}  // namespace

namespace {

// An answer of megabytes goes out whole on its own thread, and what the page hears after it
// still comes after it, each line whole.
TEST_F(PGFileHostAppTest, ALargeReadsAnswerComesWholeAndInOrder) {
  HostAppPage& p = *page_;
  // A quote, a NUL, a three-byte UTF-8 euro sign and a newline: each needs care when the text is
  // sent to the page.
  std::string text = "quote \" nul ";
  text.push_back('\0');
  text += " \xE2\x82\xAC line\n";
  while (text.size() < 3u << 20) text += text;
  // The text is doubled until it reaches 3 MiB (3u << 20 is 3145728 bytes), so it is more than a
  // few small lines.
  writeFile(p.doc() + "/big.txt", text);
  const auto read = p.call("readAsText", Json::array({p.doc() + "/big.txt"}));
  const auto after = p.sync("convertLocalFileSystemURL", Json::array({"_doc/x"}));
  const auto again = p.call("readAsBase64", Json::array({p.doc() + "/big.txt"}));
  ASSERT_TRUE(p.run()) << p.errors();
  EXPECT_EQ(p.message(read), text);
  EXPECT_EQ(p.syncAnswer(after), ns::json::dump(Json(p.doc() + "/x")));
  // In the order the script asked: the first answer, the synchronous one, the second answer.
  std::vector<std::string> order;
  // Rebuilds the order in which answers reached the page from the lines the run recorded, tagging
  // synchronous ones as "sync".
  for (const Json& line : p.lines()) {
    if (line.contains("sync")) order.push_back("sync");
    if (line.contains("callback")) order.push_back(line["callback"].get<std::string>());
  }
  EXPECT_EQ(order, (std::vector<std::string>{read, "sync", again}));
  // The second answer is decoded with a separate Base64 implementation, so both encodings must
  // agree on the same bytes.
  const auto bytes =
      omvi::kit::Base64::qn_dataFromBase64String(p.message(again).get<std::string>());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(ns::stringFromData(*bytes), text);
}

}  // namespace
