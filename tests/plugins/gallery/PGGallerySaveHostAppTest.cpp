// The gallery's save played through hostapp on a seeded library: local files by every kind of
// path, a web image from a loopback server, refusals, and the permission answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace photos = omvi::testing::photos;
using omvi::testing::exec;
using omvi::testing::HostRun;

using omvi::testing::line;
using omvi::testing::PageScript;

// Each save waits for its own callback before the script moves on, so answers arrive in script
// order; unlike the picker scripts, no "final" flag is set.
PageScript save(const std::string& cb, const Json& target) {
  return exec("Gallery", "save", {target, cb}) +
         line({{"wait", "callback"}, {"callback", cb}, {"timeout", 60}});
}

struct Stage {
  // Every Stage uses the same "run" folder, and runs share the same data folder, so files written
  // into the documents folder between runs are there for the next run.
  fs::path work = omvi::testing::sandbox() / "run";
  fs::path data = work / "data";

  Stage() { photos::writeSeed(work / "seed"); }

  HostRun run(const Json& device, const PageScript& script) {
    Json full = device;
    // The library is seeded from the "seed" folder that the constructor wrote beside data.
    full["photoLibrary"] = {{"seed", "seed"}};
    return script.play({.data = data, .work = work, .device = full});
  }

  // The private documents root, learnt from a first run.
  fs::path documents(const Json& device) {
    // A throwaway run whose only job is to read the documents root from the "fs" answer; the tests
    // then write their files straight into that folder.
    HostRun first = run(device, exec("File", "requestFileSystem", {"fs", Json::array({2})}));
    EXPECT_EQ(first.status, 0) << first.errors;
    std::string root = first.answer("fs")["message"]["root"]["fullPath"].get<std::string>();
    return fs::path(root);
  }
};

// The items of the last listing by local identifier.
std::map<std::string, Json> listed(const HostRun& run) {
  // Only the last listing counts, and items with the same localIdentifier overwrite each other, so
  // the map holds at most one item per identifier.
  std::map<std::string, Json> out;
  auto lists = run.with("library");
  if (lists.empty()) return out;
  for (const auto& item : lists.back()["library"]) {
    out[item["localIdentifier"].get<std::string>()] = item;
  }
  return out;
}

long errorCode(const Json& answer) {
  // Returns 0 for a success or for an error whose message is not an object, so a 0 cannot tell
  // those two apart.
  if (answer.value("status", 0) != 2 || !answer["message"].is_object()) return 0;
  return answer["message"].value("code", 0L);
}

std::string errorText(const Json& answer) {
  if (!answer.is_object() || !answer["message"].is_object()) return "";
  return answer["message"].value("message", "");
}

// Only the photos permission varies; assetsLibrary is always authorized, and the version defaults
// to "15.0".
Json device(const std::string& photosStatus, const std::string& version = "15.0") {
  return {{"systemVersion", version},
          {"permissions", {{"photos", photosStatus}, {"assetsLibrary", "authorized"}}}};
}

TEST(PGGallerySaveHostAppTest, LocalFilesAndWebImagesBecomeLibraryItems) {
  Stage stage;
  fs::path docs = stage.documents(device("authorized"));
  const auto picture = photos::jpeg(60, 40);
  const auto png = photos::png(24, 24);
  photos::write(docs / "pic.jpg", picture);
  // The name holds spaces and the UTF-8 bytes of "ü", to exercise an absolute path that needs
  // escaping.
  photos::write(docs / "a b \xC3\xBC.jpg", photos::jpeg(30, 30));
  photos::write(docs / "url one.png", png);
  omvi::testing::media::writeVideo(docs / "clip.mp4", photos::clip(64, 48, 25, 50));
  std::ofstream(docs / "notes.txt") << "no picture";

  const std::string served(picture.begin(), picture.end());
  omvi::testing::LoopbackServer server;
  // The server hands out the same JPEG bytes as pic.jpg, so the web save can be matched by size.
  server.server().Get("/photo.jpg", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(served, "image/jpeg");
  });
  server.start();
  std::string nobody;
  {
    // This server is destroyed at the end of the block, so its URL is used after it has stopped
    // and gives a fetch that cannot succeed.
    omvi::testing::LoopbackServer closed;
    closed.start();
    nobody = closed.url("/photo.jpg");
  }

  const std::string fileUrl = ns::Url::fileUrlWithPath(docs / "url one.png").absoluteString();
  // Five saves are expected to succeed (cb1 to cb5) and six to be refused (e1 to e6), with one
  // listing at the end.
  PageScript script =
      save("cb1", "_doc/pic.jpg") + save("cb2", (docs / "a b \xC3\xBC.jpg").string()) +
      save("cb3", fileUrl) + save("cb4", "_doc/clip.mp4") + save("cb5", server.url("/photo.jpg")) +
      save("e1", "") + save("e2", 42) + save("e3", "/etc/hosts") + save("e4", nobody) +
      save("e5", "_doc/notes.txt") + save("e6", "_doc/missing.jpg") + line({{"library", "list"}});
  HostRun run = stage.run(device("authorized"), script);
  ASSERT_EQ(run.status, 0) << run.errors;
  // What the media libraries write while a picture is looked at is told under the line playing.
  std::istringstream told(run.errors);
  // Any line on standard error must begin with "line ".
  for (std::string text; std::getline(told, text);) {
    EXPECT_TRUE(text.starts_with("line ")) << text;
  }

  struct Saved {
    const char* cb;
    std::string path;
    std::size_t size;
    int mediaType;
  };
  // Each success answers a file URL of the source; the expected size is the size of the bytes
  // written, or the file on disk where the writer chose the size.
  const Saved saved[] = {
      {"cb1", ns::Url::fileUrlWithPath(docs / "pic.jpg").absoluteString(), picture.size(), 1},
      {"cb2", ns::Url::fileUrlWithPath(docs / "a b \xC3\xBC.jpg").absoluteString(),
       fs::file_size(docs / "a b \xC3\xBC.jpg"), 1},
      {"cb3", fileUrl, png.size(), 1},
      {"cb4", ns::Url::fileUrlWithPath(docs / "clip.mp4").absoluteString(),
       fs::file_size(docs / "clip.mp4"), 2},
  };
  auto items = listed(run);
  // Seven seeded items plus five saves make 12.
  ASSERT_EQ(items.size(), 7u + 5u) << "each save adds one item; the refusals add none\n"
                                   << Json(run.lines).dump();
  const std::set<std::string> seeded = {"a_portrait.jpg", "b_square.png", "c_anim.gif",
                                        "d_clip.mp4",     "e_slomo.mp4",  "f_beach.jpg",
                                        "g_old.jpg"};
  std::map<std::size_t, int> newSizes;
  for (const auto& [id, item] : items) {
    // Only items whose filename is not one of the seeded names are counted; cb1 and cb5 share a
    // size, so that size counts 2.
    if (!seeded.count(item["filename"].get<std::string>())) newSizes[item["size"]]++;
  }
  for (const auto& s : saved) {
    SCOPED_TRACE(s.cb);
    Json answer = run.answer(s.cb);
    ASSERT_EQ(answer.value("status", 0), 1) << answer.dump();
    EXPECT_EQ(answer["message"]["path"], s.path);
    EXPECT_GE(newSizes[s.size], 1) << "an item with the file's size";
  }
  bool videoListed = false;
  for (const auto& [id, item] : items) {
    if (item["filename"] == "clip.mp4") {
      videoListed = true;
      EXPECT_EQ(item["mediaType"], 2);
      EXPECT_NEAR(item["duration"].get<double>(), 2, 0.05);
    }
  }
  EXPECT_TRUE(videoListed);
  EXPECT_TRUE(fs::exists(docs / "pic.jpg")) << "saving copies, the page's file stays";

  // The web image: the assets library's URL of the new item, stored byte for byte.
  Json web = run.answer("cb5");
  ASSERT_EQ(web.value("status", 0), 1) << web.dump();
  std::string assetUrl = web["message"]["path"];
  ASSERT_EQ(assetUrl.rfind("assets-library://asset/asset.JPG?id=", 0), 0u) << assetUrl;
  std::string uuid = assetUrl.substr(std::string("assets-library://asset/asset.JPG?id=").size());
  uuid = uuid.substr(0, uuid.find('&'));
  ASSERT_TRUE(items.count(uuid + "/L0/001")) << assetUrl;
  EXPECT_EQ(items[uuid + "/L0/001"]["size"], picture.size());

  // The empty string, the number 42 and the absolute path outside the app all give -3.
  for (const char* cb : {"e1", "e2", "e3"}) {
    SCOPED_TRACE(cb);
    EXPECT_EQ(errorCode(run.answer(cb)), -3) << run.answer(cb).dump();
  }
  // The closed server, the text file and the missing file are each refused with status 2, a
  // nonzero code and some text.
  for (const char* cb : {"e4", "e5", "e6"}) {
    SCOPED_TRACE(cb);
    Json answer = run.answer(cb);
    EXPECT_EQ(answer.value("status", 0), 2) << answer.dump();
    EXPECT_NE(errorCode(answer), 0);
    EXPECT_FALSE(errorText(answer).empty());
  }
}

// A WAV of a second of silence at 8 kHz, mono.
std::string silentWav() {
  // Writes v little-endian in the given number of bytes; le(16000, 4) gives the bytes 80 3E 00 00.
  auto le = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
  };
  // 8000 samples a second at 16 bits, mono, is 16000 bytes per second, so the data is one second
  // long and the RIFF size is 36 + 16000 = 16036.
  const std::uint32_t data = 16000;
  return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
         le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4) + std::string(data, '\0');
}

TEST(PGGallerySaveHostAppTest, SavingAPictureTellsNothingOfAVideoProbe) {
  Stage stage;
  fs::path docs = stage.documents(device("authorized"));
  photos::write(docs / "pic.jpg", photos::jpeg(40, 30));
  photos::write(docs / "pic.png", photos::png(20, 20));
  HostRun run =
      stage.run(device("authorized"), save("jpg", "_doc/pic.jpg") + save("png", "_doc/pic.png") +
                                          line({{"library", "list"}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.answer("jpg").value("status", 0), 1) << run.answer("jpg");
  EXPECT_EQ(run.answer("png").value("status", 0), 1) << run.answer("png");
  // Both saved as photos, and standard error holds nothing about them.
  std::set<std::string> photosSaved;
  for (const auto& [id, item] : listed(run)) {
    if (item.value("mediaType", 0) == 1) photosSaved.insert(item.value("filename", ""));
  }
  EXPECT_TRUE(photosSaved.contains("pic.jpg") && photosSaved.contains("pic.png"));
  // The errors must contain neither the text "whitelist" nor "_pipe]".
  EXPECT_EQ(run.errors.find("whitelist"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("_pipe]"), std::string::npos) << run.errors;
}

TEST(PGGallerySaveHostAppTest, ASoundFileOrAPictureThatCannotBeDecodedIsRefusedNotSaved) {
  Stage stage;
  fs::path docs = stage.documents(device("authorized"));
  std::ofstream(docs / "voice.wav", std::ios::binary) << silentWav();
  // A PNG whose header reads well and whose pixel data is damaged.
  auto damaged = photos::png(24, 24);
  // XOR with 0x5A flips bytes from index 41 on, leaving the first 41 bytes and the last 16
  // untouched.
  for (std::size_t i = 41; i + 16 < damaged.size(); ++i) damaged[i] ^= 0x5A;
  photos::write(docs / "damaged.png", damaged);
  HostRun run = stage.run(device("authorized"),
                          line({{"library", "list"}}) + save("wav", "_doc/voice.wav") +
                              save("png", "_doc/damaged.png") + line({{"library", "list"}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const char* cb : {"wav", "png"}) {
    SCOPED_TRACE(cb);
    const Json answer = run.answer(cb);
    // The photo library's own refusal of a resource it cannot take.
    EXPECT_EQ(errorCode(answer), 3302) << answer.dump();
    EXPECT_FALSE(errorText(answer).empty());
    // A single answer per callback shows the refusal was not followed by a second answer.
    EXPECT_EQ(run.answers(cb).size(), 1u);
  }
  const auto lists = run.with("library");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0]["library"].size(), lists[1]["library"].size()) << "nothing was added";
}

TEST(PGGallerySaveHostAppTest, PermissionsAnswerOrSave) {
  struct Case {
    const char* name;
    Json device;
    long code;  // 0: saved
    const char* message;
  };
  // A notDetermined status with a permissionAnswers entry has the prompt answered authorized;
  // askedNo answers it denied.
  Json askedYes = device("notDetermined");
  askedYes["permissionAnswers"] = {{"photos", "authorized"}};
  Json askedNo = device("notDetermined");
  askedNo["permissionAnswers"] = {{"photos", "denied"}};
  const Case cases[] = {
      {"restricted", device("restricted"), 1, "No access: PHAuthorizationStatusRestricted"},
      {"denied", device("denied"), 2, "No access: PHAuthorizationStatusDenied"},
      {"asked, yes", askedYes, 0, ""},
      {"asked, no", askedNo, 2, "No access: PHAuthorizationStatusDenied"},
      {"limited", device("limited"), 0, ""},
      {"limited on iOS 13", device("limited", "13.0"), 0, ""},
  };
  // Each case builds a fresh Stage and learns its documents root under its own device, so one
  // case's permission state does not carry into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stage stage;
    fs::path docs = stage.documents(c.device);
    photos::write(docs / "pic.jpg", photos::jpeg(20, 20));
    HostRun run = stage.run(c.device, save("cb", "_doc/pic.jpg") + line({{"library", "list"}}));
    ASSERT_EQ(run.status, 0) << run.errors;
    Json answer = run.answer("cb");
    // A code of 0 in the table means a success is expected; any other value is compared with the
    // error code and message.
    if (c.code == 0) {
      EXPECT_EQ(answer.value("status", 0), 1) << answer.dump();
    } else {
      EXPECT_EQ(errorCode(answer), c.code) << answer.dump();
      EXPECT_EQ(errorText(answer), c.message);
    }
  }
}

// A save opens the file its walk reached from a root: a link staying inside saves, one leading
// out (to a canary beside the data folder) answers the path error with the one refusal text, a
// place that is missing answers the system's cause, and "_doc/../www/", which stays inside, is
// no refusal.
TEST(PGGallerySaveHostAppTest, ALinkInsideSavesAndOneLeadingOutIsRefusedWithThePathError) {
  Stage stage;
  fs::path docs = stage.documents(device("authorized"));
  const fs::path outside = omvi::testing::sandbox() / "outside";
  fs::create_directories(outside);
  fs::create_directories(docs / "sub");
  const auto mine = photos::jpeg(20, 20);
  const auto canary = photos::jpeg(36, 12);
  // The canary is told apart from the photo inside by size alone, so the two must differ.
  ASSERT_NE(mine.size(), canary.size());
  photos::write(docs / "sub" / "pic.jpg", mine);
  photos::write(outside / "canary.jpg", canary);
  // "in" links to a folder inside the documents root; "out" links to the canary's folder beside
  // it.
  fs::create_directory_symlink(docs / "sub", docs / "in");
  fs::create_directory_symlink(outside, docs / "out");
  HostRun run = stage.run(
      device("authorized"),
      save("in", "_doc/in/pic.jpg") + save("out", "_doc/out/canary.jpg") +
          save("abs", (outside / "canary.jpg").string()) +
          save("url", ns::Url::fileUrlWithPath(docs / "out" / "canary.jpg").absoluteString()) +
          save("up", "_doc/in/../../" + docs.filename().string() + "/sub/pic.jpg") +
          save("www", "_doc/../www/none.jpg") + save("missing", "_doc/sub/none.jpg") +
          line({{"library", "list"}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.answer("in").value("status", 0), 1) << run.answer("in").dump();
  for (const char* cb : {"out", "abs", "url"}) {
    SCOPED_TRACE(cb);
    // The whole message object must match, code and text, and each callback must answer only once.
    EXPECT_EQ(
        run.answer(cb)["message"],
        Json({{"code", -3}, {"message", "Not supported: the path is outside the app's sandbox"}}));
    EXPECT_EQ(run.answers(cb).size(), 1u);
  }
  for (const char* cb : {"www", "missing"}) {
    SCOPED_TRACE(cb);
    EXPECT_EQ(run.answer(cb)["message"],
              Json({{"code", -3}, {"message", "No such file or directory"}}));
  }
  int saved = 0;
  for (const auto& [id, item] : listed(run)) {
    EXPECT_NE(item["size"], canary.size()) << "the canary was saved";
    if (item["size"] == mine.size()) ++saved;
  }
  EXPECT_GE(saved, 1);
  // The "up" path climbs out through the link and back in by the documents folder's own name, and
  // it must still get an error status.
  EXPECT_EQ(run.answer("up").value("status", 0), 2) << run.answer("up").dump();
}

// Saves of "_doc/sub/pic.jpg" while another process swaps "sub" for a link to a folder outside
// in a tight loop: each save is of the picture inside or refused, never of the canary.
TEST(PGGallerySaveHostAppTest, AFolderSwappedForALinkOutsideNeverSavesTheCanary) {
  Stage stage;
  fs::path docs = stage.documents(device("authorized"));
  const fs::path outside = omvi::testing::sandbox() / "outside";
  fs::create_directories(outside);
  fs::create_directories(docs / "sub");
  const auto mine = photos::jpeg(8, 8);
  const auto canary = photos::jpeg(24, 6);
  ASSERT_NE(mine.size(), canary.size());
  photos::write(docs / "sub" / "pic.jpg", mine);
  photos::write(outside / "pic.jpg", canary);
  // "swap" starts as the link leading out; the swapper trades its name with "sub" again and again.
  fs::create_directory_symlink(outside, docs / "swap");
  constexpr int kTries = 1500;
  PageScript script;
  // 1500 saves of the same path widen the window in which a save can land while "sub" is the link.
  for (int i = 0; i < kTries; ++i) script += save("s" + std::to_string(i), "_doc/sub/pic.jpg");
  script += line({{"library", "list"}});
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // An O_PATH handle on the documents folder lets renameat2 work relative to it without
    // reopening the folder on each pass.
    const int folder = ::open(docs.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (!stop.load(std::memory_order_relaxed)) {
      ::renameat2(folder, "sub", folder, "swap", RENAME_EXCHANGE);
    }
    ::close(folder);
  });
  HostRun run = stage.run(device("authorized"), script);
  // The loop stops only after the whole run has played, so every save races the swapping.
  stop = true;
  swapper.join();
  ASSERT_EQ(run.status, 0) << run.errors;
  int escapes = 0, saved = 0;
  for (const auto& [id, item] : listed(run)) {
    if (item["size"] == canary.size()) ++escapes;
    if (item["size"] == mine.size()) ++saved;
  }
  EXPECT_EQ(escapes, 0) << "of " << kTries << " saves, " << saved << " saved";
  EXPECT_GT(saved, 0);
  // The canary itself must keep its size.
  EXPECT_EQ(fs::file_size(outside / "pic.jpg"), canary.size());
  // Records how many saves got through, so the share of saves refused during swapping shows in the
  // test report.
  RecordProperty("saved", saved);
}

}  // namespace
