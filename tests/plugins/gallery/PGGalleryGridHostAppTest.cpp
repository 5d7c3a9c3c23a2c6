// The gallery's photo grid played through hostapp: selecting with the select buttons, Done and
// the files it answers, album switching, limited access, iCloud downloads, and cropping to a
// size in the photo editor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageSource.h"
#include "testing/MediaClip.h"
#include "testing/MediaProbe.h"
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

// Screenshots hold 3 pixels per point, so a point (x, y) is read at pixel (3x, 3y) in
// cellsByColour and the badge check. For example, point (48.75, 161.25) becomes pixel (146, 483)
// after truncation.
constexpr double kGridScale = 3;

// Four photos told apart by colour: a landscape-stored portrait, an upright landscape, a GIF and
// a small one; the camera roll lists them oldest first.
struct GridLibrary {
  // Each GridLibrary starts from this sandbox folder; the constructor empties it before writing
  // the seed.
  fs::path work = omvi::testing::sandbox() / "grid";
  // Photos written straight into the seed form the camera roll the grid opens on. The Trip
  // subfolder's photo is the one the album switch test finds under "Trip  (1)".
  fs::path seed = work / "seed";

  GridLibrary() {
    // The wipe comes first because tests such as ASingleVideoAnswersItsExport replace the seed's
    // contents. Without it, one test's files would leak into the next test's grid.
    fs::remove_all(work);
    // The red photo is the first one selected in SelectsInOrder, and its file comes back 1080 x
    // 1440.
    photos::write(seed / "a_turned.jpg",
                  photos::jpeg(4032, 3024, 6, "2021:01:01 00:00:00", 0xFFCC2020));
    // The green photo is answered as 1440 x 1080. It is also the photo the cloud test marks as not
    // yet downloaded.
    photos::write(seed / "b_upright.jpg",
                  photos::jpeg(4032, 3024, 1, "2021:01:02 00:00:00", 0xFF20CC20));
    // The GIF is the cell the colour check names blue. Its answer must equal these exact bytes, so
    // the pick hands it over unconverted.
    photos::write(seed / "c_anim.gif", photos::gif(16, 12, 3));
    // The orange photo is the fourth select, which the maximum of 3 in kOpenGrid turns away.
    photos::write(seed / "d_small.jpg", photos::jpeg(40, 40, 1, "2021:01:04 00:00:00", 0xFFFF9900));
    // Its date is the earliest of all, so it leads the oldest-first camera roll. That is the same
    // spot where it sits alone in the Trip album.
    photos::write(seed / "Trip" / "e_trip.jpg",
                  photos::jpeg(60, 40, 1, "2020:01:01 00:00:00", 0xFFFFFFFF));
  }

  // The defaults give full access and no library profile. The limited-access test passes a visible
  // list and "limited" instead, and the cloud test passes its download settings.
  HostRun play(const PageScript& script, Json library = Json::object(),
               const char* photosPermission = "authorized") {
    // Every play starts a fresh host run from work and seed, so state such as a selection never
    // carries over between plays.
    return playSeeded(work, seed, script, std::move(library), photosPermission);
  }
};

// The cells of a find line, named by the colour of their thumbnail in the screenshot.
std::map<std::string, std::vector<double>> cellsByColour(const Json& found, const fs::path& shot) {
  std::map<std::string, std::vector<double>> cells;
  auto image = decode(shot);
  // An undecodable screenshot yields an empty map, so the callers' size and count asserts fail
  // instead of reading a null image.
  if (!image) return cells;
  for (const auto& rect : found) {
    double x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    // The sample point is the cell's horizontal middle, 70% of the way down. This stays clear of
    // the select button in the top right corner that gridSelectPoint taps.
    cg::Pixel p = image->pixelAt(static_cast<int>((x + w / 2) * kGridScale),
                                 static_cast<int>((y + h * 0.7) * kGridScale));
    // Cells of an unknown colour share the key "?", and a later cell of the same colour overwrites
    // an earlier one. The map's size therefore counts distinct colours, not cells.
    std::string name = "?";
    if (p.r > 150 && p.g < 80 && p.b < 80) name = "red";
    if (p.g > 150 && p.r < 80 && p.b < 80) name = "green";
    if (p.b > 150 && p.r < 80 && p.g < 80) name = "blue";
    // The orange check comes after red. Orange (255, 153, 0) fails the red test on green > 80 and
    // passes this one.
    if (p.r > 200 && p.g > 100 && p.g < 200 && p.b < 80) name = "orange";
    if (p.r > 200 && p.g > 200 && p.b > 200) name = "white";
    cells[name] = {x, y, w, h};
  }
  return cells;
}

// The point of a cell's select button (its top right corner).
Json gridSelectPoint(const std::vector<double>& cell) {
  // The tap lands 12 points in from the right edge and 12 points down from the top, where the
  // select button sits.
  return Json::array({cell[0] + cell[2] - 12, cell[1] + 12});
}
Json centre(const std::vector<double>& cell) {
  // A tap at the centre opens the cell rather than selecting it. CropToSize relies on this to
  // reach the crop editor.
  return Json::array({cell[0] + cell[2] / 2, cell[1] + cell[3] / 2});
}

// The third argument, "max", is the callback id answered when a select would go past the maximum
// of 3.
const Json kOpenGrid = {"cb", {{"multiple", true}, {"maximum", 3}}, "max"};

std::size_t count(const HostRun& run, std::size_t findIndex) {
  auto finds = run.with("found");
  // A find index past the recorded finds counts as 0, so a missing find line reads as "nothing
  // found" instead of indexing out of range.
  return findIndex < finds.size() ? finds[findIndex]["found"].size() : 0;
}

// The grid's cells as the first run shows them.
std::map<std::string, std::vector<double>> gridCells(GridLibrary& library, const Json& pickArgs,
                                                     Json profileLibrary = Json::object()) {
  // Cell positions are measured in a separate run with the same pick arguments. The tests then tap
  // those positions in a second run, which must lay the grid out the same way.
  fs::path shot = library.work / "grid.png";
  HostRun run =
      library.play(exec("Gallery", "pick", pickArgs) + line({{"advance", 2}}) +
                       line({{"find", "QNKVAssetCell"}}) + line({{"screenshot", shot.string()}}),
                   profileLibrary);
  EXPECT_EQ(run.status, 0) << run.errors;
  auto finds = run.with("found");
  // If the find line never ran, there are no cells to measure.
  if (finds.empty()) return {};
  return cellsByColour(finds[0]["found"], shot);
}

TEST(PGGalleryGridHostAppTest, SelectsInOrderAndDoneAnswersThePickedFiles) {
  GridLibrary library;
  // The measuring run uses kOpenGrid, the same arguments as the script below, so the grid layout
  // matches.
  auto cells = gridCells(library, kOpenGrid);
  ASSERT_EQ(cells.size(), 5u) << "the gallery's picker has no camera cell";
  for (const char* colour : {"red", "green", "blue", "orange", "white"}) {
    ASSERT_TRUE(cells.count(colour)) << colour;
  }
  // Four columns on one row, oldest first.
  EXPECT_LT(cells["red"][0], cells["green"][0]);
  // Four columns across 375 points, with five gaps of 5 points, give (375 - 25) / 4 = 87.5 points
  // per cell.
  EXPECT_NEAR(cells["red"][2], (375 - 5 * 5) / 4.0, 0.5);

  fs::path shot = library.work / "selected.png";
  PageScript script = exec("Gallery", "pick", kOpenGrid) + line({{"advance", 2}});
  // Red, green and blue are selected in this order, and the files come back in the same order. The
  // size checks below rely on this.
  for (const char* colour : {"red", "green", "blue"}) {
    script += line({{"tap", gridSelectPoint(cells[colour])}}) + line({{"advance", 0.5}});
  }
  // The screenshot is taken before the fourth select so it shows badges 1 to 3. The later Done(3)
  // proves the refused fourth select left the count unchanged.
  script += line({{"screenshot", shot.string()}}) +
            line({{"tap", gridSelectPoint(cells["orange"])}}) + line({{"advance", 0.5}}) +
            line({{"tap", "Done(3)"}}) +
            line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 120}});
  HostRun run = library.play(script);
  ASSERT_EQ(run.status, 0) << run.errors;

  auto maxed = run.answers("max");
  // The over-maximum answer carries message 0 and keeps its callback, so it could fire again.
  ASSERT_EQ(maxed.size(), 1u) << "one over-maximum call for the fourth select";
  EXPECT_EQ(maxed[0]["message"], 0);
  EXPECT_EQ(maxed[0].value("keepCallback", false), true);

  // Badges 1 to 3 in the theme green on the three chosen cells, none on the fourth.
  auto image = decode(shot);
  ASSERT_TRUE(image);
  // The badge check scans a 24 x 24 point square, 3 points in from the cell's top right corner,
  // one sample per point (576 samples at most). It counts samples within 12 of the theme green.
  auto badge = [&](const std::vector<double>& cell) {
    int green = 0;
    for (double x = cell[0] + cell[2] - 27; x < cell[0] + cell[2] - 3; x += 1) {
      for (double y = cell[1] + 3; y < cell[1] + 27; y += 1) {
        cg::Pixel p =
            image->pixelAt(static_cast<int>(x * kGridScale), static_cast<int>(y * kGridScale));
        if (std::abs(p.r - 31) < 12 && std::abs(p.g - 185) < 12 && std::abs(p.b - 34) < 12) {
          ++green;
        }
      }
    }
    return green;
  };
  for (const char* colour : {"red", "green", "blue"}) {
    SCOPED_TRACE(colour);
    EXPECT_GT(badge(cells[colour]), 100);
  }
  EXPECT_LT(badge(cells["orange"]), 10);

  auto answers = run.answers("cb");
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
  Json message = answers[0]["message"];
  EXPECT_EQ(message["multiple"], true);
  Json files = message["files"];
  ASSERT_EQ(files.size(), 3u) << message.dump();
  struct Expect {
    int width, height;
  };
  // Only the first two files are checked by size; the third file, the GIF, is compared byte for
  // byte.
  const Expect expected[] = {{1080, 1440}, {1440, 1080}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto picture = decode(fileOf(files[i]));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), expected[i].width);
    EXPECT_EQ(picture->height(), expected[i].height);
  }
  EXPECT_EQ(bytesOf(fileOf(files[2])), bytesOf(library.seed / "c_anim.gif"));
}

// The grid's bottom bar as the reference tells it: Done under the option's word does nothing
// while nothing is selected and counts the selection after it; "Full image" is there unless only
// compressed files are asked for; the close button " \u2715" cancels the pick.
TEST(PGGalleryGridHostAppTest, DoneCountsTheSelectionUnderItsWordAndTheCloseButtonCancels) {
  GridLibrary library;
  // Cell index 1 is tapped at 80% across and 20% down, near its top right corner, which selects
  // it.
  const Json selectSecond = {{"in", {{"class", "QNKVAssetCell"}, {"index", 1}}},
                             {"at", {0.8, 0.2}}};
  // The close button's label is a space followed by a cross, and the label must match exactly as
  // written.
  const PageScript close = line({{"tap", " \u2715"}}) +
                           line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}});
  // Send is tapped once with nothing selected. The single answer recorded later comes from the
  // close, which proves that this tap answered nothing.
  HostRun sent =
      library.play(exec("Gallery", "pick", {"cb", {{"multiple", true}, {"confirmText", "Send"}}}) +
                   line({{"advance", 2}}) + line({{"find", "Send"}}) + line({{"tap", "Send"}}) +
                   line({{"advance", 1}}) + line({{"tap", selectSecond}}) +
                   line({{"advance", 0.5}}) + line({{"find", "Send(1)"}}) +
                   line({{"find", "Full image"}}) + line({{"find", "Done"}}) + close);
  ASSERT_EQ(sent.status, 0) << sent.errors;
  // Finds 0 to 2 are Send, Send(1) and Full image, each found once.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(count(sent, i), 1u) << i;
  EXPECT_EQ(count(sent, 3), 0u) << "the option's word replaces Done";
  auto answers = sent.answers("cb");
  ASSERT_EQ(answers.size(), 1u) << "Done with nothing selected answered nothing";
  EXPECT_EQ(answers[0]["status"], 2);
  EXPECT_EQ(answers[0]["message"]["code"], -2);

  // Asking only for compressed files hides Full image (find 0), while Preview remains (find 1).
  HostRun compressed = library.play(
      exec("Gallery", "pick", {"cb", {{"multiple", true}, {"sizeType", {"compressed"}}}}) +
      line({{"advance", 2}}) + line({{"find", "Full image"}}) + line({{"find", "Preview"}}) +
      close);
  ASSERT_EQ(compressed.status, 0) << compressed.errors;
  EXPECT_EQ(count(compressed, 0), 0u);
  EXPECT_EQ(count(compressed, 1), 1u);
  EXPECT_EQ(compressed.answer("cb")["message"]["code"], -2);
}

TEST(PGGalleryGridHostAppTest, CropToSizeAnswersTheEditorsCutAndCancelGoesBack) {
  GridLibrary library;
  const Json open = {"cb",
                     {{"crop",
                       {{"width", 300},
                        {"height", 200},
                        {"resize", true},
                        {"quality", 80},
                        {"saveToAlbum", true}}}}};
  // The cells are measured with the crop arguments so they match the crop run's grid.
  auto cells = gridCells(library, open);
  ASSERT_TRUE(cells.count("red"));
  HostRun run = library.play(
      exec("Gallery", "pick", open) + line({{"advance", 2}}) +
      line({{"tap", centre(cells["red"])}}) + line({{"advance", 1}}) +
      line({{"find", "QNPhotoSizeEditController"}}) + line({{"find", "MZClipToolbar"}}) +
      line({{"tap", "EditImageCancelBtn"}}) + line({{"advance", 1}}) +
      line({{"find", "MZClipToolbar"}}) + line({{"find", "QNKVAssetCell"}}) +
      // A second try still reports.
      line({{"tap", centre(cells["red"])}}) + line({{"advance", 1}}) +
      line({{"tap", "EditImageConfirmBtn"}}) +
      line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 60}}) +
      line({{"advance", 2}}) + line({{"library", "list"}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto finds = run.with("found");
  // The four finds are the size editor, the clip toolbar, the clip toolbar again after Cancel, and
  // the grid cells.
  ASSERT_EQ(finds.size(), 4u);
  EXPECT_EQ(finds[1]["found"].size(), 1u) << "the crop editor shows its crop bar";
  EXPECT_EQ(finds[2]["found"].size(), 0u) << "Cancel left the editor";
  EXPECT_GT(finds[3]["found"].size(), 0u) << "back on the grid";

  auto answers = run.answers("cb");
  ASSERT_EQ(answers.size(), 1u) << "Cancel answers nothing";
  ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
  Json message = answers[0]["message"];
  EXPECT_EQ(message["multiple"], true);
  ASSERT_EQ(message["files"].size(), 1u);
  fs::path file = fileOf(message["files"][0]);
  EXPECT_EQ(file.extension(), ".jpg");
  auto source = cg::ImageSource::createWithFile(file);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->format(), cg::ImageFormat::JPEG);
  auto picture = source->createImageAtIndex(0);
  ASSERT_TRUE(picture);
  // The editor's cut is resized to exactly the asked 300 x 200.
  EXPECT_EQ(picture->width(), 300);
  EXPECT_EQ(picture->height(), 200);
  cg::Pixel middle = picture->pixelAt(150, 100);
  EXPECT_GT(middle.r, 150) << "the red photo was cut";
  EXPECT_LT(middle.g, 80);
  // The cut fills the whole picture: no dark or blank row or column at any edge.
  auto notRed =
      edgePixelsNot(*picture, [](const cg::Pixel& p) { return p.r > 150 && p.g < 80 && p.b < 80; });
  EXPECT_TRUE(notRed.empty()) << notRed.size() << " edge pixels are not the photo's red, first at "
                              << (notRed.empty() ? "" : notRed.front());

  auto lists = run.with("library");
  ASSERT_EQ(lists.size(), 1u);
  // The library lists six items: the five seed photos plus the saved crop.
  EXPECT_EQ(lists[0]["library"].size(), 6u) << "the crop was saved to the album";
}

TEST(PGGalleryGridHostAppTest, SwitchingAlbumsKeepsTheSelection) {
  GridLibrary library;
  auto cells = gridCells(library, kOpenGrid);
  ASSERT_TRUE(cells.count("red") && cells.count("white"));
  // Tapping the title view opens the album list. The "Trip  (1)" label is matched as it stands,
  // with two spaces.
  HostRun run = library.play(
      exec("Gallery", "pick", kOpenGrid) + line({{"advance", 2}}) +
      line({{"tap", gridSelectPoint(cells["red"])}}) + line({{"advance", 0.5}}) +
      line({{"tap", {{"in", {{"class", "DZKVPhotoTitleView"}}}}}}) + line({{"advance", 1}}) +
      line({{"tap", "Trip  (1)"}}) + line({{"advance", 1}}) + line({{"find", "QNKVAssetCell"}}) +
      // The one photo of the album sits where the camera roll's first one sat.
      line({{"tap", gridSelectPoint(cells["white"])}}) + line({{"advance", 0.5}}) +
      line({{"tap", "Done(2)"}}) +
      line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 120}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(count(run, 0), 1u) << "the album's grid";
  auto answers = run.answers("cb");
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
  Json files = answers[0]["message"]["files"];
  ASSERT_EQ(files.size(), 2u);
  auto first = decode(fileOf(files[0]));
  auto second = decode(fileOf(files[1]));
  ASSERT_TRUE(first && second);
  // The camera roll's selection survives the album switch and is answered first.
  EXPECT_EQ(first->width(), 1080) << "the camera roll's pick kept, first";
  EXPECT_EQ(second->width(), 60) << "the album's pick";
  EXPECT_EQ(second->height(), 40);
}

TEST(PGGalleryGridHostAppTest, ASingleVideoAnswersItsExport) {
  GridLibrary library;
  // The seed is replaced with one video and one still, so the video filter has something to leave
  // out.
  fs::remove_all(library.seed);
  fs::create_directories(library.seed);
  omvi::testing::media::writeVideo(library.seed / "clip.mp4", photos::clip(64, 48, 25, 25));
  photos::write(library.seed / "still.jpg", photos::jpeg(40, 40, 1, "2021:01:01 00:00:00"));
  const Json open = {"cb", {{"filter", "video"}}};
  HostRun probe = library.play(exec("Gallery", "pick", open) + line({{"advance", 2}}) +
                               line({{"find", "QNKVAssetCell"}}));
  ASSERT_EQ(probe.status, 0) << probe.errors;
  auto finds = probe.with("found");
  ASSERT_EQ(finds.size(), 1u);
  // The still photo is filtered away, leaving a single cell.
  ASSERT_EQ(finds[0]["found"].size(), 1u) << "videos only";
  Json rect = finds[0]["found"][0];
  std::vector<double> cell = {rect[0], rect[1], rect[2], rect[3]};
  HostRun run = library.play(
      exec("Gallery", "pick", open) + line({{"advance", 2}}) +
      line({{"tap", gridSelectPoint(cell)}}) + line({{"advance", 0.5}}) +
      line({{"tap", "Done(1)"}}) +
      line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 120}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto answers = run.answers("cb");
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
  Json files = answers[0]["message"]["files"];
  ASSERT_EQ(files.size(), 1u);
  fs::path file = fileOf(files[0]);
  const auto media = omvi::testing::MediaProbe::of(file);
  ASSERT_TRUE(media.read) << file;
  // The answered file must contain at least one video stream.
  EXPECT_GT(media.count("video"), 0) << file;
}

TEST(PGGalleryGridHostAppTest, LimitedAccessShowsTheBannerAndReloadsOnAChangedChoice) {
  GridLibrary library;
  auto cells = gridCells(library, kOpenGrid);
  ASSERT_TRUE(cells.count("red") && cells.count("green"));
  // Only the first two seed files are visible under limited access.
  const Json limited = {{"limited", {"a_turned.jpg", "b_upright.jpg"}}};
  fs::path shot = library.work / "limited.png";
  HostRun probe =
      library.play(exec("Gallery", "pick", kOpenGrid) + line({{"advance", 2}}) +
                       line({{"find", "QNKVAssetCell"}}) + line({{"screenshot", shot.string()}}),
                   limited, "limited");
  ASSERT_EQ(probe.status, 0) << probe.errors;
  ASSERT_FALSE(probe.with("found").empty());
  auto limitedCells = cellsByColour(probe.with("found")[0]["found"], shot);
  // Exactly two cells appear, the red one and the green one, matching the limited list.
  ASSERT_EQ(limitedCells.size(), 2u);
  ASSERT_TRUE(limitedCells.count("red") && limitedCells.count("green"));

  // The finds are, in order, the add cell, the banner, Done(2), the grid cells after the choice
  // shrinks to the red photo, and Done(1).
  HostRun run = library.play(
      exec("Gallery", "pick", kOpenGrid) + line({{"advance", 2}}) +
          line({{"find", "QNKVAddCollectionViewCell"}}) + line({{"find", "Limit tips"}}) +
          line({{"tap", gridSelectPoint(limitedCells["red"])}}) + line({{"advance", 0.5}}) +
          line({{"tap", gridSelectPoint(limitedCells["green"])}}) + line({{"advance", 0.5}}) +
          line({{"find", "Done(2)"}}) +
          line({{"library", "limit"}, {"visible", {"a_turned.jpg"}}}) + line({{"advance", 2}}) +
          line({{"find", "QNKVAssetCell"}}) + line({{"find", "Done(1)"}}) +
          line({{"tap", "Done(1)"}}) +
          line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 120}}),
      limited, "limited");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(count(run, 0), 1u) << "the add cell";
  EXPECT_EQ(count(run, 1), 1u) << "the banner";
  EXPECT_EQ(count(run, 2), 1u);
  EXPECT_EQ(count(run, 3), 1u) << "the grid reloaded with the new choice";
  // The green photo left the visible set, so its selection was dropped and Done counts 1.
  EXPECT_EQ(count(run, 4), 1u) << "the selection that left was dropped";
  auto answers = run.answers("cb");
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
  EXPECT_EQ(answers[0]["message"]["files"].size(), 1u);
}

TEST(PGGalleryGridHostAppTest, APhotoInTheCloudIsDownloadedOrItsFailureAlerts) {
  GridLibrary library;
  auto cells = gridCells(library, kOpenGrid);
  ASSERT_TRUE(cells.count("green"));
  const PageScript select = exec("Gallery", "pick", kOpenGrid) + line({{"advance", 2}}) +
                            line({{"tap", gridSelectPoint(cells["green"])}}) +
                            line({{"advance", 0.5}}) + line({{"tap", "Done(1)"}});
  {
    SCOPED_TRACE("download");
    // The download takes 3 seconds, so the sync alert is still showing at both 0.5 s and 1.5 s
    // after Done.
    HostRun run = library.play(
        select + line({{"advance", 0.5}}) + line({{"find", "Synchronizing photos from iCloud"}}) +
            line({{"advance", 1}}) + line({{"find", "Synchronizing photos from iCloud"}}) +
            line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 120}}),
        {{"inCloud", {{"b_upright.jpg", {{"seconds", 3}}}}}});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(count(run, 0), 1u) << "the sync alert while the photo downloads";
    EXPECT_EQ(count(run, 1), 1u) << "shown once, still there";
    auto answers = run.answers("cb");
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
    ASSERT_EQ(answers[0]["message"]["files"].size(), 1u);
    auto picture = decode(fileOf(answers[0]["message"]["files"][0]));
    ASSERT_TRUE(picture);
    // The downloaded green photo comes back at the same width as in SelectsInOrder.
    EXPECT_EQ(picture->width(), 1440);
  }
  {
    SCOPED_TRACE("failure");
    // The failure arrives after 1 second. After OK closes the alert, Done(1) is still tappable,
    // and the second tap fails the same way.
    HostRun run = library.play(
        select + line({{"advance", 3}}) + line({{"find", "download failed"}}) +
            line({{"tap", "OK"}}) + line({{"advance", 1}}) + line({{"tap", "Done(1)"}}) +
            line({{"advance", 3}}) + line({{"find", "download failed"}}),
        {{"inCloud", {{"b_upright.jpg", {{"seconds", 1}, {"fails", true}}}}}});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(count(run, 0), 1u) << "the user hears why";
    EXPECT_EQ(count(run, 1), 1u) << "Done could be tried again";
    // A failed download never answers the pick callback.
    EXPECT_TRUE(run.answers("cb").empty()) << "nothing handed over";
  }
}

}  // namespace
