// The gallery's picker on a roll like a phone's, played through hostapp: a broken JPEG beside good
// photos, a second pick while a picker is up or the photo question is open, a pick right after an
// answered one, a video whose download fails and asks to retry, and a video kept in iCloud.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "testing/MediaClip.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/plugins/gallery/GalleryFiles.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace photos = omvi::testing::photos;
using omvi::testing::exec;
using omvi::testing::HostRun;
using namespace gallery_test;

// Screenshots come out at three pixels per point, so point rects from a find are multiplied by
// this before sampling a picture.
constexpr double kCameraRollScale = 3;

// Each test gets its own photo roll: a "roll" folder in the sandbox with the library's seed photos
// under "seed". `work` must stay declared before `seed`, because `seed` is built from it.
struct Roll {
  fs::path work = omvi::testing::sandbox() / "roll";
  fs::path seed = work / "seed";

  // The whole folder is removed up front, so a test starts with no seed photos, data or
  // screenshots left by an earlier test.
  Roll() { fs::remove_all(work); }

  // playSeeded adds the seed to `library` and clears work/"data" on every play. A probe run and
  // the run after it therefore start from the same seed with fresh data, and the grid lays out the
  // same way both times.
  HostRun play(const PageScript& script, Json library = Json::object()) {
    return playSeeded(work, seed, script, std::move(library));
  }
};

using Rect = std::vector<double>;

// The rects of a find line, left to right and top to bottom.
std::vector<Rect> rectsOf(const Json& found) {
  // Each found entry is read as x, y, width and height.
  std::vector<Rect> out;
  for (const auto& r : found) out.push_back({r[0], r[1], r[2], r[3]});
  // Cells are sorted by y, then by x within a row, so rects at y 100 x 125, y 0 x 0 and y 100 x 0
  // come out as (0,0), (0,100), (125,100). Rows must share exactly the same y for this order to
  // hold.
  std::sort(out.begin(), out.end(),
            [](const Rect& a, const Rect& b) { return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0]; });
  return out;
}

// A point 12 points in from the cell's top right corner. For a cell {0, 100, 124, 124} that is
// (112, 112).
Json cameraRollSelectPoint(const Rect& cell) {
  return Json::array({cell[0] + cell[2] - 12, cell[1] + 12});
}

// Samples the middle of the cell's width, 70% of the way down, well below the corner that
// cameraRollSelectPoint taps. For {0, 100, 124, 124} this reads pixel (186, 560) of the
// screenshot.
cg::Pixel pixelIn(const cg::Image& shot, const Rect& cell) {
  return shot.pixelAt(static_cast<int>((cell[0] + cell[2] / 2) * kCameraRollScale),
                      static_cast<int>((cell[1] + cell[3] * 0.7) * kCameraRollScale));
}

// The code of an error answer: an error object's "code" or a bare number.
long codeOf(const Json& answer) {
  // The answer's "message" may be an object or a bare number.
  const Json& m = answer["message"];
  // An object without "code" gives 0, and so does a message that is neither an object nor a
  // number. The tests only expect nonzero codes, so 0 always fails their checks.
  if (m.is_object()) return m.value("code", 0L);
  return m.is_number() ? m.get<long>() : 0;
}

// Opens the picker for several photos, at most three, and answers on the "cb" callback.
const Json kOpenCameraRoll = {"cb", {{"multiple", true}, {"maximum", 3}}};

TEST(PGGalleryCameraRollHostAppTest, ABrokenPhotoNeverShowsAnotherPictureAndDoneStillAnswers) {
  // Three photos in a grid of one row, sorted oldest first, so cells[0], cells[1] and cells[2] are
  // red, broken and green.
  Roll roll;
  // Oldest first: red, the broken one (its header promises a blue 4032 x 3024 photo), green.
  photos::write(roll.seed / "a_red.jpg",
                photos::jpeg(4032, 3024, 1, "2021:01:01 00:00:00", 0xFFE02020));
  // The broken file keeps the first third of this JPEG's bytes (integer division). Its header
  // survives, so the library still lists it.
  auto blue = photos::jpeg(4032, 3024, 1, "2021:01:02 00:00:00", 0xFF2020E0);
  photos::write(roll.seed / "b_broken.jpg",
                std::vector<std::uint8_t>(blue.begin(), blue.begin() + blue.size() / 3));
  photos::write(roll.seed / "c_green.jpg",
                photos::jpeg(4032, 3024, 1, "2021:01:03 00:00:00", 0xFF20E020));

  // The probe run only finds where the cells lie; the run that follows taps at those places.
  HostRun probe = roll.play(exec("Gallery", "pick", kOpenCameraRoll) + line({{"advance", 2}}) +
                            line({{"find", "QNKVAssetCell"}}));
  ASSERT_EQ(probe.status, 0) << probe.errors;
  ASSERT_FALSE(probe.with("found").empty());
  auto cells = rectsOf(probe.with("found")[0]["found"]);
  // The broken photo still takes a cell, which is why three are expected rather than two.
  ASSERT_EQ(cells.size(), 3u) << "the broken file is listed too";

  fs::path before = roll.work / "before.png";
  fs::path after = roll.work / "after.png";
  // Each select reloads the grid, so every cell is given its item again.
  HostRun run = roll.play(
      exec("Gallery", "pick", kOpenCameraRoll) + line({{"advance", 2}}) +
      line({{"screenshot", before.string()}}) + line({{"tap", cameraRollSelectPoint(cells[1])}}) +
      line({{"advance", 0.5}}) + line({{"tap", cameraRollSelectPoint(cells[0])}}) +
      line({{"advance", 0.5}}) + line({{"tap", cameraRollSelectPoint(cells[2])}}) +
      line({{"advance", 0.5}}) + line({{"tap", cameraRollSelectPoint(cells[2])}}) +
      line({{"advance", 0.5}}) + line({{"screenshot", after.string()}}) +
      line({{"tap", "Done(2)"}}) +
      line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 120}}));
  // The taps select broken, red and green, then tap green again, which leaves two selected and
  // makes the button read "Done(2)".
  ASSERT_EQ(run.status, 0) << run.errors;

  // The broken cell must stay dark both before any select and after the selects have reloaded the
  // grid.
  for (const fs::path& shot : {before, after}) {
    SCOPED_TRACE(shot.filename().string());
    auto image = decode(shot);
    ASSERT_TRUE(image);
    cg::Pixel red = pixelIn(*image, cells[0]);
    cg::Pixel broken = pixelIn(*image, cells[1]);
    cg::Pixel green = pixelIn(*image, cells[2]);
    EXPECT_GT(red.r, 180);
    EXPECT_GT(green.g, 180);
    // Every channel below 80 means the broken cell shows no photo at all, not even one of its
    // neighbours.
    EXPECT_LT(std::max({broken.r, broken.g, broken.b}), 80)
        << "the broken cell shows a picture: " << int(broken.r) << "," << int(broken.g) << ","
        << int(broken.b);
  }

  // Of the two selected, only the red photo can be read, so the answer holds one file.
  auto answers = run.answers("cb");
  ASSERT_EQ(answers.size(), 1u) << "Done answers once";
  ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
  Json files = answers[0]["message"]["files"];
  ASSERT_EQ(files.size(), 1u) << "the broken photo is left out";
  auto picture = decode(fileOf(files[0]));
  ASSERT_TRUE(picture);
  // The centre pixel tells the red photo apart from the blue one the broken header promised.
  cg::Pixel p = picture->pixelAt(picture->width() / 2, picture->height() / 2);
  EXPECT_GT(p.r, 180) << "the red photo";
  EXPECT_LT(p.b, 80);
}

TEST(PGGalleryCameraRollHostAppTest, DoneWithOnlyABrokenPhotoAnswersNoPhoto) {
  Roll roll;
  // The same truncated JPEG, this time alone in the roll.
  auto blue = photos::jpeg(4032, 3024, 1, "2021:01:02 00:00:00", 0xFF2020E0);
  photos::write(roll.seed / "broken.jpg",
                std::vector<std::uint8_t>(blue.begin(), blue.begin() + blue.size() / 3));
  HostRun probe = roll.play(exec("Gallery", "pick", kOpenCameraRoll) + line({{"advance", 2}}) +
                            line({{"find", "QNKVAssetCell"}}));
  ASSERT_EQ(probe.status, 0) << probe.errors;
  ASSERT_FALSE(probe.with("found").empty());
  auto cells = rectsOf(probe.with("found")[0]["found"]);
  ASSERT_EQ(cells.size(), 1u);
  // After the final answer the script waits two more seconds and finds cells again, to see whether
  // the picker is still on screen.
  HostRun run =
      roll.play(exec("Gallery", "pick", kOpenCameraRoll) + line({{"advance", 2}}) +
                line({{"tap", cameraRollSelectPoint(cells[0])}}) + line({{"advance", 0.5}}) +
                line({{"tap", "Done(1)"}}) +
                line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 60}}) +
                line({{"advance", 2}}) + line({{"find", "QNKVAssetCell"}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto answers = run.answers("cb");
  ASSERT_EQ(answers.size(), 1u);
  // With nothing readable picked, Done answers an error with code -4 instead of an empty file
  // list.
  EXPECT_EQ(answers[0]["status"], 2);
  EXPECT_EQ(codeOf(answers[0]), -4) << answers[0].dump();
  auto finds = run.with("found");
  ASSERT_EQ(finds.size(), 1u);
  // No cells found after the answer shows that the picker has gone.
  EXPECT_TRUE(finds[0]["found"].empty()) << "the picker closed";
}

TEST(PGGalleryCameraRollHostAppTest, ASecondPickWhileOneIsUpIsRefusedAndLeavesTheFirst) {
  Roll roll;
  photos::write(roll.seed / "a_red.jpg",
                photos::jpeg(400, 300, 1, "2021:01:01 00:00:00", 0xFFE02020));
  // The second pick answers on its own callback, "cb2", so its answer can be told from the
  // first's.
  const Json second = {"cb2", {{"multiple", false}}};
  // The second pick is sent while the first picker is up. The close tap then answers the first
  // pick, and the script waits for that answer.
  HostRun run = roll.play(exec("Gallery", "pick", kOpenCameraRoll) + line({{"advance", 2}}) +
                          exec("Gallery", "pick", second) + line({{"advance", 2}}) +
                          line({{"find", "QNKVAssetCell"}}) + line({{"tap", " \u2715"}}) +
                          line({{"wait", "callback"}, {"callback", "cb"}, {"timeout", 10}}) +
                          line({{"advance", 1}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto seconds = run.answers("cb2");
  ASSERT_EQ(seconds.size(), 1u) << "the second call is answered, once";
  EXPECT_EQ(seconds[0]["status"], 2);
  // Code 7 is what the refused second pick answers.
  EXPECT_EQ(codeOf(seconds[0]), 7) << seconds[0].dump();
  auto finds = run.with("found");
  ASSERT_EQ(finds.size(), 1u);
  // A single cell from a one-photo roll means only one picker is showing.
  EXPECT_EQ(finds[0]["found"].size(), 1u) << "one picker, one cell";
  auto firsts = run.answers("cb");
  ASSERT_EQ(firsts.size(), 1u) << "the first call keeps its own answer";
  // -2 is the code that closing the picker with the close button answers.
  EXPECT_EQ(codeOf(firsts[0]), -2);
}

// The first pick waits for the photo question when the second comes: the second is refused, and
// the picker the answer opens is the first's, whose cancel answers it once.
TEST(PGGalleryCameraRollHostAppTest, APickWhileAnotherWaitsForThePhotoQuestionIsRefused) {
  Roll roll;
  photos::write(roll.seed / "a_red.jpg",
                photos::jpeg(400, 300, 1, "2021:01:01 00:00:00", 0xFFE02020));
  // Photos start as not determined and the question is answered "authorized". playSeeded cannot
  // set "permissionAnswers", so the device is built here.
  const Json device = {
      {"systemVersion", "15.0"},
      {"permissions", {{"photos", "notDetermined"}, {"assetsLibrary", "authorized"}}},
      {"permissionAnswers", {{"photos", "authorized"}}},
      {"photoLibrary", {{"seed", roll.seed.string()}}}};
  // Both picks are sent before any time passes, so the second arrives while the first is still
  // waiting on the photo question.
  const PageScript script =
      exec("Gallery", "pick", kOpenCameraRoll) +
      exec("Gallery", "pick", {"cb2", {{"multiple", false}}}) + line({{"advance", 2}}) +
      line({{"find", "QNKVAssetCell"}}) + line({{"tap", " \u2715"}}) +
      line({{"wait", "callback"}, {"callback", "cb"}, {"timeout", 10}}) + line({{"advance", 1}});
  // This play does not clear the data folder the way playSeeded does; the Roll constructor already
  // removed the whole work folder.
  HostRun run = script.play({.data = roll.work / "data", .work = roll.work, .device = device});
  ASSERT_EQ(run.status, 0) << run.errors;
  auto seconds = run.answers("cb2");
  ASSERT_EQ(seconds.size(), 1u) << "the second call is answered, once";
  EXPECT_EQ(codeOf(seconds[0]), 7) << seconds[0].dump();
  auto finds = run.with("found");
  ASSERT_EQ(finds.size(), 1u);
  EXPECT_EQ(finds[0]["found"].size(), 1u) << "the question's answer opened the picker";
  auto firsts = run.answers("cb");
  ASSERT_EQ(firsts.size(), 1u) << "the first call keeps its answer\n" << run.errors;
  EXPECT_EQ(codeOf(firsts[0]), -2) << firsts[0].dump();
}

// Once a pick is answered the next one is taken, while the first picker is still leaving: after a
// video, after a photo.
TEST(PGGalleryCameraRollHostAppTest, APickRightAfterAnAnsweredPickIsTaken) {
  Roll roll;
  photos::write(roll.seed / "a_red.jpg",
                photos::jpeg(400, 300, 1, "2021:01:01 00:00:00", 0xFFE02020));
  // A photo and a video let the "image" and "video" filters each leave exactly one cell.
  omvi::testing::media::writeVideo(roll.seed / "clip.mp4", photos::clip(64, 48, 25, 25));
  // The one cell a filtered grid shows, by its select button.
  const Json selectTheCell = {
      {"tap", {{"in", {{"class", "QNKVAssetCell"}}}, {"at", Json::array({0.87, 0.13})}}}};
  // One pick through the filtered grid: select its one cell, press "Done(1)" and wait for the
  // final answer on `cb`.
  auto pickOne = [&](const std::string& cb, const char* filter) {
    return exec("Gallery", "pick", {cb, {{"filter", filter}}}) + line({{"advance", 2}}) +
           line(selectTheCell) + line({{"advance", 0.5}}) + line({{"tap", "Done(1)"}}) +
           line({{"wait", "callback"}, {"callback", cb}, {"final", true}, {"timeout", 120}});
  };
  // The photo pick and the last pick are each sent right after the previous answer, with no time
  // for the earlier picker to leave. The last one is then closed with the close button.
  const PageScript script = pickOne("video", "video") + pickOne("photo", "image") +
                            exec("Gallery", "pick", {"last", Json::object()}) +
                            line({{"advance", 2}}) + line({{"find", "QNKVAssetCell"}}) +
                            line({{"tap", " \u2715"}}) +
                            line({{"wait", "callback"}, {"callback", "last"}, {"timeout", 10}});
  HostRun run = roll.play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  // Each filtered pick is answered once, with one file.
  for (const char* cb : {"video", "photo"}) {
    SCOPED_TRACE(cb);
    auto answers = run.answers(cb);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
    EXPECT_EQ(answers[0]["message"]["files"].size(), 1u) << answers[0].dump();
  }
  auto finds = run.with("found");
  ASSERT_EQ(finds.size(), 1u);
  // One cell means the last picker opened even though it was asked for while the photo picker was
  // still leaving.
  EXPECT_EQ(finds[0]["found"].size(), 1u) << "the last picker came";
  auto lasts = run.answers("last");
  ASSERT_EQ(lasts.size(), 1u);
  // The last pick was closed, so its answer carries -2.
  EXPECT_EQ(codeOf(lasts[0]), -2) << lasts[0].dump();
}

TEST(PGGalleryCameraRollHostAppTest, AVideoWhoseDownloadFailsAsksToRetryOrCancel) {
  Roll roll;
  // Filter "none" shows both the still and the clip.
  const Json open = {"cb", {{"multiple", true}, {"maximum", 3}, {"filter", "none"}}};
  // Oldest first: the still (dated 2021 by its EXIF), then the clip (dated now).
  photos::write(roll.seed / "still.jpg", photos::jpeg(40, 40, 1, "2021:01:01 00:00:00"));
  omvi::testing::media::writeVideo(roll.seed / "clip.mp4", photos::clip(320, 240, 25, 25));
  HostRun probe = roll.play(exec("Gallery", "pick", open) + line({{"advance", 2}}) +
                            line({{"find", "QNKVAssetCell"}}));
  ASSERT_EQ(probe.status, 0) << probe.errors;
  ASSERT_FALSE(probe.with("found").empty());
  auto cells = rectsOf(probe.with("found")[0]["found"]);
  ASSERT_EQ(cells.size(), 2u);
  // Sorted by reading order, the clip, which is newer, is the second cell.
  const Rect video = cells[1];

  // `fails` goes into the library's cloud settings as given. The Retry case passes 1 and the
  // Cancel case passes true.
  struct Case {
    const char* button;
    Json fails;
    bool file;
  };
  // Retry is expected to end with a file and Cancel with an error.
  for (const Case& c : {Case{"Retry", 1, true}, Case{"Cancel", true, false}}) {
    SCOPED_TRACE(c.button);
    // Only the clip is in the cloud: a two-second download, failing as the case says, with
    // "videoOnly" set.
    const Json cloud = {
        {"inCloud", {{"clip.mp4", {{"seconds", 2}, {"fails", c.fails}, {"videoOnly", true}}}}}};
    // The prompt text is searched for twice: after the failed download, and again once the answer
    // has come.
    HostRun run = roll.play(
        exec("Gallery", "pick", open) + line({{"advance", 2}}) +
            line({{"tap", cameraRollSelectPoint(video)}}) + line({{"advance", 0.5}}) +
            line({{"tap", "Done(1)"}}) + line({{"advance", 3}}) +
            line({{"find", "File download failed, try to download again?"}}) +
            line({{"tap", c.button}}) + line({{"advance", 3}}) +
            line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 120}}) +
            line({{"find", "File download failed, try to download again?"}}),
        cloud);
    ASSERT_EQ(run.status, 0) << run.errors;
    auto finds = run.with("found");
    // The first find must see the prompt and the second must not, which shows it was asked only
    // once.
    ASSERT_EQ(finds.size(), 2u);
    EXPECT_EQ(finds[0]["found"].size(), 1u) << "the prompt after the failed download";
    EXPECT_TRUE(finds[1]["found"].empty()) << "asked once";
    auto answers = run.answers("cb");
    ASSERT_EQ(answers.size(), 1u);
    if (c.file) {
      ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
      Json files = answers[0]["message"]["files"];
      ASSERT_EQ(files.size(), 1u);
      // After Retry the answered file exists on disk.
      EXPECT_TRUE(fs::exists(fileOf(files[0]))) << files[0];
    } else {
      EXPECT_EQ(answers[0]["status"], 2);
      // Cancel answers an error with code -5.
      EXPECT_EQ(codeOf(answers[0]), -5) << answers[0].dump();
    }
  }
}

// A video kept in iCloud, its picture too: Done downloads it under the sync alert and hands it
// over, alone or beside a photo; a download that fails answers error 1 naming the video.
TEST(PGGalleryCameraRollHostAppTest, AVideoInTheCloudIsPickedOnceDownloadedOrItsFailureNamed) {
  Roll roll;
  // Oldest first: the still (dated 2021 by its EXIF), then the clip (dated now).
  photos::write(roll.seed / "still.jpg",
                photos::jpeg(40, 40, 1, "2021:01:01 00:00:00", 0xFF20E020));
  omvi::testing::media::writeVideo(roll.seed / "clip.mp4", photos::clip(320, 240, 25, 25));
  // Taps 80% across and 20% down the cell with the given index, then waits half a second for the
  // grid to reload.
  auto select = [](int index) {
    return line({{"tap",
                  {{"in", {{"class", "QNKVAssetCell"}, {"index", index}}},
                   {"at", Json::array({0.8, 0.2})}}}}) +
           line({{"advance", 0.5}});
  };
  struct Case {
    const char* name;
    Json options;
    bool withPhoto;
    bool fails;
  };
  // The video is picked either alone or beside the still, and its download either succeeds or
  // fails.
  for (const Case& c :
       {Case{"alone", {{"filter", "video"}}, false, false},
        Case{"beside a photo", {{"multiple", true}, {"filter", "none"}}, true, false},
        Case{"alone, failing", {{"filter", "video"}}, false, true},
        Case{"beside a photo, failing", {{"multiple", true}, {"filter", "none"}}, true, true}}) {
    SCOPED_TRACE(c.name);
    // The clip's download takes three seconds. When the still is picked, it too is in the cloud
    // with a two-second download, but it never fails.
    Json cloud = {{"clip.mp4", {{"seconds", 3}, {"fails", c.fails}}}};
    if (c.withPhoto) cloud["still.jpg"] = {{"seconds", 2}};
    PageScript script = exec("Gallery", "pick", {"cb", c.options}) + line({{"advance", 2}});
    // With the photo, the still (index 0) is selected before the clip (index 1).
    script += c.withPhoto ? select(0) + select(1) + line({{"tap", "Done(2)"}})
                          : select(0) + line({{"tap", "Done(1)"}});
    // The sync alert is looked for one second after Done, while the three-second download is still
    // running.
    script += line({{"advance", 1}}) + line({{"find", "Synchronizing photos from iCloud"}}) +
              line({{"advance", 3}}) +
              line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 120}});
    HostRun run = roll.play(script, {{"inCloud", cloud}});
    ASSERT_EQ(run.status, 0) << run.errors;
    auto finds = run.with("found");
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0]["found"].size(), 1u) << "the sync alert while the video downloads";
    auto answers = run.answers("cb");
    ASSERT_EQ(answers.size(), 1u);
    // A failing download answers error code 1, with a message that names "clip.mp4" in quotes.
    if (c.fails) {
      ASSERT_EQ(answers[0]["status"], 2) << answers[0].dump();
      EXPECT_EQ(codeOf(answers[0]), 1) << answers[0].dump();
      EXPECT_NE(answers[0]["message"].value("message", "").find("\"clip.mp4\""), std::string::npos)
          << answers[0].dump();
      // An error answer has no files, so the file checks are skipped.
      continue;
    }
    ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
    Json files = answers[0]["message"]["files"];
    ASSERT_EQ(files.size(), c.withPhoto ? 2u : 1u) << answers[0].dump();
    // Files come in the order selected, so beside the photo the clip is the second file.
    const fs::path video = fileOf(files[c.withPhoto ? 1 : 0]);
    // The handed-over video must be byte for byte the seeded clip.
    EXPECT_EQ(bytesOf(video), bytesOf(roll.seed / "clip.mp4")) << video;
    if (c.withPhoto) {
      auto still = decode(fileOf(files[0]));
      ASSERT_TRUE(still) << files[0];
      // The still was seeded green (0xFF20E020), so its pixel at (20, 20) must be strongly green.
      EXPECT_GT(still->pixelAt(20, 20).g, 180);
    }
  }
}

}  // namespace
