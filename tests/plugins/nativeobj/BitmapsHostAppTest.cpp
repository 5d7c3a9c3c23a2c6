// Bitmaps and two-view transitions end to end: hostapp fills bitmaps from page data, files and
// window captures, saves them (files checked with ImageMagick and by their bytes), draws them
// into views and runs transitions that the screenshots show and `clearAnimation` undoes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "runtime/kit/Base64.h"
#include "testing/CommandOutput.h"
#include "tests/plugins/nativeobj/NativeObjScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::HostRun;
using namespace nativeobj_test;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, so the
// signature checks below then report false rather than throw.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A PNG of one colour; `bgra` as the pixels lie in memory.
std::vector<std::uint8_t> solidPng(int width, int height, std::uint32_t bgra) {
  // One 32-bit word per pixel, so each row is width * 4 bytes; an 8 x 6 image is 48 words and a
  // stride of 32 bytes. On a little-endian host the word 0xFFFF0000 lies in memory as the bytes 00
  // 00 FF FF, which read as B, G, R, A is opaque red.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, bgra);
  auto png = ui::ImagePNGRepresentation(*ui::Image::imageWithCGImage(cg::Image::createWithPixels(
      width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()), width * 4u)));
  // An image that could not be encoded gives an empty vector instead of ending the test here.
  return png.value_or(std::vector<std::uint8_t>{});
}

// Words in the byte order `solidPng` expects: red and blue, fully opaque, on a little-endian host.
constexpr std::uint32_t kRedWord = 0xFFFF0000u;
constexpr std::uint32_t kBlueWord = 0xFF0000FFu;

// The prefix "data:image/png;base64," is 22 characters, which is why answers are cut at 22 further
// down.
std::string dataURL(const std::vector<std::uint8_t>& png) {
  return "data:image/png;base64," + omvi::kit::Base64::qn_base64EncodedString(png);
}

// ImageMagick's estimate of a JPEG's quality.
int jpegQuality(const fs::path& file) {
  // The file name is quoted so that paths with spaces reach `identify` whole; its error output is
  // dropped, so a failure shows only as text that holds no number.
  const std::string text =
      omvi::testing::commandOutput("identify -format %Q '" + file.string() + "' 2>/dev/null");
  int quality = -1;
  // -1 stands for "no estimate", for example when `identify` is missing or the file is not an
  // image.
  if (std::sscanf(text.c_str(), "%d", &quality) != 1) quality = -1;
  return quality;
}

// Checks the first two bytes of the PNG signature (0x89, 'P'); a file of four bytes or fewer never
// counts as PNG.
bool isPng(const fs::path& file) {
  auto bytes = readBytes(file);
  return bytes.size() > 4 && bytes[0] == 0x89 && bytes[1] == 'P';
}

// A JPEG starts with the start-of-image marker FF D8.
bool isJpeg(const fs::path& file) {
  auto bytes = readBytes(file);
  return bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

TEST(BitmapsHostAppTest, SavingFollowsQualityFormatOverwriteAndScaleRules) {
  fs::create_directories(docFolder());
  const auto red = solidPng(8, 6, kRedWord);
  std::ofstream(docFolder() / "retina@2x.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(red.data()), static_cast<std::streamsize>(red.size()));
  // One save and what the written file must be: PNG or JPEG, and for JPEG the quality `identify`
  // should read back.
  struct Save {
    const char* name;
    Json options;  // null: no options dictionary
    bool png;
    int quality;  // for JPEG files
  };
  // The expected qualities are what ImageMagick reads back, not what was asked: 10 reads as 20,
  // 150 as 100, and a save without options as 50.
  const Save saves[] = {
      {"q10.jpg", {{"quality", 10}}, false, 20},
      {"q150.jpg", {{"quality", 150}}, false, 100},
      {"plain.jpg", nullptr, false, 50},
      // The extension alone chooses PNG only when there is an options dictionary.
      {"plain.png", nullptr, false, 50},
      {"dict.png", Json::object(), true, 0},
      {"named.jpg", {{"format", "PNG"}}, true, 0},
      // Another format named for a ".png" file still writes PNG.
      {"asked-jpeg.png", {{"format", "jpeg"}}, true, 0},
  };
  // The second argument is the id the page knows the bitmap by; the first is the one every later
  // call uses.
  PageScript script = call("Bitmap", {"b1", "page-one"}) +
                      call("loadBase64Data", {"b1", dataURL(red), "filled"}) + waitFor("filled");
  // Each save waits for its own answer before the next starts, so the files exist in table order
  // and the later second save to q10.jpg meets a file already there.
  for (const Save& s : saves) {
    script +=
        call("save", {"b1", std::string("_doc/") + s.name, s.options, s.name}) + waitFor(s.name);
  }
  // These saves are answered by `errorCode` alone and are checked after the table.
  script +=
      // The first file stays as it was without "overwrite".
      call("save", {"b1", "_doc/q10.jpg", {{"quality", 90}}, "again"}) + waitFor("again") +
      call("save", {"b1", "/tmp/outside.jpg", nullptr, "outside"}) + waitFor("outside") +
      call("save", {"b1", "_www/inside-www.jpg", nullptr, "www"}) + waitFor("www") +
      call("save", {"none", "_doc/x.jpg", nullptr, "nobitmap"}) + waitFor("nobitmap") +
      call("Bitmap", {"empty"}) + call("save", {"empty", "_doc/e.jpg", nullptr, "noimage"}) +
      waitFor("noimage") +
      // A clip outside the image leaves nothing to write.
      call("save", {"b1", "_doc/clip.png", {{"clip", {{"left", "200%"}}}}, "clipped"}) +
      waitFor("clipped") +
      // A bitmap read from a "@2x" file keeps scale 2 and writes the "@2x" variant.
      call("Bitmap", {"b2", nullptr, "_doc/retina@2x.png"}) +
      call("save", {"b2", "_doc/out.png", Json::object(), "retina"}) + waitFor("retina");
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // Every table save answers the file's URL, the bitmap's 8 x 6 size and the byte count actually
  // on disk.
  for (const Save& s : saves) {
    SCOPED_TRACE(s.name);
    const fs::path file = docFolder() / s.name;
    const Json result = run.answer(s.name);
    ASSERT_EQ(result.value("status", 0), 1) << result.dump();
    EXPECT_EQ(result["message"]["path"], "file://" + file.string());
    EXPECT_EQ(result["message"]["w"], 8);
    EXPECT_EQ(result["message"]["h"], 6);
    EXPECT_EQ(result["message"]["size"], fs::file_size(file));
    if (s.png) {
      EXPECT_TRUE(isPng(file));
    } else {
      EXPECT_TRUE(isJpeg(file));
      EXPECT_EQ(jpegQuality(file), s.quality);
    }
  }
  // Code 1 refuses the existing file; the quality estimate of 20 shows that the first write is
  // still the one on disk.
  EXPECT_EQ(errorCode(run.answer("again")), 1);
  EXPECT_EQ(jpegQuality(docFolder() / "q10.jpg"), 20);
  // Code -1 for a path outside `_doc`, both an absolute path and one under `_www`.
  EXPECT_EQ(errorCode(run.answer("outside")), -1);
  EXPECT_FALSE(fs::exists("/tmp/outside.jpg"));
  EXPECT_EQ(errorCode(run.answer("www")), -1);
  // Code 13 names an unknown bitmap, 11 a bitmap with no image and 12 a clip that leaves no
  // pixels; no file is written for the clip.
  EXPECT_EQ(errorCode(run.answer("nobitmap")), 13);
  EXPECT_EQ(errorCode(run.answer("noimage")), 11);
  EXPECT_EQ(errorCode(run.answer("clipped")), 12);
  EXPECT_FALSE(fs::exists(docFolder() / "clip.png"));
  // The 8 x 6 file read as scale 2 answers a width of 4, and only the "@2x" name is written.
  const Json retina = run.answer("retina");
  ASSERT_EQ(retina.value("status", 0), 1) << retina.dump();
  EXPECT_EQ(retina["message"]["path"], "file://" + (docFolder() / "out@2x.png").string());
  EXPECT_EQ(retina["message"]["w"], 4);
  EXPECT_TRUE(isPng(docFolder() / "out@2x.png"));
  EXPECT_FALSE(fs::exists(docFolder() / "out.png"));
}

TEST(BitmapsHostAppTest, LoadingAnswersItsCodesAndRecyclingKeepsThePixels) {
  fs::create_directories(docFolder());
  const auto blue = solidPng(5, 5, kBlueWord);
  std::ofstream(docFolder() / "blue.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(blue.data()), static_cast<std::streamsize>(blue.size()));
  std::ofstream(docFolder() / "notes.png") << "no picture in here";
  const auto red = solidPng(4, 4, kRedWord);
  // One failing load: the operation, its arguments without the callback id (added in the loop) and
  // the error code expected.
  struct Case {
    const char* id;
    std::string operation;
    Json args;
    long code;  // 0: success
  };
  const Case cases[] = {
      {"dataurl-without-base64", "loadBase64Data", {"b1", "data:image/png,AAAA"}, 9},
      {"not-base64", "loadBase64Data", {"b1", "@@@@"}, 9},
      {"not-an-image", "loadBase64Data", {"b1", "aGVsbG8gd29ybGQ="}, 10},
      {"empty-text", "loadBase64Data", {"b1", ""}, -1},
      {"unknown-bitmap", "loadBase64Data", {"zz", "aGVsbG8="}, 13},
      {"missing-file", "load", {"b1", "_doc/none.png"}, -4},
      {"not-a-picture", "load", {"b1", "_doc/notes.png"}, 10},
      {"outside-sandbox", "load", {"b1", "/etc/hostname"}, -1},
  };
  // The load names "B1" while the bitmap was made as "b1", yet "filled" must succeed, so this
  // lookup does not depend on case; `getBitmapById("page-b")` likewise finds the bitmap the page
  // called "Page-B".
  PageScript script = call("Bitmap", {"b1", "Page-B"}) + call("Bitmap", {"b0"}) +
                      call("loadBase64Data", {"B1", dataURL(red), "filled"}) + waitFor("filled") +
                      syncCall("toBase64Data", {"b1"});
  for (const Case& c : cases) {
    Json args = c.args;
    args.push_back(c.id);
    script += call(c.operation, args) + waitFor(c.id);
  }
  // The eight synchronous answers, in order: four `toBase64Data` of b1, two `getBitmapById`,
  // `getItems`, and `toBase64Data` of b0.
  script +=
      // Failures left the red image in place.
      syncCall("toBase64Data", {"b1"}) +
      // Recycled and read back: the same pixels.
      call("bitmapRecycle", {"b1"}) + syncCall("toBase64Data", {"b1"}) +
      call("load", {"b1", "_doc/blue.png", "loaded"}) + waitFor("loaded") +
      syncCall("toBase64Data", {"b1"}) + syncCall("getBitmapById", {"page-b"}) +
      syncCall("getBitmapById", {"b1"}) + syncCall("getItems", Json::array()) +
      syncCall("toBase64Data", {"b0"});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.answer("filled").value("status", 0), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(errorCode(run.answer(c.id)), c.code) << run.answer(c.id).dump();
  }
  auto answers = run.syncAnswers();
  ASSERT_EQ(answers.size(), 8u);
  // A bitmap filled from PNG data is still given back as JPEG.
  EXPECT_EQ(answers[0].rfind("\"data:image/jpeg;base64,", 0), 0u) << answers[0];
  // The same text after eight failed loads and after recycling: neither changed the pixels.
  EXPECT_EQ(answers[1], answers[0]);
  EXPECT_EQ(answers[2], answers[0]);
  // A PNG file is given back as PNG, labelled so.
  ASSERT_EQ(answers[3].rfind("\"data:image/png;base64,", 0), 0u) << answers[3];
  // Drops the 22-character PNG data-URL prefix, leaving only the base64 text.
  const std::string base64 = Json::parse(answers[3]).get<std::string>().substr(22);
  auto decoded = omvi::kit::Base64::qn_dataFromBase64String(base64);
  ASSERT_TRUE(decoded);
  auto image = ui::Image::imageWithData(*decoded);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->CGImage()->pixelAt(2, 2), kBlue);
  EXPECT_EQ(Json::parse(answers[4]), (Json{{"__id__", "b1"}, {"id", "Page-B"}}));
  // `getBitmapById("b1")` answers null: it looks bitmaps up by the page's id, and b1's page id is
  // "Page-B".
  EXPECT_EQ(answers[5], "null");
  EXPECT_EQ(Json::parse(answers[6]),
            Json::parse(R"([{"__id__": "b1", "id": "Page-B"}, {"__id__": "b0", "id": null}])"));
  // b0 never held an image, so it has no data to give.
  EXPECT_EQ(answers[7], "null");
  // The page's own file was never written over.
  EXPECT_EQ(readBytes(docFolder() / "blue.png"), blue);
}

TEST(BitmapsHostAppTest, CapturesOfBlankAndColouredWindows) {
  const std::string white = "<html><body style=\"margin: 0; background: #FFFFFF\"></body></html>";
  const std::string blue =
      "<html><body style=\"margin: 0; background-color: rgb(0, 0, 255)\"></body></html>";
  const auto red = solidPng(4, 4, kRedWord);
  // Makes a window, loads its HTML, waits until the app is idle so the page has laid out, then
  // shows it and waits for the show to be answered before any capture.
  auto open = [&](const std::string& id, const std::string& html) {
    return windowCall("NWindow", {id, {nullptr, {{"id", id}}}}) +
           windowCall("loadData", {id, {html}}) + line({{"wait", "idle"}}) +
           windowCall("show", {id, {"none", 0, nullptr, id + "-shown"}}) + waitFor(id + "-shown");
  };
  PageScript script = call("Bitmap", {"b1"}) +
                      call("loadBase64Data", {"b1", dataURL(red), "filled"}) + waitFor("filled") +
                      open("white", white) +
                      call("captureWebview", {"b1", "white", "blank", {{"check", true}}}) +
                      waitFor("blank") + syncCall("toBase64Data", {"b1"}) + open("blue", blue) +
                      call("captureWebview", {"b1", "blue", "coloured", {{"check", true}}}) +
                      waitFor("coloured") + syncCall("toBase64Data", {"b1"}) +
                      call("captureWebview", {"b1", "nowhere", "nowindow"}) + waitFor("nowindow") +
                      call("captureWebview", {"b9", "blue", "nobitmap"}) + waitFor("nobitmap");
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // A capture with "check" of an all-white window is refused with code 13 and leaves the bitmap as
  // it was.
  EXPECT_EQ(errorCode(run.answer("blank")), 13);
  EXPECT_EQ(run.answer("coloured").value("status", 0), 1) << run.answer("coloured").dump();
  // An unknown window answers -99; an unknown bitmap answers 13, as with saving.
  EXPECT_EQ(errorCode(run.answer("nowindow")), -99);
  EXPECT_EQ(errorCode(run.answer("nobitmap")), 13);
  auto answers = run.syncAnswers();
  ASSERT_EQ(answers.size(), 2u);
  // Decodes a data-URL answer and reads its centre pixel; an answer that does not decode gives a
  // default pixel, so the checks below fail instead of crashing.
  auto pixelOf = [](const std::string& answer) {
    const std::string text = Json::parse(answer).get<std::string>();
    auto data = omvi::kit::Base64::qn_dataFromBase64String(text.substr(text.find(',') + 1));
    auto image = data ? ui::Image::imageWithData(*data) : nullptr;
    return image ? image->CGImage()->pixelAt(image->CGImage()->width() / 2,
                                             image->CGImage()->height() / 2)
                 : cg::Pixel{};
  };
  // The blank capture left the red image; the coloured one replaced it.
  const cg::Pixel kept = pixelOf(answers[0]);
  // Loose limits leave room for JPEG's colour drift.
  EXPECT_GT(kept.r, 230);
  EXPECT_LT(kept.b, 30);
  const cg::Pixel captured = pixelOf(answers[1]);
  EXPECT_LT(captured.r, 30);
  EXPECT_GT(captured.b, 230);
}

// Where in the output the first synchronous answer, and the first answer to a callback, came.
std::size_t firstSync(const HostRun& run) {
  for (std::size_t i = 0; i < run.lines.size(); ++i) {
    if (run.lines[i].contains("sync")) return i;
  }
  return run.lines.size();
}

std::size_t firstAnswer(const HostRun& run, const std::string& callbackId) {
  for (std::size_t i = 0; i < run.lines.size(); ++i) {
    if (run.lines[i].value("callback", "") == callbackId) return i;
  }
  return run.lines.size();
}

// Styles that place a view over the whole of its parent.
const Json kFull = {{"top", "0px"}, {"left", "0px"}, {"width", "100%"}, {"height", "100%"}};

// A clipped save answers the size of the part it wrote, as the file holds it.
TEST(BitmapsHostAppTest, AClippedSaveAnswersTheSavedPartsSize) {
  const auto red = solidPng(8, 6, kRedWord);
  struct Case {
    const char* name;
    Json clip;
    int w, h;
  };
  // On the 8 x 6 image, "edge" starts at column 6 and asks for 5 columns, so only columns 6 and 7
  // remain (width 2); "half" starts at row 3 of 6 and keeps the 3 rows below it.
  const Case cases[] = {
      {"inner.png", {{"left", 2}, {"top", 1}, {"width", 3}, {"height", 4}}, 3, 4},
      // Only the part that meets the image is saved.
      {"edge.png", {{"left", 6}, {"top", 0}, {"width", 5}, {"height", 6}}, 2, 6},
      {"half.png", {{"top", "50%"}}, 8, 3},
  };
  PageScript script = call("Bitmap", {"b1"}) +
                      call("loadBase64Data", {"b1", dataURL(red), "filled"}) + waitFor("filled");
  for (const Case& c : cases) {
    script += call("save", {"b1", std::string("_doc/") + c.name, {{"clip", c.clip}}, c.name}) +
              waitFor(c.name);
  }
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // The size answered and the size of the decoded file must agree.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json result = run.answer(c.name);
    ASSERT_EQ(result.value("status", 0), 1) << result.dump();
    EXPECT_EQ(result["message"]["w"], c.w);
    EXPECT_EQ(result["message"]["h"], c.h);
    auto saved = ui::Image::imageWithContentsOfFile(docFolder() / c.name);
    ASSERT_TRUE(saved && saved->CGImage());
    EXPECT_EQ(saved->CGImage()->width(), static_cast<std::size_t>(c.w));
    EXPECT_EQ(saved->CGImage()->height(), static_cast<std::size_t>(c.h));
  }
}

TEST(BitmapsHostAppTest, TransitionsRunOnTheClockAndAreUndone) {
  const fs::path after = omvi::testing::sandbox() / "after.png";
  const fs::path undone = omvi::testing::sandbox() / "undone.png";
  Json redStyles = kFull;
  redStyles["backgroundColor"] = "#FF0000";
  Json blueStyles = kFull;
  blueStyles["backgroundColor"] = "#0000FF";
  // The clock moves only when the script says so: 0.49 s keeps the 500 ms push running for the
  // first check, and 0.02 s more takes it past its end.
  PageScript script =
      call("View", {"bottom", "n-bottom", redStyles}) + call("show", {nullptr, "n-bottom"}) +
      call("View", {"top", "n-top", blueStyles}) + line({{"wait", "idle"}}) +
      // The top view comes in from the right over 0.5 s.
      call("startAnimation", {{{"type", "pop-in"}, {"duration", 500}},
                              {{"viewId", "n-bottom"}},
                              {{"viewId", "top"}},
                              "pushed"}) +
      line({{"advance", 0.49}}) + syncCall("isVisible", {nullptr, "n-top"}) +
      line({{"advance", 0.02}}) + waitFor("pushed") + line({{"screenshot", after.string()}}) +
      call("clearAnimation", Json::array()) + line({{"wait", "idle"}}) +
      line({{"screenshot", undone.string()}}) + syncCall("isVisible", {nullptr, "n-top"}) +
      syncCall("isVisible", {nullptr, "n-bottom"});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // A finished transition answers 0 as its message.
  EXPECT_EQ(run.answer("pushed")["message"], 0);
  // The push takes the whole 0.5 s: its answer comes after the check made at 0.49 s.
  EXPECT_GT(firstAnswer(run, "pushed"), firstSync(run));
  // After the push the blue top view fills both edges of the screen.
  EXPECT_EQ(pixelAt(after, 0.05, 0.5), kBlue);
  EXPECT_EQ(pixelAt(after, 0.95, 0.5), kBlue);
  // Undone: the top view, off screen before, is gone; the bottom one is back in place.
  EXPECT_EQ(pixelAt(undone, 0.05, 0.5), kRed);
  EXPECT_EQ(pixelAt(undone, 0.95, 0.5), kRed);
  // n-top is visible during the push and no longer after `clearAnimation`; n-bottom is visible
  // again.
  auto answers = run.syncAnswers();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], "true");
  EXPECT_EQ(answers[1], "false");
  EXPECT_EQ(answers[2], "true");
}

TEST(BitmapsHostAppTest, SlideInWithoutTopViewAndViewsMadeFromBitmaps) {
  const fs::path made = omvi::testing::sandbox() / "made.png";
  const auto blue = solidPng(4, 4, kBlueWord);
  Json redStyles = kFull;
  redStyles["backgroundColor"] = "#FF0000";
  // The slide lasts 0.5 - 0.08 = 0.42 s, so the check at 0.41 s comes before its end and the step
  // to 0.43 s passes it.
  PageScript script =
      call("View", {"bottom", "n-bottom", redStyles}) + line({{"wait", "idle"}}) +
      // A pop in whose top view is missing slides the bottom view in: 0.5 s less 0.08 s.
      call("startAnimation", {{{"type", "pop-in"}, {"duration", 500}},
                              {{"viewId", "n-bottom"}},
                              {{"viewId", "missing"}},
                              "slid"}) +
      line({{"advance", 0.41}}) + syncCall("isVisible", {nullptr, "n-bottom"}) +
      line({{"advance", 0.02}}) + waitFor("slid") +
      // No bitmap and no text: no view, answered at once.
      call("startAnimation",
           {nullptr, {{"uuid", "none"}, {"texts", {{"value", ""}}}}, nullptr, "noView"}) +
      call("Bitmap", {"pic"}) + call("loadBase64Data", {"pic", dataURL(blue), "filled"}) +
      waitFor("filled") +
      call("startAnimation", {{{"type", "slide-in-right"}, {"duration", 100}},
                              {{"uuid", "PIC"}, {"texts", {{"value", "Hi"}}}},
                              nullptr,
                              "fromBitmap"}) +
      line({{"advance", 1}}) + waitFor("fromBitmap") + line({{"screenshot", made.string()}});
  // The bitmap made as "pic" is found as "PIC", matching bitmap ids without regard to case, as in
  // the loading test.
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // The slide in had not ended at 0.41 s: its answer comes after the check made then.
  EXPECT_GT(firstAnswer(run, "slid"), firstSync(run));
  EXPECT_EQ(run.answer("slid")["message"], 0);
  // `answers` returns every answer to "noView", so a size of 1 shows it was answered exactly once.
  const auto noView = run.answers("noView");
  ASSERT_EQ(noView.size(), 1u);
  // Status 2 carries the failure: code -1 and a message naming the bottom view.
  EXPECT_EQ(noView[0].value("status", 0), 2) << noView[0].dump();
  EXPECT_EQ(
      noView[0]["message"],
      (Json{{"code", -1}, {"message", "Operation failed: the bottom view could not be made"}}));
  EXPECT_EQ(run.answer("fromBitmap")["message"], 0);
  // The new view shows the bitmap at its own size at the top left, and the text.
  EXPECT_EQ(pixelAt(made, 0.005, 0.002), kBlue);
  EXPECT_NE(pixelAt(made, 0.5, 0.5), kBlue);
}

}  // namespace
